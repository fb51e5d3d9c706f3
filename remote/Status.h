// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/DeviceControl.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace kovarin {

// What a script sees of the running program: one field per property of the bus interface, in the
// interface's own types. The service fills it from the model; the command line fills it from the
// bus and prints it.
struct TStatus {
    QStringList sensorNames;          // SensorNames: the eight sensors, sensor 1 first
    QList<double> temperatures;       // Temperatures: their scaled temperatures in degrees Celsius
    QStringList channelNames;         // ChannelNames: the four channels, channel 1 first
    QList<int> levels;                // Levels: output levels in percent, as the device reports them
    QStringList modes;                // Modes: "auto", "manual", "effect" or "curve"
    QList<double> activeTemperatures; // ActiveTemperatures: the temperature steering each channel
    QString link;                     // Link: "connected", "resetting", "not-responding" or "disconnected"
    QString port;                     // Port: the path of the port in use
    QList<bool> rotating;             // Rotating: whether each channel's fan turned at the last reading
    QList<int> rpm;                   // Rpm: each channel's fan speed at the last reading
    QList<bool> rpmMonitored;         // RpmMonitored: whether the device watches each fan's speed
    QStringList alarms;               // Alarms: "overtemp:2", "stall:1", "lost" (see AlarmWord)
    // CurveInputs: each software curve's mixed input in °C; 0 for none, as a valid reading lies
    // above 0 °C.
    QList<double> curveInputs;
    QStringList curveStates; // CurveStates: "off", "active" or "failsafe"

    bool operator==(const TStatus&) const = default;
};

// The texts of a mode and of the link state, the same on the bus and in every output. A mode the
// device reported outside 0..3 acts as Auto everywhere (only Manual, Effect and Curve set a
// channel's bit in the manual mask), so it reads "auto".
QString ModeName(int mode);
std::optional<TChannelMode> ModeFromName(const QString& name);
QString LinkName(TLinkState link);

// The model's overview (TDeviceReader::Overview) as the interface's texts and numbers. The alarms
// are not the model's: whoever runs the alarm rules adds them, and the software curves' inputs and
// states come from their driver (without one: 0 and "off").
TStatus TakeStatus(const TDeviceReader& model);

// The interface's property names with their values, in the order of the interface.
QVariantMap StatusProperties(const TStatus& status);

// Only the properties whose values differ between `before` and `after`.
QVariantMap ChangedProperties(const TStatus& before, const TStatus& after);

// The status back from the properties as they come over the bus (Properties.GetAll). Empty when a
// property is missing or has the wrong type.
std::optional<TStatus> StatusFromProperties(const QVariantMap& properties);

// Each property of `properties` that the interface names and that has its type, into its field of
// `status`; the fields of the others stay as they are. For a part of the properties, as
// PropertiesChanged or a service of another version gives them. Returns the names taken.
QStringList TakeProperties(const QVariantMap& properties, TStatus& status);

// Checks of a script's request; each returns the reason when the value is refused, or an empty
// text. Shared by the command line and the bus service, so both refuse with the same words.
QString ChannelProblem(unsigned channel);
QString ModeProblem(const QString& mode);
QString PercentProblem(unsigned percent);
QString NotManualProblem(unsigned channel);
// Curve mode for a channel without a software curve.
QString NoCurveProblem(unsigned channel);

} // namespace kovarin
