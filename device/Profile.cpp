// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/Profile.h"

#include "device/Protocol.h"

#include <utility>

namespace kovarin {

namespace {

// Both ends belong to the range: 0 and 255 each pass HalfDegreeRange, 256 does not.
bool Within(int32_t value, TProfileRange range) {
    return value >= range.low && value <= range.high;
}

// Looks at each value alone; how the values relate (alarm above full power, a curve that never
// falls) is left to CheckCurveSetup. The effect's values are checked whatever the mode, so a
// default-built channel is refused: its ticks are 0 and EffectTicksRange starts at 1.
bool ChannelInRange(const TProfileChannel& c) {
    for (int j = 0; j < CurvePointCount; ++j) {
        if (!Within(c.curveTemp[j], CurveTempRange) || !Within(c.curvePower[j], PercentRange)) {
            return false;
        }
    }
    // The count must grow with the list. A fourteenth row does not compile, while a missing one
    // leaves a zeroed pair (0 in 0..0) that passes unnoticed.
    const std::array<std::pair<int32_t, TProfileRange>, 13> values{{
        {c.fullPowerHalfDegrees, HalfDegreeRange},
        {c.alarmHalfDegrees, HalfDegreeRange},
        {c.hysteresisHalfDegrees, HalfDegreeRange},
        {c.sensorIndex, SensorRange},
        {c.mode, ModeRange},
        {c.manualPower, PercentRange},
        {c.effectKind, EffectKindRange},
        {c.randomness, RandomnessRange},
        {c.ticksHigh, EffectTicksRange},
        {c.ticksLow, EffectTicksRange},
        {c.increment, EffectTicksRange},
        {c.decrement, EffectTicksRange},
        {c.ticksPerIncrement, EffectTicksRange},
    }};
    for (const auto& [value, range] : values) {
        if (!Within(value, range)) {
            return false;
        }
    }
    return Within(c.ticksPerDecrement, EffectTicksRange);
}

// Bit c stands for channel index c, and every mode but Auto sets it: indexes 0 and 2 not Auto give
// 1 + 4 = 5.
int NotAutoMask(const TProfile& profile) {
    int mask = 0;
    for (int c = 0; c < ChannelCount; ++c) {
        mask |= profile.channels[c].mode != cmAuto ? 1 << c : 0;
    }
    return mask;
}

// The sense is turned round: a set bit means the channel is not monitored. Only index 3
// unmonitored gives 8.
int MonitoringOffMask(const TProfile& profile) {
    int mask = 0;
    for (int c = 0; c < ChannelCount; ++c) {
        mask |= profile.channels[c].monitorRpm ? 0 : 1 << c;
    }
    return mask;
}

// Keeps the commands in the order of the calls, so the order in which the group functions run is
// the order the caller receives.
class TCommandList {
public:
    // `from` and `to` only decide whether a command is needed; `argument` is what goes out and may
    // be in another form, such as a mask or half degrees. The casts to 16 bits lose nothing for
    // values CheckProfile accepts, none of which exceeds 255.
    void AddIfChanged(int32_t from, int32_t to, int command, int argument) {
        if (from != to) {
            commands.push_back({static_cast<int16_t>(command), static_cast<int16_t>(argument)});
        }
    }
    void AddIfChanged(int32_t from, int32_t to, int command) { AddIfChanged(from, to, command, to); }

    std::vector<TCommandPair> commands;
};

// `channel` counts from 1 here, while the profile's arrays count from 0. The sensor is compared as
// an index but sent as a mask, and curve temperatures are compared in whole degrees but sent in
// half degrees.
void ChannelGroup(const TProfileChannel& from, const TProfileChannel& to, int channel, TCommandList& out) {
    out.AddIfChanged(from.alarmHalfDegrees, to.alarmHalfDegrees, TempWarnCommand(channel));
    out.AddIfChanged(from.fullPowerHalfDegrees, to.fullPowerHalfDegrees, TempMaxCommand(channel));
    out.AddIfChanged(from.hysteresisHalfDegrees, to.hysteresisHalfDegrees, HysteresisCommand(channel));
    out.AddIfChanged(from.sensorIndex, to.sensorIndex, SensorCommand(channel), SensorMask(to.sensorIndex));
    for (int j = 0; j < CurvePointCount; ++j) {
        out.AddIfChanged(from.curveTemp[j], to.curveTemp[j], CurveTempCommand(channel, j),
                         HalfDegrees(to.curveTemp[j]));
    }
    for (int j = 0; j < CurvePointCount; ++j) {
        out.AddIfChanged(from.curvePower[j], to.curvePower[j], CurvePowerCommand(channel, j));
    }
}

void FanGroup(const TProfile& from, const TProfile& to, TCommandList& out) {
    // One command carries the bits of all channels, so a change on a single channel sends the
    // others' unchanged bits along.
    out.AddIfChanged(MonitoringOffMask(from), MonitoringOffMask(to), cmdSetMonitoringOffMask);
    out.AddIfChanged(from.stepLimit, to.stepLimit, cmdSetStepLimit);
    out.AddIfChanged(from.stepUp, to.stepUp, cmdSetStepUp);
    out.AddIfChanged(from.stepDown, to.stepDown, cmdSetStepDown);
}

void GeneralGroup(const TProfile& from, const TProfile& to, TCommandList& out) {
    // On and off are two commands without an argument, so the new state picks the command instead
    // of being sent as a value.
    out.AddIfChanged(from.visualAlarm, to.visualAlarm, to.visualAlarm ? cmdVisualAlarmOn : cmdVisualAlarmOff,
                     NoArgument);
    out.AddIfChanged(from.audibleAlarm, to.audibleAlarm,
                     to.audibleAlarm ? cmdAudibleAlarmOn : cmdAudibleAlarmOff, NoArgument);
    out.AddIfChanged(from.pwmFrequency, to.pwmFrequency, cmdSetPwmFrequency);
}

void ModeGroup(const TProfile& from, const TProfile& to, TCommandList& out) {
    // Sent for channels in any mode, since the device keeps this power even while the channel is
    // not Manual.
    for (int c = 0; c < ChannelCount; ++c) {
        out.AddIfChanged(from.channels[c].manualPower, to.channels[c].manualPower,
                         InitialPowerCommand(c + 1));
    }
    // The mask tells only Auto from not Auto: a channel going from Manual to another mode that is
    // not Auto leaves it as it was, and no command results.
    out.AddIfChanged(NotAutoMask(from), NotAutoMask(to), cmdSetManualMask);
    for (int c = 0; c < ChannelCount; ++c) {
        const TProfileChannel& before = from.channels[c];
        const TProfileChannel& after = to.channels[c];
        // A channel that is Manual now runs at its Manual power, as when the user picks Manual.
        if (after.mode == cmManual && (before.mode != cmManual || before.manualPower != after.manualPower)) {
            // Manual 40 % to Manual 60 % sends 60 twice, as initial power above and as running
            // power here. Auto to Manual at an unchanged power sends the mask and this command
            // only.
            out.commands.push_back(
                {static_cast<int16_t>(PowerCommand(c + 1)), static_cast<int16_t>(after.manualPower)});
        }
    }
}

} // namespace

// Stops at the first failure, and the order matters: the alarm is compared with a full power
// already known to be in range, and the hysteresis with an alarm already accepted.
TChannelCheck CheckCurveSetup(const TCurveSetup& setup, TCurveRules rules) {
    const int32_t fullPower = setup.fullPowerHalfDegrees;
    if (fullPower < 0 || fullPower > HalfDegreeRange.high) {
        return TChannelCheck::FullPowerTempOutOfRange;
    }
    // The device raises the alarm above the curve's end, never inside it.
    const int32_t alarm = setup.alarmHalfDegrees;
    // Under the Dialog rules an alarm of 0 gets no exception and fails below, because it can't be
    // above a full power of at least 0.
    const bool noAlarm = rules == TCurveRules::Profile && alarm == 0;
    // With full power at 120 (60 °C), an alarm of 120 is refused and 121 is the lowest that
    // passes.
    if (!noAlarm && (alarm > HalfDegreeRange.high || alarm <= fullPower)) {
        return TChannelCheck::AlarmOutOfRange;
    }
    // A hysteresis above the alarm temperature would keep the alarm up for good; without an alarm
    // it is only what the device keeps.
    const int32_t hysteresisLimit = noAlarm ? HalfDegreeRange.high : alarm;
    if (setup.hysteresisHalfDegrees < 0 || setup.hysteresisHalfDegrees > hysteresisLimit) {
        return TChannelCheck::HysteresisOutOfRange;
    }
    // Equal neighbours are fine; a curve that falls anywhere is not. Point 6 is (full power,
    // 100 %), so no power exceeds 100 and every temperature lies between 0 and the full power.
    const bool pointZeroFree = rules == TCurveRules::Profile;
    // Only point 0 needs a lower bound: the loop below lets no later point lie under the one
    // before it.
    if ((pointZeroFree ? setup.curveTemp[0] < 0 : setup.curveTemp[0] != 0) || setup.curvePower[0] < 0) {
        return TChannelCheck::CurveOutOfOrder;
    }
    // Temperatures are doubled to compare with the full power in half degrees. A last point of 60
    // °C becomes 120, which passes against a full power of 120 or 121 and fails against 119.
    for (int i = 0; i < CurvePointCount; ++i) {
        const bool last = i == CurvePointCount - 1;
        const int32_t nextHalfDegrees = last ? fullPower : setup.curveTemp[i + 1] * 2;
        const int32_t nextPower = last ? PercentRange.high : setup.curvePower[i + 1];
        if (setup.curveTemp[i] * 2 > nextHalfDegrees || setup.curvePower[i] > nextPower) {
            return TChannelCheck::CurveOutOfOrder;
        }
    }
    if (setup.sensorIndex < 0 || setup.sensorIndex > SensorCount) {
        return TChannelCheck::SensorOutOfRange;
    }
    return TChannelCheck::Valid;
}

// The values are matched by position, so they must follow the order of TCurveSetup's fields; two
// swapped temperatures would still compile.
TCurveSetup CurveSetupOf(const TProfileChannel& channel) {
    return {channel.curveTemp,
            channel.curvePower,
            channel.fullPowerHalfDegrees,
            channel.alarmHalfDegrees,
            channel.hysteresisHalfDegrees,
            channel.sensorIndex};
}

// Channels are checked in turn, each for its ranges and then its curve, so a falling curve on
// index 0 is reported before an out-of-range value on index 1.
TProfileCheck CheckProfile(const TProfile& profile) {
    for (int c = 0; c < ChannelCount; ++c) {
        if (!ChannelInRange(profile.channels[c])) {
            return {TProfileFault::OutOfRange, c};
        }
        switch (CheckCurveSetup(CurveSetupOf(profile.channels[c]), TCurveRules::Profile)) {
        case TChannelCheck::Valid:
            break;
        case TChannelCheck::AlarmOutOfRange:
            return {TProfileFault::AlarmOutOfRange, c};
        case TChannelCheck::HysteresisOutOfRange:
            return {TProfileFault::HysteresisOutOfRange, c};
        case TChannelCheck::CurveOutOfOrder:
            return {TProfileFault::CurveFalls, c};
        // ChannelInRange has already refused both of these values; the cases complete the switch.
        case TChannelCheck::FullPowerTempOutOfRange:
        case TChannelCheck::SensorOutOfRange:
            return {TProfileFault::OutOfRange, c};
        }
    }
    // From here on the values belong to no channel, hence the index -1.
    for (const int32_t factor : profile.scaleFactors) {
        if (!Within(factor, ByteRange)) {
            return {TProfileFault::OutOfRange, -1};
        }
    }
    for (const int32_t value : {profile.stepLimit, profile.stepUp, profile.stepDown}) {
        if (!Within(value, ByteRange)) {
            return {TProfileFault::OutOfRange, -1};
        }
    }
    if (!Within(profile.pwmFrequency, PwmFrequencyRange)) {
        return {TProfileFault::OutOfRange, -1};
    }
    return {};
}

// The previous modes and Manual powers are gone from the result, so a caller that wants to go back
// must keep `current`.
TProfile FullSpeedProfile(const TProfile& current) {
    TProfile profile = current;
    for (TProfileChannel& channel : profile.channels) {
        channel.mode = cmManual;
        channel.manualPower = PercentRange.high;
    }
    return profile;
}

std::vector<TCommandPair> ProfileCommands(const TProfile& from, const TProfile& to) {
    TCommandList out;
    for (int c = 0; c < ChannelCount; ++c) {
        ChannelGroup(from.channels[c], to.channels[c], c + 1, out);
    }
    // Scale factor commands count sensors from 1, as the channel commands count channels.
    for (int s = 0; s < SensorCount; ++s) {
        out.AddIfChanged(from.scaleFactors[s], to.scaleFactors[s], ScaleFactorCommand(s + 1));
    }
    FanGroup(from, to, out);
    GeneralGroup(from, to, out);
    ModeGroup(from, to, out);
    // The vector is a member of a local, which a plain return would copy; the move hands over its
    // storage.
    return std::move(out.commands);
}

} // namespace kovarin
