// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/CommandQueue.h"
#include "device/DeviceState.h"
#include "device/SoftwareCurve.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kovarin {

// One channel's part of a profile. Temperatures the device keeps in half degrees (full power,
// alarm, hysteresis) are kept in half degrees, as the device reports them; the curve's
// temperatures are whole degrees, as the model holds them.
struct TProfileChannel {
    std::array<int32_t, CurvePointCount> curveTemp{};  // whole degrees
    std::array<int32_t, CurvePointCount> curvePower{}; // percent
    int32_t fullPowerHalfDegrees = 0;                  // tempMax
    int32_t alarmHalfDegrees = 0;                      // tempWarn
    int32_t hysteresisHalfDegrees = 0;
    int32_t sensorIndex = 0; // 0 = no sensor, 1..8
    int32_t mode = cmAuto;   // TChannelMode
    int32_t manualPower = 0; // the device's initial power, kept whatever the mode
    bool monitorRpm = true;
    // The light effect: the program plays it, so it lives in the model and the settings file only.
    int32_t effectKind = ekFlicker;
    int32_t randomness = 0;
    int32_t ticksHigh = 0;
    int32_t ticksLow = 0;
    int32_t increment = 0;
    int32_t decrement = 0;
    int32_t ticksPerIncrement = 0;
    int32_t ticksPerDecrement = 0;

    bool operator==(const TProfileChannel&) const = default;
};

// A whole fan setup: everything the user sets that shapes how the device runs. Names are not part
// of it, so that switching profiles never renames a sensor or a fan.
struct TProfile {
    std::array<TProfileChannel, ChannelCount> channels{};
    std::array<int32_t, SensorCount> scaleFactors{};
    int32_t stepLimit = 0;
    int32_t stepUp = 0;
    int32_t stepDown = 0;
    int32_t pwmFrequency = 0;
    bool visualAlarm = false;
    bool audibleAlarm = false;
    // The channels' software curves, each in a section of its own. A profile without a channel's
    // section leaves that channel's curve as it is when applied.
    std::array<std::optional<TSoftwareCurve>, ChannelCount> softwareCurves{};

    bool operator==(const TProfile&) const = default;
};

// The ranges a profile's values must lie in for the device (and the effects engine) to take them.
struct TProfileRange {
    int32_t low;
    int32_t high;
};
inline constexpr TProfileRange HalfDegreeRange{0, 255};
inline constexpr TProfileRange CurveTempRange{0, 127};
inline constexpr TProfileRange PercentRange{0, 100};
inline constexpr TProfileRange SensorRange{0, SensorCount};
inline constexpr TProfileRange ModeRange{cmAuto, cmCurve};
inline constexpr TProfileRange EffectKindRange{ekFlicker, ekUpDown};
inline constexpr TProfileRange RandomnessRange{0, 50};
inline constexpr TProfileRange EffectTicksRange{1, 100};
inline constexpr TProfileRange ByteRange{0, 255};
inline constexpr TProfileRange PwmFrequencyRange{100, 250};

// A channel's response curve with its alarm, as the device keeps them: the curve's temperatures in
// whole degrees, the full-power, alarm and hysteresis temperatures in half degrees.
struct TCurveSetup {
    std::array<int32_t, CurvePointCount> curveTemp{};  // points 0..5
    std::array<int32_t, CurvePointCount> curvePower{}; // points 0..5; point 6 is 100 %
    int32_t fullPowerHalfDegrees = 0;                  // point 6's temperature
    int32_t alarmHalfDegrees = 0;
    int32_t hysteresisHalfDegrees = 0;
    int32_t sensorIndex = 0; // 0 = no sensor, 1..8
};

// The first check that a channel's curve setup fails, in the order of checking; Valid when none.
enum class TChannelCheck {
    FullPowerTempOutOfRange, // above 127.5 °C (what one byte of half degrees carries)
    AlarmOutOfRange,         // not above the full-power temperature, or above 127.5 °C
    HysteresisOutOfRange,    // above the alarm temperature
    CurveOutOfOrder,         // a point lies below the one before it (point 6 included)
    SensorOutOfRange,
    Valid,
};

// Which setups are valid: what the channel dialog's "Save settings" takes, and what a profile may
// hold. A profile holds what the dialog could save, with two values the device itself may hold and
// the dialog never sends: an alarm temperature of 0 (no alarm, whatever the hysteresis) and a
// curve point 0 above 0 °C, which the dialog puts back at 0 °C when it saves.
enum class TCurveRules { Dialog, Profile };

// The one check of a channel's curve, alarm, hysteresis and sensor, for the channel dialog and for
// profiles alike.
TChannelCheck CheckCurveSetup(const TCurveSetup& setup, TCurveRules rules);
TCurveSetup CurveSetupOf(const TProfileChannel& channel);

// The first value of a profile outside its range, or a channel whose curve setup the channel
// dialog's rules refuse (CheckCurveSetup with TCurveRules::Profile). Valid when none.
enum class TProfileFault { Valid, OutOfRange, CurveFalls, AlarmOutOfRange, HysteresisOutOfRange };
struct TProfileCheck {
    TProfileFault fault = TProfileFault::Valid;
    int channelIndex = -1; // the channel at fault, -1 for a value outside the channels
};
TProfileCheck CheckProfile(const TProfile& profile);

// The profile every front end offers as "Full speed": every channel Manual at 100 %, everything
// else as in `current`.
TProfile FullSpeedProfile(const TProfile& current);

// The commands that take a device configured as `from` to `to`, in groups, each in the order of
// its dialog's save but with only the values that differ: each channel's curve group (alarm, full
// power, hysteresis, sensor, curve temperatures, curve powers), the scale factors, the fan setup
// (RPM monitoring, step limit, up, down), the general settings (visual and audible alarm, PWM
// frequency), the Manual powers, and last the modes (which channels are not Auto, then the power
// of each channel that is Manual in `to` and whose mode or Manual power changed). The light
// effects send nothing. Equal profiles give no command.
std::vector<TCommandPair> ProfileCommands(const TProfile& from, const TProfile& to);

} // namespace kovarin
