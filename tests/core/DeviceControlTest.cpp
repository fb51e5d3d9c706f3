// SPDX-License-Identifier: GPL-3.0-or-later
// The device operations: what each user action puts on the wire, byte for byte, and what it keeps
// in the model. The expected bytes are written from the device's command table, not from the code.

#include "device/DeviceControl.h"
#include "device/CommandQueue.h"
#include "device/DeviceState.h"

#include "WakeCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kovarin {
namespace {

// The bytes the queued commands put on the wire, in the order they were queued: each command,
// then its argument's low 8 bits when it has one.
std::vector<int> QueuedBytes(const TCommandQueue& queue) {
    // Contents() lists what waits without taking it, so the power promotion done by TakeNext does
    // not show here: a mask queued before a power stays before it, as in {22, 2, 18, 40}.
    std::vector<int> bytes;
    for (const TCommandPair& pair : queue.Contents()) {
        bytes.push_back(pair.command);
        // An argument of 0 is a real argument and yields a byte; NoArgument alone leaves the
        // command as a single byte. {22, 0} gives 22, 0 while {53, NoArgument} gives 53.
        if (pair.argument != NoArgument) {
            bytes.push_back(pair.argument & 0xFF);
        }
    }
    return bytes;
}

// The last four parameters are plain numbers of one type, so a swapped pair compiles without a
// word: the order is full-power temperature, alarm, hysteresis, sensor. The sensor counts from 1,
// and 0 means the channel has none. Nothing is checked here, which lets the rows below build
// settings that must be refused.
TChannelSettings Curve(std::array<int32_t, 6> temps, std::array<int32_t, 6> powers, int32_t fullPowerTemp,
                       int32_t alarm, int32_t hysteresis, int32_t sensor) {
    TChannelSettings settings;
    settings.curveTemp = temps;
    settings.curvePower = powers;
    settings.fullPowerTemp = fullPowerTemp;
    settings.alarmTemp = alarm;
    settings.hysteresis = hysteresis;
    settings.sensorIndex = sensor;
    return settings;
}

// Channel 2 with sensor 3: alarm 70, full power at 60, hysteresis 5, a rising curve.
const TChannelSettings Channel2Curve = Curve({0, 20, 30, 45, 50, 55}, {0, 10, 20, 40, 60, 80}, 60, 70, 5, 3);
// Channel 2 uses channel 1's codes moved up: by 1 for alarm, full power, hysteresis and sensor
// (176 becomes 177), by 16 for the curve points (80 becomes 96). Temperatures travel doubled, so
// alarm 70 is 140, full power 60 is 120 and hysteresis 5 is 10. The sensor travels as one bit, 1
// << (3 - 1) = 4, and powers travel as they are.
const std::vector<int> Channel2CurveBytes = {
    177, 140, 145, 120, 161, 10, 193, 4,                      // alarm, tempMax, hyst, sensor
    96,  0,   97,  40,  98,  60, 99,  90, 100, 100, 101, 110, // temps × 2
    102, 0,   103, 10,  104, 20, 105, 40, 106, 60,  107, 80}; // powers

// An empty optional stands for a step field left blank in the dialog, which is a different input
// from 0, though both fall back to a default. The names are fixed because they produce no bytes;
// they are looked for in the model alone.
TFanSetup Fans(std::array<bool, 4> monitor, std::optional<int> limit, std::optional<int> up,
               std::optional<int> down) {
    TFanSetup setup;
    setup.names = {"Pump", "Front", "Rear", "Top"};
    setup.monitorRpm = monitor;
    setup.stepLimit = limit;
    setup.stepUp = up;
    setup.stepDown = down;
    return setup;
}
// Monitoring on for all four gives the mask 0, because command 33 carries a bit for each channel
// that is not monitored.
constexpr std::array<bool, 4> AllMonitored = {true, true, true, true};

// The factors are int, wider than the byte they are sent in, so that rows can pass 256 and -1 and
// see them refused.
TSensorSettings Sensors(std::array<int, 8> factors) {
    TSensorSettings settings;
    settings.names = {"CPU", "GPU", "Board", "Water", "Air in", "Air out", "Disk", "PSU"};
    settings.scaleFactors = factors;
    return settings;
}

// The fixed false is the flag that ends up in the model as loadHidden. It has no command of its
// own, so the byte rows leave it alone and a later test checks it in the model.
TGeneralSettings General(bool visual, bool audible, int frequency) {
    return {visual, audible, frequency, false};
}

// One row is one user action on a prepared model. `accepted` is compared with what the action
// returns, and `bytes` with the whole queue, so a refused row with empty bytes also proves that
// nothing was queued before the refusal. Actions on calls without a yes-or-no answer return a
// check of their own.
struct TOperationCase {
    const char* name;
    std::function<void(TDeviceModel&)> given; // the model before, written under its lock
    std::function<bool(TDeviceControl&)> action;
    bool accepted;
    std::vector<int> bytes;
};

// GoogleTest finds this overload through the argument's namespace and prints the row's name in a
// failure; without it the row would be dumped as raw bytes.
void PrintTo(const TOperationCase& row, std::ostream* out) {
    *out << row.name;
}

// The test calls `given` without looking whether it is set, and calling an empty std::function
// throws, so rows that need no preparation pass this instead of nullptr.
void Nothing(TDeviceModel&) {}

// Channel c (1..4) in `mode`, with an output level, a manualPower and the power control's position.
std::function<void(TDeviceModel&)> Channel(int c, TChannelMode mode, int outputLevel = 0, int manualPower = 0,
                                           int shownPower = 0) {
    // Captured by value, because the returned function is kept in a static table and runs long
    // after this call has returned.
    return [=](TDeviceModel& model) {
        // Channel numbers count from 1 in the row names and in this helper, but from 0 in the
        // model and in the operations: Channel(4, ...) prepares what SetMode(3, ...) acts on.
        TChannelData& channel = model.channels[c - 1];
        channel.mode = mode;
        channel.outputLevel = static_cast<int16_t>(outputLevel);
        channel.manualPower = static_cast<int16_t>(manualPower);
        channel.shownPower = static_cast<int16_t>(shownPower);
    };
}

// The steps run in order under the one lock the caller holds, so a later step may overwrite what
// an earlier one set, and no step may take the model's lock itself.
std::function<void(TDeviceModel&)> All(std::vector<std::function<void(TDeviceModel&)>> steps) {
    return [steps](TDeviceModel& model) {
        for (const auto& step : steps) {
            step(model);
        }
    };
}

// Command 22 carries a mask with a bit for each channel in Manual or Effect; Auto clears it. In
// the first row channels 1 and 3 are Manual and 4 becomes Effect: 1 + 4 + 8 = 13. The table copies
// Channel2CurveBytes while it is being built, so that constant must stay defined above it: globals
// of one file are initialised in the order they are written.
const TOperationCase OperationCases[] = {
    // ---- Mode lists ----
    {"EffectForChannel4WithChannels1And3Manual",
     All({Channel(1, cmManual, 0, 0, 0), Channel(3, cmManual)}),
     [](TDeviceControl& c) { return c.SetMode(3, cmEffect); },
     true,
     {22, 13}},
    {"AutoForTheOnlyManualChannel",
     Channel(1, cmManual),
     [](TDeviceControl& c) { return c.SetMode(0, cmAuto); },
     true,
     {22, 0}},
    {"ManualWhileTheControlStandsBelowManualPower",
     Channel(2, cmAuto, 0, 40, 0),
     [](TDeviceControl& c) { return c.SetMode(1, cmManual); },
     true,
     {22, 2, 18, 40}},
    {"ManualWhileTheControlStandsAtManualPower",
     Channel(2, cmAuto, 0, 40, 40),
     [](TDeviceControl& c) { return c.SetMode(1, cmManual); },
     true,
     {22, 2}},
    {"ManualPowerAbove100GoesOutAs100",
     Channel(1, cmAuto, 0, 120, 0),
     [](TDeviceControl& c) { return c.SetMode(0, cmManual); },
     true,
     {22, 1, 17, 100}},
    {"ManualAfterTheReadingsShowedManualPower",
     Channel(1, cmAuto, 40, 40, 0),
     [](TDeviceControl& c) {
         // Taking the readings moves the control of an Auto channel to its output level, here from
         // 0 to 40. It then stands at manualPower already, so the switch to Manual sends the mask
         // and no power command.
         c.TakeReadings();
         return c.SetMode(0, cmManual);
     },
     true,
     {22, 1}},
    {"ManualAfterTheUserMovedAnAutoControlToManualPower",
     Channel(1, cmAuto, 10, 40, 10),
     [](TDeviceControl& c) {
         // On an Auto channel the move sends nothing and returns false, yet the control keeps its
         // new position of 40. That is why the following switch to Manual finds it at manualPower
         // and sends no 17, 40; the `!sent` makes the row fail if the move did send.
         const bool sent = c.MovePowerControl(0, 40);
         return !sent && c.SetMode(0, cmManual);
     },
     true,
     {22, 1}},
    {"EffectThenManualSendsManualPower",
     Channel(3, cmManual, 0, 30, 30),
     [](TDeviceControl& c) { return c.SetMode(2, cmEffect) && c.SetMode(2, cmManual); },
     true,
     {22, 4, 19, 30}}, // the second mask replaces the first, still waiting
    {"ModeOutOfRange",
     Nothing,
     [](TDeviceControl& c) { return c.SetMode(0, static_cast<TChannelMode>(3)); },
     false,
     {}},
    {"ModeForChannel5", Nothing, [](TDeviceControl& c) { return c.SetMode(4, cmManual); }, false, {}},
    {"ModeForChannelIndexMinus1",
     Nothing,
     [](TDeviceControl& c) { return c.SetMode(-1, cmManual); },
     false,
     {}},

    // ---- Power of a Manual channel ----
    {"PowerOfAManualChannel",
     Channel(3, cmManual),
     [](TDeviceControl& c) { return c.SetManualPower(2, 60); },
     true,
     {19, 60}},
    {"PowerBy100And0",
     All({Channel(1, cmManual), Channel(4, cmManual)}),
     [](TDeviceControl& c) { return c.SetManualPower(0, 100) && c.SetManualPower(3, 0); },
     true,
     {17, 100, 20, 0}},
    {"DraggingReplacesTheWaitingPower",
     Channel(1, cmManual),
     [](TDeviceControl& c) {
         // Each move is accepted on its own, and each new power takes the place of the one still
         // waiting, so a drag over 30, 50 and 70 leaves a single command with the last value.
         return c.MovePowerControl(0, 30) && c.MovePowerControl(0, 50) && c.MovePowerControl(0, 70);
     },
     true,
     {17, 70}},
    {"PowerOfAnAutoChannel",
     Channel(1, cmAuto),
     [](TDeviceControl& c) { return c.SetManualPower(0, 60); },
     false,
     {}},
    {"PowerOfAnEffectChannel",
     Channel(2, cmEffect),
     [](TDeviceControl& c) { return c.SetManualPower(1, 60); },
     false,
     {}},
    {"MovingTheControlOfAnAutoChannel",
     Channel(1, cmAuto),
     [](TDeviceControl& c) { return c.MovePowerControl(0, 60); },
     false,
     {}},
    {"Power101", Channel(1, cmManual), [](TDeviceControl& c) { return c.SetManualPower(0, 101); }, false, {}},
    {"PowerMinus1",
     Channel(1, cmManual),
     [](TDeviceControl& c) { return c.MovePowerControl(0, -1); },
     false,
     {}},
    {"PowerForChannel5", Nothing, [](TDeviceControl& c) { return c.SetManualPower(4, 50); }, false, {}},

    // ---- Channel set-up after a refresh or a channel save ----
    {"ManualChannelTakesItsOutputLevel",
     Channel(1, cmManual, 70, 20, 20),
     [](TDeviceControl& c) { return c.RestoreChannelSetup().modes[0] == cmManual; },
     true,
     {17, 70}},
    {"ManualChannelAlreadyShowingItsOutputLevel",
     Channel(2, cmManual, 70, 20, 70),
     [](TDeviceControl& c) { return c.RestoreChannelSetup().modes[1] == cmManual; },
     true,
     {}},
    {"OutputLevelAbove100GoesOutAs100",
     Channel(4, cmManual, 120, 0, 0),
     [](TDeviceControl& c) { return c.RestoreChannelSetup().shownPower[3] == 100; },
     true,
     {20, 100}},
    {"SavedEffectComesBackWithoutACommand",
     All({Channel(2, cmManual, 50, 0, 0), [](TDeviceModel& s) { s.savedMode[1] = cmEffect; }}),
     [](TDeviceControl& c) { return c.RestoreChannelSetup().modes[1] == cmEffect; },
     true,
     {}},
    {"AutoAndEffectChannelsSendNothing",
     All({Channel(1, cmAuto, 50), Channel(2, cmEffect, 60)}),
     [](TDeviceControl& c) {
         // Output levels 50 and 60 differ from the controls' positions, which would send a power
         // command on a Manual channel; here the modes alone hold it back.
         const TChannelSetup setup = c.RestoreChannelSetup();
         return setup.modes[0] == cmAuto && setup.modes[1] == cmEffect;
     },
     true,
     {}},

    // ---- Channel dialog ----
    {"Channel2WithSensor3", Nothing,
     [](TDeviceControl& c) { return c.SaveChannelSettings(1, Channel2Curve); }, true, Channel2CurveBytes},
    {"Channel1WithoutSensorAndAFlatCurve",
     Nothing,
     [](TDeviceControl& c) {
         // The lowest settings that pass: the alarm must lie above the full-power temperature, so
         // 0 allows an alarm of 1, sent as 2. Equal neighbouring points do not count as falling,
         // and sensor 0 goes out as an empty mask.
         return c.SaveChannelSettings(0, Curve({0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 0, 1, 1, 0));
     },
     true,
     {176, 2, 144, 0, 160, 2, 192, 0, 80, 0, 81, 0, 82, 0, 83, 0,
      84,  0, 85,  0, 86,  0, 87,  0, 88, 0, 89, 0, 90, 0, 91, 0}},
    {"Channel3AtTheHighestTemperatures",
     Nothing,
     [](TDeviceControl& c) {
         // The upper end of what a doubled temperature can carry in one byte: alarm 127 becomes
         // 254 and full power 126 becomes 252. The last curve point may equal the full-power
         // temperature, and a hysteresis equal to the alarm passes too.
         return c.SaveChannelSettings(
             2, Curve({0, 100, 110, 120, 125, 126}, {0, 50, 60, 70, 80, 100}, 126, 127, 127, 1));
     },
     true,
     {178, 254, 146, 252, 162, 254, 194, 1,  112, 0,  113, 200, 114, 220, 115, 240,
      116, 250, 117, 252, 118, 0,   119, 50, 120, 60, 121, 70,  122, 80,  123, 100}},
    {"Channel4WithSensor8",
     Nothing,
     [](TDeviceControl& c) {
         // Sensor 8 takes the highest bit of the byte, 1 << 7 = 128. The curve's first temperature
         // has to be 0, but its first power need not be: 5 goes out as it is.
         return c.SaveChannelSettings(3,
                                      Curve({0, 10, 20, 30, 40, 50}, {5, 10, 15, 20, 25, 30}, 55, 60, 3, 8));
     },
     true,
     {179, 120, 147, 110, 163, 6, 195, 128, 128, 0,  129, 20, 130, 40, 131, 60,
      132, 80,  133, 100, 134, 5, 135, 10,  136, 15, 137, 20, 138, 25, 139, 30}},
    {"HalfDegreesFromTheDeviceAreCut",
     [](TDeviceModel& s) {
         TChannelData& channel = s.channels[1];
         channel.curveTemp = {3, 20, 30, 45, 50, 55}; // the device's point 0 is not at 0 °C
         channel.curvePower = {0, 10, 20, 40, 60, 80};
         // The cut to whole degrees comes before the doubling: 60.5 becomes 60 and goes out as
         // 120, where doubling first would give 121. Likewise 70.5 ends as 140 and 5.5 as 10.
         channel.tempMax = 60.5f;
         channel.tempWarn = 70.5f;
         channel.hysteresis = 5.5f;
         channel.sensorIndex = 3;
     },
     [](TDeviceControl& c) {
         // Opening and saving without an edit must succeed whatever the device reported. A save
         // refuses a curve that starts above 0 °C, so the opened settings must already hold 0
         // where the model has 3.
         const std::optional<TChannelSettings> opened = c.ChannelSettings(1);
         return opened && c.SaveChannelSettings(1, *opened);
     },
     true, Channel2CurveBytes},
    {"CurveThatFalls",
     Nothing,
     [](TDeviceControl& c) {
         // The power drops from 40 to 30 at point 4 while everything else is valid, so the drop is
         // the sole ground for the refusal.
         return c.SaveChannelSettings(1,
                                      Curve({0, 20, 30, 45, 50, 55}, {0, 10, 20, 40, 30, 80}, 60, 70, 5, 3));
     },
     false,
     {}},
    {"CurveTemperatureAboveFullPower",
     Nothing,
     [](TDeviceControl& c) {
         // One degree above the full-power temperature of 60; a last point equal to it is
         // accepted, as the row with 126 shows.
         return c.SaveChannelSettings(1,
                                      Curve({0, 20, 30, 45, 50, 61}, {0, 10, 20, 40, 60, 80}, 60, 70, 5, 3));
     },
     false,
     {}},
    {"Power101AtPoint5",
     Nothing,
     [](TDeviceControl& c) {
         return c.SaveChannelSettings(1,
                                      Curve({0, 20, 30, 45, 50, 55}, {0, 10, 20, 40, 60, 101}, 60, 70, 5, 3));
     },
     false,
     {}},
    {"Point0AboveZeroDegrees",
     Nothing,
     [](TDeviceControl& c) {
         return c.SaveChannelSettings(1,
                                      Curve({5, 20, 30, 45, 50, 55}, {0, 10, 20, 40, 60, 80}, 60, 70, 5, 3));
     },
     false,
     {}},
    {"AlarmEqualToFullPowerTemperature",
     Nothing,
     [](TDeviceControl& c) {
         // The alarm must be strictly higher than the full-power temperature; equal values are
         // refused.
         return c.SaveChannelSettings(1,
                                      Curve({0, 20, 30, 45, 50, 55}, {0, 10, 20, 40, 60, 80}, 60, 60, 5, 3));
     },
     false,
     {}},
    {"Alarm128",
     Nothing,
     [](TDeviceControl& c) {
         // Doubled, 128 is 256, which no longer fits a byte: its low 8 bits would reach the device
         // as 0.
         return c.SaveChannelSettings(1,
                                      Curve({0, 20, 30, 45, 50, 55}, {0, 10, 20, 40, 60, 80}, 60, 128, 5, 3));
     },
     false,
     {}},
    {"FullPowerTemperature128",
     Nothing,
     [](TDeviceControl& c) {
         // The alarm is raised to 129 so that it still lies above the full-power temperature and
         // the order of the two is not what fails. Which field gets the blame is checked in
         // ChannelCheckTest.
         return c.SaveChannelSettings(
             1, Curve({0, 20, 30, 45, 50, 55}, {0, 10, 20, 40, 60, 80}, 128, 129, 5, 3));
     },
     false,
     {}},
    {"HysteresisAboveAlarm",
     Nothing,
     [](TDeviceControl& c) {
         // One above the alarm of 70; a hysteresis equal to the alarm is still valid.
         return c.SaveChannelSettings(1,
                                      Curve({0, 20, 30, 45, 50, 55}, {0, 10, 20, 40, 60, 80}, 60, 70, 71, 3));
     },
     false,
     {}},
    {"Sensor9",
     Nothing,
     [](TDeviceControl& c) {
         // There are eight sensor bits, and a ninth would be 1 << 8 = 256, outside the byte.
         return c.SaveChannelSettings(1,
                                      Curve({0, 20, 30, 45, 50, 55}, {0, 10, 20, 40, 60, 80}, 60, 70, 5, 9));
     },
     false,
     {}},
    {"ChannelSettingsForChannel5",
     Nothing,
     [](TDeviceControl& c) { return !c.ChannelSettings(4) && c.SaveChannelSettings(4, Channel2Curve); },
     false,
     {}},

    // ---- Sensor dialog ----
    {"ScaleFactorsOfSensors1To8",
     Nothing,
     [](TDeviceControl& c) {
         // Factors go out unscaled, sensor n under command 33 + n, and both ends of the byte, 0
         // and 255, are accepted. The empty second argument leaves out the step that writes the
         // settings file.
         return c.SaveSensors(Sensors({100, 110, 0, 255, 1, 50, 60, 200}), {});
     },
     true,
     {34, 100, 35, 110, 36, 0, 37, 255, 38, 1, 39, 50, 40, 60, 41, 200}},
    {"ScaleFactor256",
     Nothing,
     [](TDeviceControl& c) {
         // The bad factor is the last of eight and still nothing is queued, so the whole set has
         // to be checked before the first command goes into the queue.
         return c.SaveSensors(Sensors({100, 100, 100, 100, 100, 100, 100, 256}), {});
     },
     false,
     {}},
    {"ScaleFactorMinus1",
     Nothing,
     [](TDeviceControl& c) {
         // The low 8 bits of -1 are 255, so a negative factor that slipped through would reach the
         // device as the largest one.
         return c.SaveSensors(Sensors({-1, 100, 100, 100, 100, 100, 100, 100}), {});
     },
     false,
     {}},

    // ---- Fan dialog ----
    {"EmptyStepFieldsFallBackTo30And8And1",
     Nothing,
     [](TDeviceControl& c) { return c.SaveFanSetup(Fans(AllMonitored, {}, {}, {}), {}); },
     true,
     {33, 0, 43, 30, 42, 8, 44, 1}},
    {"TooSmallStepsFallBackAndChannel3IsNotMonitored",
     Nothing,
     [](TDeviceControl& c) {
         // Each step has its own smallest value and its own fallback: a limit of 9 is below 10 and
         // becomes 30, up 0 becomes 8 and down 0 becomes 1. Channel 3 is the one not monitored,
         // bit 1 << 2 = 4. These are corrected quietly, whereas a limit too large for a byte
         // refuses the save.
         return c.SaveFanSetup(Fans({true, true, false, true}, 9, 0, 0), {});
     },
     true,
     {33, 4, 43, 30, 42, 8, 44, 1}},
    {"SmallestStepsAndNothingMonitored",
     Nothing,
     [](TDeviceControl& c) {
         // 10, 1 and 1 are the smallest steps kept as entered. With no channel monitored the four
         // low bits are set: 1 + 2 + 4 + 8 = 15.
         return c.SaveFanSetup(Fans({false, false, false, false}, 10, 1, 1), {});
     },
     true,
     {33, 15, 43, 10, 42, 1, 44, 1}},
    {"TwoDigitSteps",
     Nothing,
     [](TDeviceControl& c) {
         // Three different values, so that a limit, up and down step sent under each other's
         // command would show.
         return c.SaveFanSetup(Fans({false, true, true, true}, 99, 98, 97), {});
     },
     true,
     {33, 1, 43, 99, 42, 98, 44, 97}},
    {"StepLimit256",
     Nothing,
     [](TDeviceControl& c) { return c.SaveFanSetup(Fans(AllMonitored, 256, 8, 1), {}); },
     false,
     {}},

    // ---- General dialog ----
    {"BothAlarmsOnAt150",
     Nothing,
     [](TDeviceControl& c) { return c.SaveGeneralSettings(General(true, true, 150), {}); },
     true,
     {1, 3, 21, 150}},
    {"BothAlarmsOffAt250",
     Nothing,
     [](TDeviceControl& c) { return c.SaveGeneralSettings(General(false, false, 250), {}); },
     true,
     {2, 4, 21, 250}},
    {"VisualOnlyAt100",
     Nothing,
     [](TDeviceControl& c) { return c.SaveGeneralSettings(General(true, false, 100), {}); },
     true,
     {1, 4, 21, 100}},
    {"Frequency99",
     Nothing,
     [](TDeviceControl& c) { return c.SaveGeneralSettings(General(true, true, 99), {}); },
     false,
     {}},
    {"Frequency251",
     Nothing,
     [](TDeviceControl& c) { return c.SaveGeneralSettings(General(true, true, 251), {}); },
     false,
     {}},
    {"ResetHardwareTwice",
     Nothing,
     [](TDeviceControl& c) {
         // A reset is no setting, so the second one does not replace the first and both stay in
         // the queue.
         c.ResetHardware();
         c.ResetHardware();
         return true;
     },
     true,
     {53, 53}},

    // ---- Live values of an open dialog ----
    {"RawTemperaturesForTheSensorDialog",
     Nothing,
     [](TDeviceControl& c) {
         c.RequestRawTemperatures();
         return true;
     },
     true,
     {56}},
    {"FeedbackAndSpeedsForTheFanDialog",
     Nothing,
     [](TDeviceControl& c) {
         // One call queues two requests, and their order is part of what the row checks.
         c.RequestFanFeedback();
         return true;
     },
     true,
     {62, 51}},
};

// GoogleTest builds a new fixture for each row, so no row sees the model or the queue of another.
// `control` is constructed from the two members above it and must stay declared after them.
class DeviceOperationTest : public ::testing::TestWithParam<TOperationCase> {
protected:
    TDeviceState state;
    TCommandQueue queue;
    TDeviceControl control{state, queue};
};

TEST_P(DeviceOperationTest, QueuesExactlyTheseBytes) {
    {
        // The inner scope gives the model's guard back before the action runs. The operations put
        // commands in the queue, and taking the queue's lock under the model's guard stops a debug
        // build.
        TDeviceState::TLocked model(state);
        GetParam().given(*model);
    }
    // Both checks use EXPECT so that a wrong answer still lets the bytes be compared. The action
    // has to run first, since it is what fills the queue.
    EXPECT_EQ(GetParam().action(control), GetParam().accepted);
    EXPECT_EQ(QueuedBytes(queue), GetParam().bytes);
}

// The row names become test names, so they must be unique within the table and made of letters,
// digits and underscores; GoogleTest rejects others when the program starts.
INSTANTIATE_TEST_SUITE_P(Operations, DeviceOperationTest, ::testing::ValuesIn(OperationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- What the operations keep in the model --------------------------------------------------------

class DeviceControlTest : public ::testing::Test {
protected:
    TDeviceState state;
    TCommandQueue queue;
    TDeviceControl control{state, queue};
};

// A sleeping worker runs no effects: a saved Effect mode that comes back without any command must
// wake it, and only then.
TEST_F(DeviceControlTest, RestoredEffectModeWakesTheWorker) {
    testing::TWakeCounter clock;
    queue.SetWaker(&clock);
    {
        TDeviceState::TLocked model(state);
        // The model says Manual while the saved mode says Effect, the state in which the restore
        // has a mode to bring back.
        model->channels[2].mode = cmManual;
        model->channels[2].outputLevel = 0; // its control stands there: no power command either
        model->savedMode[2] = cmEffect;
    }
    control.RestoreChannelSetup();
    EXPECT_EQ(clock.Wakes(), 1);
    EXPECT_EQ(queue.Count(), 0);
    control.RestoreChannelSetup(); // already Effect: nothing new for the worker
    EXPECT_EQ(clock.Wakes(), 1);
    // The queue belongs to the fixture and outlives this local clock, so it must let go of the
    // pointer before the test returns.
    queue.RemoveWaker(&clock);
}

TEST_F(DeviceControlTest, ChannelSaveStoresTheWholeSettings) {
    // ASSERT, because after a refused save the checks below would compare the model's starting
    // values and hide the real cause.
    ASSERT_TRUE(control.SaveChannelSettings(1, Channel2Curve));
    TDeviceState::TLocked model(state);
    const TChannelData& channel = model->channels[1];
    // The model keeps plain degrees; the doubling belongs to the bytes alone, so 70 is stored here
    // while 140 goes out.
    EXPECT_EQ(channel.tempWarn, 70.0f);
    EXPECT_EQ(channel.tempMax, 60.0f);
    EXPECT_EQ(channel.hysteresis, 5.0f);
    EXPECT_EQ(channel.sensorIndex, 3);
    EXPECT_EQ(channel.curveTemp, (std::array<int16_t, 6>{0, 20, 30, 45, 50, 55}));
    EXPECT_EQ(channel.curvePower, (std::array<int16_t, 6>{0, 10, 20, 40, 60, 80}));
}

TEST_F(DeviceControlTest, ManualPowerFollowsTheControlOnlyWhenTheControlMoves) {
    {
        TDeviceState::TLocked model(state);
        // Two channels with the same power above 100, told apart by their controls. The first
        // control has to move, and the capped 100 is written back as manualPower; the second
        // stands at 100 already, so its 120 stays untouched.
        model->channels[0].manualPower = 120;
        model->channels[1].manualPower = 120;
        model->channels[1].shownPower = 100;
    }
    control.SetMode(0, cmManual); // the control moves to 100 and takes it as the power
    control.SetMode(1, cmManual); // the control stands at 100 already
    TDeviceState::TLocked model(state);
    EXPECT_EQ(model->channels[0].manualPower, 100);
    EXPECT_EQ(model->channels[1].manualPower, 120);
    EXPECT_EQ(model->channels[0].mode, cmManual);
}

TEST_F(DeviceControlTest, ReadingsMoveOnlyAutoControlsToTheOutputLevel) {
    {
        TDeviceState::TLocked model(state);
        const TChannelMode modes[] = {cmAuto, cmAuto, cmManual, cmEffect};
        // 120 shows the cap, since the first control stops at 100. Levels 60 and 70 belong to a
        // Manual and an Effect channel, whose controls must stay at 10.
        const int16_t levels[] = {120, 35, 60, 70};
        for (int c = 0; c < ChannelCount; ++c) {
            model->channels[c].mode = modes[c];
            model->channels[c].outputLevel = levels[c];
            model->channels[c].shownPower = 10;
            // Gives 20.5, 21.5, 22.5 and 23.5, a value of its own for each channel, so a mixed-up
            // index shows. Halves are exact in a float, which is why plain equality works below.
            model->channels[c].relevantTemp = 20.5f + static_cast<float>(c);
        }
        model->sensors[7].scaledTemp = 41.5f;
    }
    const TReadings readings = control.TakeReadings();
    EXPECT_EQ(readings.shownPower, (std::array<int16_t, 4>{100, 35, 10, 10}));
    EXPECT_EQ(readings.modes, (std::array<int16_t, 4>{cmAuto, cmAuto, cmManual, cmEffect}));
    EXPECT_EQ(readings.channelTemps[3], 23.5f);
    EXPECT_EQ(readings.sensorTemps[7], 41.5f);
    EXPECT_TRUE(queue.Contents().empty());
}

// A save whose settings file cannot be written stops at that step; what came before it stays.
TEST_F(DeviceControlTest, SensorSaveStopsWhereTheFileFails) {
    std::string nameSeenByKeep;
    // The callback stands in for writing the file and takes the model's guard itself, so the save
    // must not be holding the guard when it calls it. Returning false plays a failed write.
    const bool saved = control.SaveSensors(Sensors({1, 2, 3, 4, 5, 6, 7, 8}), [&] {
        TDeviceState::TLocked model(state);
        nameSeenByKeep = model->sensors[0].name.Str();
        return false;
    });
    EXPECT_FALSE(saved);
    EXPECT_EQ(nameSeenByKeep, "CPU") << "the names are in the model when the file is written";
    // The commands come after the file, so a failed write means the device hears nothing of the
    // new factors, although the model already holds them.
    EXPECT_TRUE(queue.Contents().empty());
    TDeviceState::TLocked model(state);
    EXPECT_EQ(model->sensors[7].scaleFactor, 8.0f);
    EXPECT_EQ(model->sensors[7].name.Str(), "PSU");
}

TEST_F(DeviceControlTest, FanSaveStopsWhereTheFileFails) {
    std::string nameSeenByKeep;
    const bool saved = control.SaveFanSetup(Fans({false, false, false, false}, 20, 2, 3), [&] {
        TDeviceState::TLocked model(state);
        nameSeenByKeep = model->channels[3].name.Str();
        return false;
    });
    // The order here differs from the sensor save: the names alone enter the model before the file
    // is written. Monitoring and steps come after it.
    EXPECT_FALSE(saved);
    EXPECT_EQ(nameSeenByKeep, "Top");
    EXPECT_TRUE(queue.Contents().empty());
    TDeviceState::TLocked model(state);
    // All four channels were asked to stop being monitored and the limit was to be 20, yet both
    // still hold their starting values because the save stopped at the file.
    EXPECT_FALSE(model->channels[0].isNotMonitoringRPM);
    EXPECT_EQ(model->stepLimit, 0);
}

TEST_F(DeviceControlTest, FanSaveStoresTheValuesItSends) {
    // Mixes kept and corrected steps: 9 is too small and becomes 30, 5 stays, 0 becomes 1. The
    // model must hold the corrected values, or it would disagree with what the device was sent.
    ASSERT_TRUE(control.SaveFanSetup(Fans({true, false, true, true}, 9, 5, 0), {}));
    TDeviceState::TLocked model(state);
    EXPECT_EQ(model->stepLimit, 30);
    EXPECT_EQ(model->stepUp, 5);
    EXPECT_EQ(model->stepDown, 1);
    EXPECT_TRUE(model->channels[1].isNotMonitoringRPM);
    EXPECT_FALSE(model->channels[0].isNotMonitoringRPM);
    EXPECT_EQ(model->channels[0].name.Str(), "Pump");
}

TEST_F(DeviceControlTest, GeneralSaveSendsBeforeTheFileAndReportsItsFailure) {
    bool hiddenSeenByKeep = false;
    const bool saved = control.SaveGeneralSettings({true, false, 180, true}, [&] {
        TDeviceState::TLocked model(state);
        hiddenSeenByKeep = model->loadHidden;
        return false;
    });
    EXPECT_FALSE(saved);
    EXPECT_TRUE(hiddenSeenByKeep);
    // Unlike the sensor and fan saves, this one has queued its commands although the file failed.
    // A false result therefore does not mean that the device stays as it was.
    EXPECT_EQ(QueuedBytes(queue), (std::vector<int>{1, 4, 21, 180}));
    TDeviceState::TLocked model(state);
    EXPECT_TRUE(model->visualAlarm);
    EXPECT_FALSE(model->audibleAlarm);
    EXPECT_EQ(model->pwmFrequency, 180);
}

// The channel dialog marks the first field that fails; the checks run in a fixed order.
struct TCheckCase {
    const char* name;
    TChannelSettings settings;
    TChannelCheck expected;
};

class ChannelCheckTest : public ::testing::TestWithParam<TCheckCase> {};

// The check is a free function on the settings alone, so no model, queue or device operation is
// needed to find which field it blames.
TEST_P(ChannelCheckTest, FirstFailingCheck) {
    EXPECT_EQ(CheckChannelSettings(GetParam().settings), GetParam().expected);
}

// The ordering rows carry later faults along to show which is reported first. With full power 128
// the bad alarm, curve and sensor 9 go unmentioned; with 50, 60 and hysteresis 61 the hysteresis
// is named before the curve that falls from 9 to 8; with hysteresis 6 the curve is named before
// the sensor. A new check needs a row that fixes its place in this order.
INSTANTIATE_TEST_SUITE_P(
    Checks, ChannelCheckTest,
    ::testing::Values(
        TCheckCase{"Valid", Channel2Curve, TChannelCheck::Valid},
        TCheckCase{"HysteresisEqualToAlarm", Curve({0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 10, 11, 11, 0),
                   TChannelCheck::Valid},
        TCheckCase{"FullPowerFirst", Curve({0, 9, 8, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 128, 0, 99, 9),
                   TChannelCheck::FullPowerTempOutOfRange},
        TCheckCase{"AlarmBeforeHysteresis", Curve({0, 9, 8, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 127, 127, 99, 9),
                   TChannelCheck::AlarmOutOfRange},
        TCheckCase{"HysteresisBeforeCurve", Curve({0, 9, 8, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 50, 60, 61, 9),
                   TChannelCheck::HysteresisOutOfRange},
        TCheckCase{"CurveBeforeSensor", Curve({0, 9, 8, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 50, 60, 6, 9),
                   TChannelCheck::CurveOutOfOrder},
        TCheckCase{"SensorLast", Curve({0, 9, 9, 9, 9, 9}, {0, 0, 0, 0, 0, 0}, 50, 60, 6, 9),
                   TChannelCheck::SensorOutOfRange},
        TCheckCase{"NegativeHysteresis", Curve({0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 10, 11, -1, 0),
                   TChannelCheck::HysteresisOutOfRange},
        TCheckCase{"NegativeStartPower", Curve({0, 0, 0, 0, 0, 0}, {-1, 0, 0, 0, 0, 0}, 10, 11, 1, 0),
                   TChannelCheck::CurveOutOfOrder},
        TCheckCase{"NegativeFullPowerTemperature",
                   Curve({0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, -1, 11, 1, 0),
                   TChannelCheck::FullPowerTempOutOfRange}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WholeDegreesTest, CutTowardZeroWithinLimits) {
    EXPECT_EQ(WholeDegrees(45.5f), 45);
    EXPECT_EQ(WholeDegrees(127.5f), 127);
    EXPECT_EQ(WholeDegrees(0.5f), 0);
    // Negative values end at 0 and huge ones at 99999. That upper limit is still far beyond the
    // 127 the channel check accepts, so an absurd reading is not turned into a plausible
    // temperature.
    EXPECT_EQ(WholeDegrees(-3.0f), 0);
    EXPECT_EQ(WholeDegrees(1e9f), 99999);
}

} // namespace
} // namespace kovarin

namespace kovarin {
namespace {

// The front ends take changes only once the device's state has been read and taken in, and while
// the link is connected; the first reason that applies is the one given.
struct TRefusalCase {
    TRefreshStage stage;
    TLinkState link;
    TChangeRefusal refusal;
};

TEST(DeviceControlRefusal, FollowsTheRefreshAndTheLink) {
    // The rows fix the priority: a lost link comes before an unfinished refresh, and an unfinished
    // refresh before a link that does not respond. Reading with NotResponding therefore gives
    // NotReady, while Reading with Lost gives Disconnected. Read counts as unfinished too, until
    // the refresh has been completed.
    const TRefusalCase cases[] = {
        {TRefreshStage::Done, TLinkState::Connected, TChangeRefusal::None},
        {TRefreshStage::Reading, TLinkState::Connected, TChangeRefusal::NotReady},
        {TRefreshStage::Read, TLinkState::Connected, TChangeRefusal::NotReady},
        {TRefreshStage::Done, TLinkState::NotResponding, TChangeRefusal::NotResponding},
        {TRefreshStage::Reading, TLinkState::NotResponding, TChangeRefusal::NotReady},
        {TRefreshStage::Done, TLinkState::Lost, TChangeRefusal::Disconnected},
        {TRefreshStage::Reading, TLinkState::Lost, TChangeRefusal::Disconnected},
    };
    for (const TRefusalCase& c : cases) {
        TDeviceState state;
        TCommandQueue queue;
        TDeviceControl control(state, queue);
        {
            TDeviceState::TLocked model(state);
            model->refreshStage = c.stage;
            model->linkState = c.link;
        }
        // The enums are scoped and have no stream output of their own, so the message casts them
        // to numbers to tell which row failed.
        EXPECT_EQ(control.ChangeRefusal(), c.refusal)
            << static_cast<int>(c.stage) << " " << static_cast<int>(c.link);
        // RefreshDone looks at the stage alone: with the link lost it still answers true, although
        // changes are refused.
        EXPECT_EQ(control.RefreshDone(), c.stage == TRefreshStage::Done);
    }
}

// From the call of "Reset hardware" on, while the reset still waits in the queue, no change is
// taken: it could go out ahead of the reset (power commands first) and be forgotten by the device.
TEST(DeviceControlRefusal, ResetHardwareRefusesChangesFromTheCallOn) {
    TDeviceState state;
    TCommandQueue queue;
    TDeviceControl control(state, queue);
    {
        TDeviceState::TLocked model(state);
        // Starts from the one state in which changes are accepted, so the refusal below can come
        // from nothing but the reset call.
        model->refreshStage = TRefreshStage::Done;
        model->linkState = TLinkState::Connected;
    }
    control.ResetHardware();
    // No worker runs in this test, so the reset is still in the queue at this point; the refusal
    // must not depend on its having been sent.
    EXPECT_EQ(control.ChangeRefusal(), TChangeRefusal::NotReady);
    EXPECT_FALSE(control.RefreshDone());
    EXPECT_TRUE(control.Overview().resetting);
    EXPECT_EQ(queue.Count(), 1) << "the reset itself";
}

// Only a refresh the worker has read is completed by the UI: one the worker began again meanwhile
// (a reset, a return) stays under way.
TEST(DeviceControlRefusal, CompleteRefreshEndsOnlyARefreshThatWasRead) {
    // Pairs of the stage before and after the call. Read is the one stage that moves on; Reading
    // must stay, or a refresh still under way would be reported as done and changes accepted too
    // early.
    const std::pair<TRefreshStage, TRefreshStage> cases[] = {
        {TRefreshStage::Read, TRefreshStage::Done},
        {TRefreshStage::Reading, TRefreshStage::Reading},
        {TRefreshStage::Done, TRefreshStage::Done},
    };
    for (const auto& [before, after] : cases) {
        TDeviceState state;
        TCommandQueue queue;
        TDeviceControl control(state, queue);
        // The temporary guard lives until the end of this statement, so the model is free again
        // when CompleteRefresh is called.
        TDeviceState::TLocked(state)->refreshStage = before;
        control.CompleteRefresh();
        EXPECT_EQ(state.Snapshot().refreshStage, after) << static_cast<int>(before);
    }
}

} // namespace
} // namespace kovarin
