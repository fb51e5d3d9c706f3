// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/Alarms.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace kovarin {

// What the window and the tray show of the alarms: which stand, the model as they last saw it, and
// the texts made from both. The controller's desk in the window's own process (TAlarmDesk) works
// the rules out itself and sends the notifications; a window over the bus shows the service's
// alarms as each beat reports them. The texts come from the functions below for both, so a client
// says what the window of the service's own process would say.
class IAlarmFace {
public:
    virtual ~IAlarmFace() = default;

    // A reading of the model. True when anything the tray and the window show of the alarms may
    // have changed; false lets an idle tick skip redrawing them.
    virtual bool Update(const TAlarmInputs& inputs) = 0;
    // The active alarms, in the order of TAlarmMonitor::Active.
    virtual std::vector<TAlarm> Active() const = 0;
    // The model as the last Update saw it.
    virtual const TAlarmInputs& Inputs() const = 0;

    // The tray's "&Notifications" switch, as the alarms follow it.
    virtual bool NotificationsOn() const = 0;
    virtual void SetNotificationsOn(bool on) = 0;

    // One short line for the tray's hint, such as "Over-temperature: CPU 72.5 °C".
    QString TrayLine(const TAlarm& alarm) const;
    // Why a channel's temperature box (OverTemp) or name box (Stall) shows red.
    QString BoxReason(const TAlarm& alarm) const;
    // The channel row's hint: whether its fan turns, and its last RPM reading.
    QString FanHealth(int channel) const;

protected:
    IAlarmFace() = default;
    IAlarmFace(const IAlarmFace&) = default;
    IAlarmFace& operator=(const IAlarmFace&) = default;
};

// The texts of the alarms, from the model as the alarms saw it; IAlarmFace's members and the
// desktop's notifications are made of them.
QString AlarmChannelName(const TAlarmInputs& inputs, int channel);
QString AlarmSensorName(const TAlarmInputs& inputs, int channel);
QString AlarmTrayLine(const TAlarm& alarm, const TAlarmInputs& inputs);
QString AlarmBoxReason(const TAlarm& alarm, const TAlarmInputs& inputs);
QString FanHealthText(int channel, const TAlarmInputs& inputs);
// A temperature as the alarms' texts show it: one decimal.
QString AlarmDegrees(float value);

// Whether a new reading changes what the tray and the window show of `active`, the alarms that
// stand: the link, a name, a fan's health, the temperature of an over-temperature, the level of a
// stalled fan.
bool AlarmTextsChange(const TAlarmInputs& before, const TAlarmInputs& now, const std::vector<TAlarm>& active);

// The tray's hint with a line per alarm after it, cut to `limit` characters at a whole line; an
// ellipsis line says that some were left out.
QString WithAlarmLines(const QString& hint, const QStringList& lines, int limit);

// What the desktop's notification areas show of a tray icon's hint, at most.
inline constexpr int TrayToolTipLimit = 127;

} // namespace kovarin
