// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/DeviceControl.h"

#include "device/Protocol.h"

#include <algorithm>
#include <cmath>

namespace kovarin {

namespace {

// Turns what the windows ask for into changes of the shared model and commands for the device. A
// change is checked first, then stored under the model's lock, and its commands are queued once
// that lock is released, because the queue asserts that no model guard is held when it takes its
// own lock. Profiles take the same path, but their commands go in as one batch and the old
// settings are stored back when the batch does not fit. The other way round, snapshots and
// readings are copied out of the model for display, and CompleteRefresh restores the channel modes
// after the device has been read, before changes are let in.
constexpr int32_t DegreesCeiling = 99999;
constexpr int MaxPercent = 100;
constexpr int MaxByte = 255;

// The fan-stepping values: what a value below the minimum (or no value) falls back to, and the
// command that carries it. In the order in which a save sends them.
struct TStepRule {
    // Pointers to members, so that SaveFanSetup can read, check, store and queue the stepping
    // values in loops over one table.
    int32_t TDeviceModel::*field;
    std::optional<int> TFanSetup::*value;
    int minimum;
    int fallback;
    int command;
};
constexpr std::array<TStepRule, 3> StepRules{{
    {&TDeviceModel::stepLimit, &TFanSetup::stepLimit, 10, 30, cmdSetStepLimit},
    {&TDeviceModel::stepUp, &TFanSetup::stepUp, 1, 8, cmdSetStepUp},
    {&TDeviceModel::stepDown, &TFanSetup::stepDown, 1, 1, cmdSetStepDown},
}};

// Falls back instead of clamping: a stepLimit of 9, or none at all, gives 30 and not the minimum
// of 10. There is no upper bound here; SaveFanSetup turns away results above MaxByte.
int StepValue(const TStepRule& rule, const std::optional<int>& value) {
    return value && *value >= rule.minimum ? *value : rule.fallback;
}

// Channel indexes count from 0 here, while the command builders such as PowerCommand are given
// channelIndex + 1.
bool ValidChannel(int channelIndex) {
    return channelIndex >= 0 && channelIndex < ChannelCount;
}

bool ValidPercent(int percent) {
    return percent >= 0 && percent <= MaxPercent;
}

// A power control shows levels outside 0..100 at the nearer end.
int16_t ControlPosition(int level) {
    // The clamp works on the int, so a level far out of range cannot wrap in the cast to int16_t.
    return static_cast<int16_t>(std::clamp(level, 0, MaxPercent));
}

// An empty callback counts as success. The saves call this with no model lock held, so the
// callback can lock the model itself.
bool Keep(const TKeepSettings& keep) {
    return !keep || keep();
}

// Half degrees as the device sent them: the model keeps them as floats of exact halves.
int32_t ToHalfDegrees(float degrees) {
    // Exact halves double to whole numbers, so 45.5 gives 91 and nothing is lost. Rounding matters
    // only for other values: 45.3 doubles to 90.6 and also gives 91.
    return static_cast<int32_t>(std::lround(degrees * 2.0f));
}

// The counterpart of StoreChannel: a new profile field belongs in both, and in SameEffect too if
// it shapes the effect. The effect's tickCounter, isOn and effectPower stay out, being running
// state and not settings.
TProfileChannel CaptureChannel(const TChannelData& channel, const TEffectData& effect) {
    TProfileChannel c;
    std::copy(channel.curveTemp.begin(), channel.curveTemp.end(), c.curveTemp.begin());
    std::copy(channel.curvePower.begin(), channel.curvePower.end(), c.curvePower.begin());
    c.fullPowerHalfDegrees = ToHalfDegrees(channel.tempMax);
    c.alarmHalfDegrees = ToHalfDegrees(channel.tempWarn);
    c.hysteresisHalfDegrees = ToHalfDegrees(channel.hysteresis);
    c.sensorIndex = channel.sensorIndex;
    c.mode = channel.mode;
    c.manualPower = channel.manualPower;
    // The model holds the opposite sense; StoreChannel turns it round again.
    c.monitorRpm = !channel.isNotMonitoringRPM;
    c.effectKind = channel.effectKind;
    c.randomness = effect.randomness;
    c.ticksHigh = effect.ticksHigh;
    c.ticksLow = effect.ticksLow;
    c.increment = effect.increment;
    c.decrement = effect.decrement;
    c.ticksPerIncrement = effect.ticksPerIncrement;
    c.ticksPerDecrement = effect.ticksPerDecrement;
    return c;
}

// Called with the model's guard held.
TProfile CaptureLocked(const TDeviceModel& model) {
    TProfile profile;
    for (int c = 0; c < ChannelCount; ++c) {
        profile.channels[c] = CaptureChannel(model.channels[c], model.effects[c]);
    }
    for (int s = 0; s < SensorCount; ++s) {
        // The model keeps the factor as a float and the profile as a whole number, so it is
        // rounded to the nearest.
        profile.scaleFactors[s] = static_cast<int32_t>(std::lround(model.sensors[s].scaleFactor));
    }
    profile.stepLimit = model.stepLimit;
    profile.stepUp = model.stepUp;
    profile.stepDown = model.stepDown;
    profile.pwmFrequency = model.pwmFrequency;
    profile.visualAlarm = model.visualAlarm;
    profile.audibleAlarm = model.audibleAlarm;
    return profile;
}

// Decides both whether StoreChannel restarts an effect and whether ProgramSideDiffers reports a
// change, so an effect setting left out here would change without either.
bool SameEffect(const TProfileChannel& a, const TProfileChannel& b) {
    return a.effectKind == b.effectKind && a.randomness == b.randomness && a.ticksHigh == b.ticksHigh &&
           a.ticksLow == b.ticksLow && a.increment == b.increment && a.decrement == b.decrement &&
           a.ticksPerIncrement == b.ticksPerIncrement && a.ticksPerDecrement == b.ticksPerDecrement;
}

// What is written comes from `c`. `from` holds the settings in force before and serves only to
// tell whether the mode or the effect changes.
void StoreChannel(const TProfileChannel& from, const TProfileChannel& c, TChannelData& channel,
                  TEffectData& effect) {
    for (int j = 0; j < CurvePointCount; ++j) {
        channel.curveTemp[j] = static_cast<int16_t>(c.curveTemp[j]);
        channel.curvePower[j] = static_cast<int16_t>(c.curvePower[j]);
    }
    // Halving is exact in a float for values of this size: 91 becomes 45.5, which ToHalfDegrees
    // turns into 91 again.
    channel.tempMax = static_cast<float>(c.fullPowerHalfDegrees) * 0.5f;
    channel.tempWarn = static_cast<float>(c.alarmHalfDegrees) * 0.5f;
    channel.hysteresis = static_cast<float>(c.hysteresisHalfDegrees) * 0.5f;
    channel.sensorIndex = static_cast<int16_t>(c.sensorIndex);
    channel.mode = static_cast<int16_t>(c.mode);
    channel.manualPower = static_cast<int16_t>(c.manualPower);
    channel.isNotMonitoringRPM = !c.monitorRpm;
    // Auto and Curve leave shownPower alone; FollowAutoChannels sets it from the output level at
    // the next snapshot or reading.
    if (c.mode == cmManual) {
        channel.shownPower = static_cast<int16_t>(c.manualPower);
    } else if (c.mode == cmEffect) {
        channel.shownPower = 0; // the effects engine drives the channel
    }
    channel.effectKind = static_cast<int16_t>(c.effectKind);
    effect.randomness = c.randomness;
    effect.ticksHigh = c.ticksHigh;
    effect.ticksLow = c.ticksLow;
    effect.increment = c.increment;
    effect.decrement = c.decrement;
    effect.ticksPerIncrement = c.ticksPerIncrement;
    effect.ticksPerDecrement = c.ticksPerDecrement;
    // An effect that stays the same in a channel whose mode stays the same keeps its running
    // state, so applying the same profile twice does not restart it.
    if (!SameEffect(from, c) || from.mode != c.mode) {
        // As the effects dialog does: a new effect never plays on with an old running state.
        effect.tickCounter = 0;
        effect.isOn = false;
        effect.effectPower = 0;
    }
}

// Called with the model's guard held.
void StoreLocked(const TProfile& from, const TProfile& profile, TDeviceModel& model) {
    // ApplyProfile also calls this with the two profiles swapped, to put the old settings back.
    for (int c = 0; c < ChannelCount; ++c) {
        StoreChannel(from.channels[c], profile.channels[c], model.channels[c], model.effects[c]);
    }
    for (int s = 0; s < SensorCount; ++s) {
        model.sensors[s].scaleFactor = static_cast<float>(profile.scaleFactors[s]);
    }
    model.stepLimit = profile.stepLimit;
    model.stepUp = profile.stepUp;
    model.stepDown = profile.stepDown;
    model.pwmFrequency = profile.pwmFrequency;
    model.visualAlarm = profile.visualAlarm;
    model.audibleAlarm = profile.audibleAlarm;
}

// Only modes and effect settings count. A profile that differs just in curves, scale factors or
// alarms gives false.
bool ProgramSideDiffers(const TProfile& a, const TProfile& b) {
    for (int c = 0; c < ChannelCount; ++c) {
        if (a.channels[c].mode != b.channels[c].mode || !SameEffect(a.channels[c], b.channels[c])) {
            return true;
        }
    }
    return false;
}

} // namespace

int32_t WholeDegrees(float degrees) {
    // Written as a negation so that NaN, for which the comparison is false, gives 0 just as zero
    // and negative values do.
    if (!(degrees > 0)) {
        return 0;
    }
    // Must come before the cast, since converting a float beyond the range of int32_t is
    // undefined.
    if (degrees >= static_cast<float>(DegreesCeiling)) {
        return DegreesCeiling;
    }
    return static_cast<int32_t>(degrees);
}

// Brings the dialog's whole degrees into the form CheckCurveSetup takes, with the three limits
// doubled to half degrees. The clamp stops one step outside the range at each end, so a bad value
// stays bad: -500 becomes -1, then -2, where a clamp to 0 would have made it acceptable.
TChannelCheck CheckChannelSettings(const TChannelSettings& settings) {
    // Whole degrees beyond any byte would overflow when doubled; they are out of range anyway.
    const auto half = [](int32_t whole) { return std::clamp(whole, -1, MaxWholeDegrees + 1) * 2; };
    TCurveSetup setup{settings.curveTemp,       settings.curvePower,       half(settings.fullPowerTemp),
                      half(settings.alarmTemp), half(settings.hysteresis), settings.sensorIndex};
    for (int j = 0; j < CurvePointCount; ++j) {
        // The curve points are not doubled, unlike the three limits, but get the same bounds one
        // step outside the range.
        setup.curveTemp[j] = std::clamp(settings.curveTemp[j], -1, MaxWholeDegrees + 1);
    }
    return CheckCurveSetup(setup, TCurveRules::Dialog);
}

TDeviceControl::TDeviceControl(TDeviceState& state, TCommandQueue& queue)
    : TDeviceReader(state), state(state), queue(queue) {}

// ---- Modes and power ----------------------------------------------------------------------------

bool TDeviceControl::SetMode(int channelIndex, TChannelMode mode) {
    return ChangeMode(channelIndex, mode, true);
}

bool TDeviceControl::ResumeCurve(int channelIndex) {
    // Not counted in manualChanges, as it is not a change by hand. Otherwise it follows the rules
    // of SetMode, so a channel without a curve is refused.
    return ChangeMode(channelIndex, cmCurve, false);
}

bool TDeviceControl::ChangeMode(int channelIndex, TChannelMode mode, bool byHand) {
    // Relies on cmAuto being the lowest mode value and cmCurve the highest.
    if (!ValidChannel(channelIndex) || mode < cmAuto || mode > cmCurve) {
        return false;
    }
    // The mask and the power are carried out of the locked block, because they can be queued only
    // after the model's guard is released.
    int manualMask = 0;
    std::optional<int> power;
    {
        TDeviceState::TLocked model(state);
        TChannelData& channel = model->channels[channelIndex];
        if (mode == cmCurve && !channel.hasCurve) {
            return false; // the program has nothing to steer it by
        }
        channel.mode = mode;
        // A mode change ends a hand-over to the device. The flag is cleared before ManualMask
        // reads the model, so the mask is built from the channel's new state.
        channel.curveHandedBack = false;
        manualMask = ManualMask(*model);
        if (mode == cmManual) {
            const int16_t position = ControlPosition(channel.manualPower);
            // A power command is needed only when the control moves. With manualPower 40 and
            // shownPower 55 the control goes to 40 and 40 is queued; with both at 40 only the mask
            // goes out.
            if (channel.shownPower != position) {
                channel.shownPower = position;
                channel.manualPower = position;
                power = position;
            }
        } else if (mode == cmEffect) {
            channel.shownPower = 0; // the effects engine drives the channel from now on
        }
    }
    if (byHand) {
        ++manualChanges;
    }
    // The power is queued second, yet power commands jump ahead in TakeNext, so the device can
    // receive it before the mask.
    queue.Enqueue(cmdSetManualMask, manualMask);
    if (power) {
        queue.Enqueue(PowerCommand(channelIndex + 1), *power);
    }
    return true;
}

bool TDeviceControl::SetCurve(int channelIndex, bool hasCurve, int failsafe) {
    // CurveFailsafeAuto is accepted besides 0 to 100 as a choice of its own, not as a percentage.
    if (!ValidChannel(channelIndex) || (failsafe != CurveFailsafeAuto && !ValidPercent(failsafe))) {
        return false;
    }
    bool leftCurve = false;
    {
        TDeviceState::TLocked model(state);
        TChannelData& channel = model->channels[channelIndex];
        channel.hasCurve = hasCurve;
        channel.curveFailsafe = static_cast<int16_t>(failsafe);
        // Noted here and acted on after the block, since SetMode locks the model itself and queues
        // commands.
        leftCurve = !hasCurve && channel.mode == cmCurve;
    }
    // Without its curve the channel stays where it is, as Manual at its manual power.
    return !leftCurve || SetMode(channelIndex, cmManual);
}

bool TDeviceControl::SetCurvePower(int channelIndex, int percent) {
    if (!ValidChannel(channelIndex) || !ValidPercent(percent)) {
        return false;
    }
    // Stays empty unless the channel had been handed back, so a curve in normal running queues one
    // power command per call and no mask.
    std::optional<int> manualMask;
    {
        TDeviceState::TLocked model(state);
        TChannelData& channel = model->channels[channelIndex];
        // A power worked out before the channel left Curve mode is turned away here.
        if (channel.mode != cmCurve) {
            return false;
        }
        if (channel.curveHandedBack) {
            channel.curveHandedBack = false; // the curve takes the channel back from the device
            manualMask = ManualMask(*model);
        }
    }
    // The power first: the device takes the channel back at the power the curve wants.
    queue.Enqueue(PowerCommand(channelIndex + 1), percent);
    if (manualMask) {
        queue.Enqueue(cmdSetManualMask, *manualMask);
    }
    return true;
}

bool TDeviceControl::HandCurveToDevice(int channelIndex) {
    if (!ValidChannel(channelIndex)) {
        return false;
    }
    int manualMask = 0;
    {
        TDeviceState::TLocked model(state);
        TChannelData& channel = model->channels[channelIndex];
        if (channel.mode != cmCurve) {
            return false;
        }
        // The mode stays cmCurve, so the curve still owns the channel: the next accepted
        // SetCurvePower clears the flag and takes the channel back, as does a mode change.
        channel.curveHandedBack = true;
        manualMask = ManualMask(*model);
    }
    queue.Enqueue(cmdSetManualMask, manualMask);
    return true;
}

bool TDeviceControl::SetManualPower(int channelIndex, int percent) {
    if (!ValidChannel(channelIndex) || !ValidPercent(percent)) {
        return false;
    }
    {
        TDeviceState::TLocked model(state);
        TChannelData& channel = model->channels[channelIndex];
        if (channel.mode != cmManual) {
            return false;
        }
        // manualPower is what a later return to Manual goes back to, while shownPower is where the
        // control stands now; in Manual the two move together.
        channel.manualPower = static_cast<int16_t>(percent);
        channel.shownPower = static_cast<int16_t>(percent);
    }
    ++manualChanges;
    // While the user drags, the queue replaces the waiting power command of this channel.
    queue.Enqueue(PowerCommand(channelIndex + 1), percent);
    return true;
}

bool TDeviceControl::MovePowerControl(int channelIndex, int percent) {
    if (!ValidChannel(channelIndex) || !ValidPercent(percent)) {
        return false;
    }
    {
        TDeviceState::TLocked model(state);
        TChannelData& channel = model->channels[channelIndex];
        if (channel.mode != cmManual) {
            // Outside Manual only the shown position moves and nothing is queued, which the false
            // result tells the caller. In Auto and Curve the next FollowAutoChannels replaces it
            // with the device's level.
            channel.shownPower = static_cast<int16_t>(percent);
            return false;
        }
    }
    // The lock has been released by now. SetManualPower takes it again and checks the mode once
    // more, so a switch in between is still noticed.
    return SetManualPower(channelIndex, percent);
}

// ---- Dialog saves -------------------------------------------------------------------------------

std::optional<TChannelSettings> TDeviceControl::ChannelSettings(int channelIndex) const {
    if (!ValidChannel(channelIndex)) {
        return std::nullopt;
    }
    TChannelSettings settings;
    float tempMax = 0;
    float tempWarn = 0;
    float hysteresis = 0;
    {
        TDeviceState::TReadLocked model(state);
        const TChannelData& channel = model->channels[channelIndex];
        std::copy(channel.curveTemp.begin(), channel.curveTemp.end(), settings.curveTemp.begin());
        std::copy(channel.curvePower.begin(), channel.curvePower.end(), settings.curvePower.begin());
        tempMax = channel.tempMax;
        tempWarn = channel.tempWarn;
        hysteresis = channel.hysteresis;
        settings.sensorIndex = channel.sensorIndex;
    }
    // The curve always starts at 0 °C, whatever the device reported. This program sends whole
    // degrees only, so half degrees reported by the device are cut off.
    settings.curveTemp[0] = 0;
    settings.fullPowerTemp = WholeDegrees(tempMax);
    settings.alarmTemp = WholeDegrees(tempWarn);
    settings.hysteresis = WholeDegrees(hysteresis);
    return settings;
}

bool TDeviceControl::SaveChannelSettings(int channelIndex, const TChannelSettings& settings) {
    if (!ValidChannel(channelIndex) || CheckChannelSettings(settings) != TChannelCheck::Valid) {
        return false;
    }
    {
        TDeviceState::TLocked model(state);
        TChannelData& channel = model->channels[channelIndex];
        channel.tempWarn = static_cast<float>(settings.alarmTemp);
        channel.tempMax = static_cast<float>(settings.fullPowerTemp);
        channel.hysteresis = static_cast<float>(settings.hysteresis);
        channel.sensorIndex = static_cast<int16_t>(settings.sensorIndex);
        for (int j = 0; j < CurvePointCount; ++j) {
            channel.curvePower[j] = static_cast<int16_t>(settings.curvePower[j]);
            channel.curveTemp[j] = static_cast<int16_t>(settings.curveTemp[j]);
        }
    }
    ++manualChanges;
    const int channel = channelIndex + 1;
    // The results of Enqueue can be ignored here: a set command always finds a place, and a second
    // save made while the first still waits replaces the values in place instead of adding to the
    // queue.
    queue.Enqueue(TempWarnCommand(channel), HalfDegrees(settings.alarmTemp));
    queue.Enqueue(TempMaxCommand(channel), HalfDegrees(settings.fullPowerTemp));
    queue.Enqueue(HysteresisCommand(channel), HalfDegrees(settings.hysteresis));
    queue.Enqueue(SensorCommand(channel), SensorMask(settings.sensorIndex));
    for (int j = 0; j < CurvePointCount; ++j) {
        queue.Enqueue(CurveTempCommand(channel, j), HalfDegrees(settings.curveTemp[j]));
    }
    for (int j = 0; j < CurvePointCount; ++j) {
        queue.Enqueue(CurvePowerCommand(channel, j), settings.curvePower[j]);
    }
    return true;
}

bool TDeviceControl::SaveSensors(const TSensorSettings& settings, const TKeepSettings& keep) {
    const auto outOfRange = [](int factor) { return factor < 0 || factor > MaxScaleFactor; };
    // The factors are checked together before any is stored, so a single bad one leaves the model
    // untouched.
    if (std::any_of(settings.scaleFactors.begin(), settings.scaleFactors.end(), outOfRange)) {
        return false;
    }
    {
        TDeviceState::TLocked model(state);
        for (int s = 0; s < SensorCount; ++s) {
            model->sensors[s].scaleFactor = static_cast<float>(settings.scaleFactors[s]);
            model->sensors[s].name.Set(settings.names[s]);
        }
    }
    ++manualChanges;
    // The callback finds the new factors and names already in the model. When it fails, no command
    // goes to the device.
    if (!Keep(keep)) {
        return false;
    }
    for (int s = 0; s < SensorCount; ++s) {
        queue.Enqueue(ScaleFactorCommand(s + 1), settings.scaleFactors[s]);
    }
    return true;
}

bool TDeviceControl::SaveFanSetup(const TFanSetup& setup, const TKeepSettings& keep) {
    std::array<int, StepRules.size()> steps{};
    for (std::size_t r = 0; r < StepRules.size(); ++r) {
        steps[r] = StepValue(StepRules[r], setup.*StepRules[r].value);
        // Only the upper end can fail, since low or missing values have already become the
        // fallback: a stepUp of 0 gives 8, while 300 is refused. Nothing has been stored at this
        // point.
        if (steps[r] > MaxByte) {
            return false;
        }
    }
    {
        TDeviceState::TLocked model(state);
        for (int c = 0; c < ChannelCount; ++c) {
            // Only the names go into the model before the callback runs. The monitoring flags and
            // stepping values wait until it has succeeded, so a failure leaves them as they were.
            model->channels[c].name.Set(setup.names[c]);
        }
    }
    if (!Keep(keep)) {
        return false;
    }
    ++manualChanges;
    int monitoringOffMask = 0;
    {
        TDeviceState::TLocked model(state);
        for (int c = 0; c < ChannelCount; ++c) {
            model->channels[c].isNotMonitoringRPM = !setup.monitorRpm[c];
        }
        // Built after the loop, so that it covers the new flag of each channel, and under the same
        // lock that stored them.
        monitoringOffMask = MonitoringOffMask(*model);
        for (std::size_t r = 0; r < StepRules.size(); ++r) {
            (*model).*StepRules[r].field = steps[r];
        }
    }
    queue.Enqueue(cmdSetMonitoringOffMask, monitoringOffMask);
    for (std::size_t r = 0; r < StepRules.size(); ++r) {
        // Sends the values after the fallback, the same numbers the model has just stored.
        queue.Enqueue(StepRules[r].command, steps[r]);
    }
    return true;
}

bool TDeviceControl::SaveGeneralSettings(const TGeneralSettings& settings, const TKeepSettings& keep) {
    if (settings.pwmFrequency < MinPwmFrequency || settings.pwmFrequency > MaxPwmFrequency) {
        return false;
    }
    {
        TDeviceState::TLocked model(state);
        model->visualAlarm = settings.visualAlarm;
        model->audibleAlarm = settings.audibleAlarm;
        model->pwmFrequency = settings.pwmFrequency;
    }
    ++manualChanges;
    // On and off are separate command codes, so they go out without an argument byte.
    queue.Enqueue(settings.visualAlarm ? cmdVisualAlarmOn : cmdVisualAlarmOff);
    queue.Enqueue(settings.audibleAlarm ? cmdAudibleAlarmOn : cmdAudibleAlarmOff);
    queue.Enqueue(cmdSetPwmFrequency, settings.pwmFrequency);
    {
        TDeviceState::TLocked model(state);
        // No command carries this setting; it only has to be in the model before the callback
        // runs.
        model->loadHidden = settings.loadHidden;
    }
    // Here the commands are queued before the callback, unlike in SaveSensors and SaveFanSetup.
    // False after the range check therefore means that the settings were not kept, not that the
    // device was not told.
    return Keep(keep);
}

// ---- Profiles ----------------------------------------------------------------------------------

TProfile TDeviceControl::CaptureProfile() const {
    // One lock covers the whole capture, so channels, sensors and general settings belong to the
    // same moment.
    TDeviceState::TReadLocked model(state);
    return CaptureLocked(*model);
}

TProfileApplied TDeviceControl::ApplyProfile(const TProfile& profile, TProfileSource source) {
    TProfileApplied result;
    // Only profiles from Outside are checked. For another source the caller answers for the
    // ranges, as StoreChannel narrows the values to int16_t without looking at them.
    if (source == TProfileSource::Outside && CheckProfile(profile).fault != TProfileFault::Valid) {
        result.outcome = TProfileOutcome::Invalid;
        return result;
    }
    // Asked before the model is touched, so a refused profile changes nothing.
    result.refusal = ChangeRefusal();
    if (result.refusal != TChangeRefusal::None) {
        result.outcome = TProfileOutcome::NotTaken;
        return result;
    }
    TProfile current;
    {
        TDeviceState::TLocked model(state);
        // A profile's Curve mode runs the channel's own software curve, which it must have.
        for (int c = 0; c < ChannelCount; ++c) {
            // The channels are checked before the first one is stored, under the same lock as the
            // store, so a missing curve on the last channel leaves the earlier ones unchanged.
            if (profile.channels[c].mode == cmCurve && !model->channels[c].hasCurve) {
                result.outcome = TProfileOutcome::NoCurve;
                return result;
            }
        }
        // Must be captured before the store: it is the base from which the commands are worked
        // out, the other side of ProgramSideDiffers, and what is put back when the queue is full.
        current = CaptureLocked(*model);
        StoreLocked(current, profile, *model);
    }
    const std::vector<TCommandPair> commands = ProfileCommands(current, profile);
    // EnqueueBatch queues all or nothing, so on failure none of these commands is waiting and the
    // captured settings are stored back.
    if (!queue.EnqueueBatch(commands)) {
        TDeviceState::TLocked model(state);
        StoreLocked(profile, current, *model);
        result.outcome = TProfileOutcome::QueueFull;
        return result;
    }
    result.programSideChanged = ProgramSideDiffers(current, profile);
    result.commandCount = static_cast<int>(commands.size());
    if (result.programSideChanged) {
        queue.WakeWorker(); // an effect that starts sends no command, yet it ticks from now on
    }
    return result;
}

void TDeviceControl::ResetHardware() {
    ++manualChanges;
    {
        // A change taken from now on would go out ahead of the reset (power commands first) or
        // reach the restarting device, and the device would forget it: changes are refused until
        // the device has been read again.
        TDeviceState::TLocked model(state);
        model->resetting = true;
    }
    // Queued only after the flag is set and the lock released. From the flag on, ChangeRefusal
    // gives a reason to refuse, so ApplyProfile takes no profile.
    queue.Enqueue(cmdResetHardware);
}

void TDeviceControl::RequestRawTemperatures() {
    // A request can be turned away when RequestRoom of them already wait; it is then not sent, and
    // the caller is not told.
    queue.Enqueue(cmdRequestRawTemps);
}

void TDeviceControl::RequestFanFeedback() {
    queue.Enqueue(cmdRequestBlockage);
    queue.Enqueue(cmdRequestRpm);
}

// ---- Whether the device takes changes ----------------------------------------------------------

TChangeRefusal TDeviceControl::ChangeRefusal() const {
    // Comes first because the program's end outranks any state of the link, and needs no model
    // lock as the flag is atomic.
    if (ending.load(std::memory_order_acquire)) {
        return TChangeRefusal::Ending;
    }
    TDeviceState::TReadLocked model(state);
    // The three values are read under one lock, so the answer never mixes two moments.
    return RefusalFor(model->linkState, model->refreshStage, model->resetting);
}

// The order decides which reason is given when several hold: a lost link during a reset is
// Disconnected, and a link that does not respond during an unfinished refresh is NotReady.
TChangeRefusal RefusalFor(TLinkState link, TRefreshStage refresh, bool resetting) {
    if (link == TLinkState::Lost) {
        return TChangeRefusal::Disconnected;
    }
    if (refresh != TRefreshStage::Done || resetting) {
        return TChangeRefusal::NotReady;
    }
    if (link == TLinkState::NotResponding) {
        return TChangeRefusal::NotResponding;
    }
    return TChangeRefusal::None;
}

bool TDeviceControl::RefreshDone() const {
    TDeviceState::TReadLocked model(state);
    // Looks neither at the link nor at the program's end, so this can be true while ChangeRefusal
    // still refuses.
    return model->refreshStage == TRefreshStage::Done && !model->resetting;
}

TChannelSetup TDeviceControl::CompleteRefresh() {
    // Runs before the stage becomes Done: until then changes are refused as NotReady, so none is
    // accepted on modes that are still to be restored.
    const TChannelSetup setup = RestoreChannelSetup();
    TDeviceState::TLocked model(state);
    // The lock was released after the restore, so the stage is looked at again. Only Read moves on
    // to Done; any other stage is left alone.
    if (model->refreshStage == TRefreshStage::Read) {
        model->refreshStage = TRefreshStage::Done;
    }
    return setup;
}

// ---- What the main window shows -----------------------------------------------------------------

namespace {

// Only Auto and Curve channels follow the device; Manual and Effect controls belong to the user.
void FollowAutoChannels(TDeviceModel& model) {
    for (TChannelData& channel : model.channels) {
        if (channel.mode == cmAuto || channel.mode == cmCurve) {
            channel.shownPower = ControlPosition(channel.outputLevel);
        }
    }
}

} // namespace

TDeviceSnapshot TDeviceControl::TakeSnapshot() {
    auto snapshot = std::make_shared<TDeviceState>();
    // The lambda returns the model by value, so the copy is made while the lock is held. It is
    // moved into the snapshot after that lock is released, and the two states are never locked
    // together.
    TDeviceModel copy = state.WithLock([](TDeviceModel& model) {
        // This updates the live model too, not just the copy, so later readers see the same
        // positions.
        FollowAutoChannels(model);
        return model;
    });
    {
        const TDeviceState::TLocked target(*snapshot);
        *target = std::move(copy);
    }
    return snapshot;
}

TReadings TDeviceControl::TakeReadings() {
    TReadings readings;
    // A full lock and not a read lock, because FollowAutoChannels writes shownPower.
    TDeviceState::TLocked model(state);
    FollowAutoChannels(*model);
    for (int s = 0; s < SensorCount; ++s) {
        readings.sensorTemps[s] = model->sensors[s].scaledTemp;
    }
    for (int c = 0; c < ChannelCount; ++c) {
        TChannelData& channel = model->channels[c];
        readings.channelTemps[c] = channel.relevantTemp;
        readings.modes[c] = channel.mode;
        readings.shownPower[c] = channel.shownPower;
    }
    return readings;
}

TChannelSetup TDeviceControl::RestoreChannelSetup() {
    TChannelSetup setup;
    // Filled under the lock and queued after it; an empty entry means that the channel needs no
    // power command.
    std::array<std::optional<int>, ChannelCount> powers{};
    bool effectRestored = false;
    {
        TDeviceState::TLocked model(state);
        for (int c = 0; c < ChannelCount; ++c) {
            TChannelData& channel = model->channels[c];
            // The device only knows Manual; Effect is ours and comes back from the settings file.
            if (channel.mode == cmManual && model->savedMode[c] == cmEffect) {
                // Must happen before the Manual check that follows, so that a channel restored to
                // Effect gets no power command.
                channel.mode = cmEffect;
                effectRestored = true;
            }
            // A Manual channel shows the device's level (not manualPower); a move sends it.
            if (channel.mode == cmManual) {
                const int16_t position = ControlPosition(channel.outputLevel);
                if (channel.shownPower != position) {
                    // With an output level of 63 and a control at 50, both fields become 63 and 63
                    // is queued. A control already at 63 sends nothing and leaves manualPower as
                    // it was.
                    channel.shownPower = position;
                    channel.manualPower = position;
                    powers[c] = position;
                }
            }
            // Filled after both adjustments, so the caller gets the restored mode and the final
            // position.
            setup.modes[c] = channel.mode;
            setup.shownPower[c] = channel.shownPower;
            setup.sensorIndex[c] = channel.sensorIndex;
        }
    }
    if (effectRestored) {
        queue.WakeWorker(); // no command goes out for it, yet the effects start ticking now
    }
    for (int c = 0; c < ChannelCount; ++c) {
        if (powers[c]) {
            queue.Enqueue(PowerCommand(c + 1), *powers[c]);
        }
    }
    return setup;
}

} // namespace kovarin
