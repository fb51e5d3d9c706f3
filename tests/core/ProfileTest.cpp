// SPDX-License-Identifier: GPL-3.0-or-later
// Profiles: which commands take the device from one setup to another, in which order, and what
// applying a profile keeps in the model. The expected bytes are written from the device's command
// table, not from the code.

#include "device/Profile.h"
#include "device/CommandQueue.h"
#include "device/DeviceControl.h"
#include "device/DeviceState.h"
#include "device/Protocol.h"
#include "tests/support/ProfileSetup.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <ostream>
#include <vector>

namespace kovarin {
namespace {

// A plausible setup: the curve of the device's factory settings on every channel, channel 1
// Manual at 40 %, channel 2 playing Blink, half degrees in the alarm and hysteresis.
TProfile BaseProfile() {
    // 111 and 5 half degrees are 55.5 and 2.5 °C. Both are odd on purpose of the half: any step
    // that rounds to whole degrees changes them and fails a comparison.
    TProfile p =
        test::ReadSetupProfile({.alarmHalfDegrees = 111, .hysteresisHalfDegrees = 5, .visualAlarm = true});
    p.channels[0].mode = cmManual;
    // Unlike the 50 that the rows below expect from channels 2 and 3, so a power taken from the
    // wrong channel shows.
    p.channels[0].manualPower = 40;
    p.channels[1].mode = cmEffect;
    p.channels[1].effectKind = ekBlink;
    return p;
}

// Every value the device keeps changed, on every channel and sensor.
TProfile EverythingChanged() {
    // The light effect's own settings stay as in the base, since they send no commands.
    TProfile p = BaseProfile();
    for (int c = 0; c < ChannelCount; ++c) {
        TProfileChannel& ch = p.channels[c];
        // Each point moves up by 1 and both curves still rise. The result has to pass
        // CheckProfile(), because the tests below also apply it.
        ch.curveTemp = {1, 26, 31, 36, 41, 46};
        ch.curvePower = {1, 21, 36, 51, 66, 81};
        ch.fullPowerHalfDegrees = 101;
        // 60 °C, which must stay above the full power temperature of 50.5 °C set just before.
        ch.alarmHalfDegrees = 120;
        ch.hysteresisHalfDegrees = 6;
        // Sensors 8, 7, 6 and 5 for channels 1 to 4, so each channel expects a different mask.
        ch.sensorIndex = 8 - c;
        // 70 to 73, one power per channel, so a swapped channel is noticed.
        ch.manualPower = 70 + c;
        ch.monitorRpm = false;
        ch.mode = cmManual;
    }
    p.scaleFactors.fill(90);
    p.stepLimit = 31;
    p.stepUp = 9;
    p.stepDown = 6;
    p.pwmFrequency = 200;
    p.visualAlarm = false;
    p.audibleAlarm = true;
    return p;
}

// Flattens the commands into the byte stream the device would receive, so order and missing
// arguments count in a comparison.
std::vector<int> Bytes(const std::vector<TCommandPair>& commands) {
    std::vector<int> bytes;
    for (const TCommandPair& pair : commands) {
        bytes.push_back(pair.command);
        // Some commands are a single byte, such as the alarm switches 2 and 3; a placeholder
        // argument must not appear in the stream.
        if (pair.argument != NoArgument) {
            // Keeps the low eight bits, so the argument compares as a value from 0 to 255.
            bytes.push_back(pair.argument & 0xFF);
        }
    }
    return bytes;
}

// The expected stream for the step from BaseProfile() to EverythingChanged(). It is built from
// plain numbers and not from the command functions, so an error in those cannot hide here. A
// change to either profile needs the same change here.
std::vector<int> EverythingBytes() {
    std::vector<int> bytes;
    for (int c = 1; c <= 4; ++c) {
        // Channel c counts from 1 here and from 0 in EverythingChanged(), so its sensor is 9 - c
        // and the mask has bit 8 - c: channel 1 has sensor 8 and mask 128, channel 4 has sensor 5
        // and mask 16.
        const int sensorMask = 1 << (8 - c);
        for (int b : {175 + c, 120, 143 + c, 101, 159 + c, 6, 191 + c, sensorMask}) {
            bytes.push_back(b);
        }
        const int temps[] = {1, 26, 31, 36, 41, 46};
        const int powers[] = {1, 21, 36, 51, 66, 81};
        for (int j = 0; j < 6; ++j) {
            // Temperatures travel as half degrees. Channel 2's point 3 is command 64 + 32 + 3 = 99
            // with 36 * 2 = 72.
            bytes.insert(bytes.end(), {64 + 16 * c + j, temps[j] * 2});
        }
        for (int j = 0; j < 6; ++j) {
            // Powers go out undoubled, on the six commands after the channel's temperatures.
            bytes.insert(bytes.end(), {70 + 16 * c + j, powers[j]});
        }
    }
    // Sensors 1 to 8 use commands 34 to 41.
    for (int s = 1; s <= 8; ++s) {
        bytes.insert(bytes.end(), {33 + s, 90});
    }
    bytes.insert(bytes.end(), {33, 15, 43, 31, 42, 9, 44, 6});   // fans: monitoring off, steps
    // 2 switches the visual alarm off and 3 the audible one on; neither has an argument, so 21 is
    // already the next command.
    bytes.insert(bytes.end(), {2, 3, 21, 200});                  // alarms, PWM frequency
    bytes.insert(bytes.end(), {23, 70, 24, 71, 25, 72, 26, 73}); // Manual powers
    bytes.insert(bytes.end(), {22, 15});                         // all four not Auto
    bytes.insert(bytes.end(), {17, 70, 18, 71, 19, 72, 20, 73}); // each newly Manual or re-powered
    return bytes;
}

struct TDiffCase {
    const char* name;
    std::function<void(TProfile&)> change; // applied to BaseProfile() to make the target
    // The whole stream, not an extract: a row fails on an extra command as well as on a missing
    // one.
    std::vector<int> bytes;
};

// GoogleTest calls this to show the parameter of a failed test; a std::function has no readable
// form of its own.
void PrintTo(const TDiffCase& row, std::ostream* out) {
    *out << row.name;
}

// Rows index channels from 0, the commands count them from 1. OneCurvePoint changes index 2,
// channel 3, so its command is 70 + 16 * 3 + 4 = 122. Sensor 0 means no sensor and goes out as
// mask 0. Monitoring off for channel 3 alone is bit 2, mask 4.
const TDiffCase DiffCases[] = {
    {"NothingDiffers", [](TProfile&) {}, {}},
    {"OneCurvePoint", [](TProfile& p) { p.channels[2].curvePower[4] = 70; }, {70 + 48 + 4, 70}},
    {"OneCurveTemperatureGoesAsHalfDegrees",
     [](TProfile& p) { p.channels[3].curveTemp[5] = 47; },
     {64 + 64 + 5, 94}},
    {"HalfDegreeAlarm", [](TProfile& p) { p.channels[0].alarmHalfDegrees = 113; }, {176, 113}},
    {"SensorGoesAsItsBit", [](TProfile& p) { p.channels[1].sensorIndex = 0; }, {193, 0}},
    {"EveryField", [](TProfile& p) { p = EverythingChanged(); }, EverythingBytes()},
    {"ModesOnly",
     [](TProfile& p) {
         // Before the change channels 1 and 2 are in the mask, 1 + 2. Afterwards channel 2 still
         // plays its effect and 3 and 4 join, 2 + 4 + 8 = 14, as a channel in Effect is not Auto
         // to the device. Channel 3 is newly Manual and gets its power, 19 with 50; channel 4 gets
         // none from the profile.
         p.channels[0].mode = cmAuto;
         p.channels[2].mode = cmManual;
         p.channels[3].mode = cmEffect;
     },
     {22, 2 | 4 | 8, 19, 50}},
    {"EffectToManualKeepsTheMaskAndSendsThePower",
     [](TProfile& p) { p.channels[1].mode = cmManual; },
     {18, 50}},
    {"ManualToEffectSendsNothing", [](TProfile& p) { p.channels[0].mode = cmEffect; }, {}},
    {"ManualPowerOfAManualChannel", [](TProfile& p) { p.channels[0].manualPower = 60; }, {23, 60, 17, 60}},
    {"ManualPowerOfAnAutoChannelIsOnlyTheInitialPower",
     [](TProfile& p) { p.channels[3].manualPower = 60; },
     {26, 60}},
    {"LightEffectsSendNothing",
     [](TProfile& p) {
         // The program itself plays the effects, so a change to their settings has nothing to tell
         // the device.
         p.channels[1].effectKind = ekUpDown;
         p.channels[1].randomness = 40;
         p.channels[1].ticksPerDecrement = 9;
     },
     {}},
    {"AlarmsAndFrequency",
     [](TProfile& p) {
         // The visual alarm stays on as in the base, so its switch is not repeated and the stream
         // starts with 3.
         p.audibleAlarm = true;
         p.pwmFrequency = 100;
     },
     {3, 21, 100}},
    {"OneChannelsMonitoring", [](TProfile& p) { p.channels[2].monitorRpm = false; }, {33, 4}},
};

class ProfileDiffTest : public ::testing::TestWithParam<TDiffCase> {};

TEST_P(ProfileDiffTest, SendsOnlyWhatDiffersInTheSavesOrder) {
    const TDiffCase& row = GetParam();
    // Starts as a copy of the base, so the row's change is the one difference between the two
    // profiles.
    TProfile to = BaseProfile();
    row.change(to);
    EXPECT_EQ(Bytes(ProfileCommands(BaseProfile(), to)), row.bytes);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Profiles, ProfileDiffTest, ::testing::ValuesIn(DiffCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileCheckTest, FindsTheChannelAtFault) {
    struct TCase {
        const char* name;
        std::function<void(TProfile&)> change;
        TProfileFault fault;
        // Zero-based index, or -1 when the profile is valid or the fault belongs to no channel,
        // such as a scale factor or the PWM frequency.
        int channel;
    };
    // Equal neighbours are allowed, as FlatCurve shows; a curve must merely not fall. A value
    // outside its range is reported as such even if it breaks the order too: 128 °C lies above any
    // full power temperature a byte can hold, yet the fault is OutOfRange. The limit of 127 fits
    // the wire, where 127 °C is 254. Tick counts of 0 are refused in a profile although
    // RunEffects() copes with them.
    const TCase cases[] = {
        {"Base", [](TProfile&) {}, TProfileFault::Valid, -1},
        {"FlatCurve", [](TProfile& p) { p.channels[1].curveTemp = {0, 0, 0, 0, 0, 0}; }, TProfileFault::Valid,
         -1},
        {"FallingTemperature", [](TProfile& p) { p.channels[2].curveTemp[3] = 29; },
         TProfileFault::CurveFalls, 2},
        {"FallingPower", [](TProfile& p) { p.channels[1].curvePower[5] = 64; }, TProfileFault::CurveFalls, 1},
        {"PowerAbove100", [](TProfile& p) { p.channels[3].curvePower[5] = 101; }, TProfileFault::OutOfRange,
         3},
        {"CurveTempAbove127", [](TProfile& p) { p.channels[0].curveTemp[5] = 128; },
         TProfileFault::OutOfRange, 0},
        {"AlarmBeyondAByte", [](TProfile& p) { p.channels[0].alarmHalfDegrees = 256; },
         TProfileFault::OutOfRange, 0},
        {"SensorNine", [](TProfile& p) { p.channels[1].sensorIndex = 9; }, TProfileFault::OutOfRange, 1},
        {"ModeFour", [](TProfile& p) { p.channels[2].mode = 4; }, TProfileFault::OutOfRange, 2},
        {"EffectTicksZero", [](TProfile& p) { p.channels[3].ticksPerDecrement = 0; },
         TProfileFault::OutOfRange, 3},
        {"ScaleFactor256", [](TProfile& p) { p.scaleFactors[7] = 256; }, TProfileFault::OutOfRange, -1},
        {"Frequency99", [](TProfile& p) { p.pwmFrequency = 99; }, TProfileFault::OutOfRange, -1},
        {"NegativeStep", [](TProfile& p) { p.stepDown = -1; }, TProfileFault::OutOfRange, -1},
    };
    for (const TCase& c : cases) {
        // A fresh base for each row, so no earlier change carries over.
        TProfile p = BaseProfile();
        c.change(p);
        const TProfileCheck check = CheckProfile(p);
        EXPECT_EQ(check.fault, c.fault) << c.name;
        EXPECT_EQ(check.channelIndex, c.channel) << c.name;
    }
}

// One validation for the channel dialog and for profiles: the same setups, in whole degrees, pass
// or fail both, but for the two a profile may hold and the dialog never saves (no alarm, and a
// curve point 0 above 0 °C).
TEST(ProfileCheckTest, AProfileHoldsWhatTheChannelDialogCouldSave) {
    struct TCase {
        const char* name;
        std::function<void(TChannelSettings&)> change;
        // The two verdicts stand side by side because they have separate types and differ in the
        // last three rows.
        TChannelCheck dialog;
        TProfileFault profile;
    };
    // The rows step over each limit. With full power at 50 the alarm must lie strictly above it:
    // 50 fails, 51 passes. The last curve point may equal full power, and the hysteresis may equal
    // the alarm: 55 passes, 56 fails. In a profile an alarm of 0 means none, which also lifts the
    // limit on the hysteresis, so 9 passes with it.
    const TCase cases[] = {
        {"Base", [](TChannelSettings&) {}, TChannelCheck::Valid, TProfileFault::Valid},
        {"AlarmBelowFullPower", [](TChannelSettings& s) { s.alarmTemp = 20; }, TChannelCheck::AlarmOutOfRange,
         TProfileFault::AlarmOutOfRange},
        {"AlarmAtFullPower", [](TChannelSettings& s) { s.alarmTemp = 50; }, TChannelCheck::AlarmOutOfRange,
         TProfileFault::AlarmOutOfRange},
        {"AlarmOneAbove", [](TChannelSettings& s) { s.alarmTemp = 51; }, TChannelCheck::Valid,
         TProfileFault::Valid},
        {"CurveAboveFullPower", [](TChannelSettings& s) { s.curveTemp[5] = 127; },
         TChannelCheck::CurveOutOfOrder, TProfileFault::CurveFalls},
        {"CurveAtFullPower", [](TChannelSettings& s) { s.curveTemp[5] = 50; }, TChannelCheck::Valid,
         TProfileFault::Valid},
        {"HysteresisAboveAlarm", [](TChannelSettings& s) { s.hysteresis = 56; },
         TChannelCheck::HysteresisOutOfRange, TProfileFault::HysteresisOutOfRange},
        {"HysteresisAtAlarm", [](TChannelSettings& s) { s.hysteresis = 55; }, TChannelCheck::Valid,
         TProfileFault::Valid},
        {"FullPower126Alarm127", [](TChannelSettings& s) { s.fullPowerTemp = 126, s.alarmTemp = 127; },
         TChannelCheck::Valid, TProfileFault::Valid},
        {"FallingPower", [](TChannelSettings& s) { s.curvePower[4] = 90; }, TChannelCheck::CurveOutOfOrder,
         TProfileFault::CurveFalls},
        {"NoAlarm", [](TChannelSettings& s) { s.alarmTemp = 0; }, TChannelCheck::AlarmOutOfRange,
         TProfileFault::Valid},
        {"NoAlarmWithHysteresis", [](TChannelSettings& s) { s.alarmTemp = 0, s.hysteresis = 9; },
         TChannelCheck::AlarmOutOfRange, TProfileFault::Valid},
        {"PointZeroAbove0", [](TChannelSettings& s) { s.curveTemp[0] = 10; }, TChannelCheck::CurveOutOfOrder,
         TProfileFault::Valid},
    };
    for (const TCase& c : cases) {
        // Full power is 50 °C and the alarm 55 °C, the values the rows above move around.
        TChannelSettings settings{{0, 25, 30, 35, 40, 45}, {0, 20, 35, 50, 65, 80}, 50, 55, 2, 3};
        c.change(settings);
        EXPECT_EQ(CheckChannelSettings(settings), c.dialog) << c.name;
        TProfile profile = BaseProfile();
        TProfileChannel& channel = profile.channels[2];
        // The curve is held in whole degrees in both types, while the three limits below are
        // doubled: an alarm of 55 °C becomes 110.
        channel.curveTemp = settings.curveTemp;
        channel.curvePower = settings.curvePower;
        channel.fullPowerHalfDegrees = settings.fullPowerTemp * 2;
        channel.alarmHalfDegrees = settings.alarmTemp * 2;
        channel.hysteresisHalfDegrees = settings.hysteresis * 2;
        channel.sensorIndex = settings.sensorIndex;
        const TProfileCheck check = CheckProfile(profile);
        EXPECT_EQ(check.fault, c.profile) << c.name;
        // The settings went into index 2, so a fault has to name that channel.
        EXPECT_EQ(check.channelIndex, c.profile == TProfileFault::Valid ? -1 : 2) << c.name;
    }
}

// ---- Applying through the device operations ----------------------------------------------------

class ProfileApplyTest : public ::testing::Test {
protected:
    ProfileApplyTest() {
        Apply(BaseProfile()); // the device as read: the model holds the base setup
        // Apply() writes to the model directly and queues nothing itself. Clearing makes sure that
        // the queue holds just what the test causes.
        queue.Clear();
    }

    // Writes a profile straight into the model, without ApplyProfile(), so the starting point does
    // not depend on the code under test. A field added to TProfile needs a line here too, or the
    // model keeps its default and CaptureProfile() may no longer return the base.
    void Apply(const TProfile& profile) {
        TDeviceState::TLocked model(state);
        // Before this stage ApplyProfile() refuses with NotReady.
        model->refreshStage = TRefreshStage::Done;
        for (int c = 0; c < ChannelCount; ++c) {
            const TProfileChannel& p = profile.channels[c];
            TChannelData& ch = model->channels[c];
            for (int j = 0; j < CurvePointCount; ++j) {
                ch.curveTemp[j] = static_cast<int16_t>(p.curveTemp[j]);
                ch.curvePower[j] = static_cast<int16_t>(p.curvePower[j]);
            }
            // The model holds degrees, the profile half degrees. Halves are exact in a float, so
            // 111 becomes 55.5 and reads back as 111.
            ch.tempMax = static_cast<float>(p.fullPowerHalfDegrees) / 2;
            ch.tempWarn = static_cast<float>(p.alarmHalfDegrees) / 2;
            ch.hysteresis = static_cast<float>(p.hysteresisHalfDegrees) / 2;
            ch.sensorIndex = static_cast<int16_t>(p.sensorIndex);
            ch.mode = static_cast<int16_t>(p.mode);
            ch.manualPower = static_cast<int16_t>(p.manualPower);
            ch.effectKind = static_cast<int16_t>(p.effectKind);
            model->effects[c].randomness = p.randomness;
            model->effects[c].ticksHigh = p.ticksHigh;
            model->effects[c].ticksLow = p.ticksLow;
            model->effects[c].increment = p.increment;
            model->effects[c].decrement = p.decrement;
            model->effects[c].ticksPerIncrement = p.ticksPerIncrement;
            model->effects[c].ticksPerDecrement = p.ticksPerDecrement;
        }
        for (int s = 0; s < SensorCount; ++s) {
            // Scale factors are plain numbers and are not halved.
            model->sensors[s].scaleFactor = static_cast<float>(profile.scaleFactors[s]);
        }
        model->stepLimit = profile.stepLimit;
        model->stepUp = profile.stepUp;
        model->stepDown = profile.stepDown;
        model->pwmFrequency = profile.pwmFrequency;
        model->visualAlarm = profile.visualAlarm;
        model->audibleAlarm = profile.audibleAlarm;
    }

    TDeviceState state;
    TCommandQueue queue;
    // Refers to state and queue, so it is declared after them and destroyed before them.
    TDeviceControl control{state, queue};
};

TEST_F(ProfileApplyTest, CaptureReadsTheModelAsTheDeviceReportedIt) {
    EXPECT_EQ(control.CaptureProfile(), BaseProfile());
}

TEST_F(ProfileApplyTest, ApplyQueuesTheDiffAndTheModelThenMatches) {
    const TProfileApplied applied = control.ApplyProfile(EverythingChanged());
    EXPECT_EQ(applied.outcome, TProfileOutcome::Applied);
    EXPECT_TRUE(applied.programSideChanged); // channel 2 left Effect
    EXPECT_EQ(Bytes(queue.Contents()), EverythingBytes());
    // The model matches as soon as ApplyProfile() returns, while the commands are still waiting in
    // the queue.
    EXPECT_EQ(control.CaptureProfile(), EverythingChanged());
    // Locked after the last call to control, so none of its operations runs while this test holds
    // the lock.
    TDeviceState::TLocked model(state);
    EXPECT_EQ(model->channels[3].shownPower, 73); // a Manual channel's control stands at its power
}

TEST_F(ProfileApplyTest, ApplyingTheMatchingProfileSendsNothing) {
    const TProfileApplied applied = control.ApplyProfile(BaseProfile());
    // Having nothing to send still counts as Applied and is not a refusal.
    EXPECT_EQ(applied.outcome, TProfileOutcome::Applied);
    EXPECT_EQ(applied.commandCount, 0);
    EXPECT_FALSE(applied.programSideChanged);
    EXPECT_EQ(queue.Count(), 0);
}

TEST_F(ProfileApplyTest, ANewEffectStartsAfresh) {
    {
        // Puts the effect in the middle of its run, so a reset can be told from values that were
        // never touched. The block frees the lock before ApplyProfile() is called.
        TDeviceState::TLocked model(state);
        model->effects[1].tickCounter = 4;
        model->effects[1].isOn = true;
    }
    TProfile p = BaseProfile();
    p.channels[1].effectKind = ekUpDown;
    // No command goes out for a new effect kind, so this flag is what tells the caller that
    // something changed.
    EXPECT_TRUE(control.ApplyProfile(p).programSideChanged);
    TDeviceState::TLocked model(state);
    EXPECT_EQ(model->channels[1].effectKind, ekUpDown);
    EXPECT_EQ(model->effects[1].tickCounter, 0);
    EXPECT_FALSE(model->effects[1].isOn);
}

TEST_F(ProfileApplyTest, RefusedUntilTheDeviceTakesChanges) {
    struct TCase {
        TRefreshStage stage;
        TLinkState link;
        TChangeRefusal refusal;
    };
    // Each row has a single reason to refuse: the first two have a working link, the last two a
    // finished refresh.
    const TCase cases[] = {
        {TRefreshStage::Reading, TLinkState::Connected, TChangeRefusal::NotReady},
        {TRefreshStage::Read, TLinkState::Connected, TChangeRefusal::NotReady},
        {TRefreshStage::Done, TLinkState::Lost, TChangeRefusal::Disconnected},
        {TRefreshStage::Done, TLinkState::NotResponding, TChangeRefusal::NotResponding},
    };
    for (const TCase& c : cases) {
        {
            TDeviceState::TLocked model(state);
            // The model is kept from row to row, so both fields are set each time.
            model->refreshStage = c.stage;
            model->linkState = c.link;
        }
        const TProfileApplied applied = control.ApplyProfile(EverythingChanged());
        EXPECT_EQ(applied.outcome, TProfileOutcome::NotTaken);
        EXPECT_EQ(applied.refusal, c.refusal);
        EXPECT_EQ(queue.Count(), 0);
        // The refusal must come before the first write; one value taken over would break this
        // comparison.
        EXPECT_EQ(control.CaptureProfile(), BaseProfile());
    }
}

TEST_F(ProfileApplyTest, AnInvalidProfileChangesNothing) {
    TProfile p = EverythingChanged();
    // Below the 21 of the point before it, so the curve falls. All else in the profile is valid
    // and new, so a partly applied profile would show.
    p.channels[3].curvePower[2] = 0;
    EXPECT_EQ(control.ApplyProfile(p).outcome, TProfileOutcome::Invalid);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(control.CaptureProfile(), BaseProfile());
}

// A profile's Curve mode runs the channel's own software curve: without one the profile changes
// nothing; with one the channel is manual to the device.
TEST_F(ProfileApplyTest, CurveModeNeedsTheChannelsSoftwareCurve) {
    // The same profile is applied twice. What changes in between is the channel's software curve,
    // so the two outcomes depend on that alone.
    TProfile p = BaseProfile();
    p.channels[1].mode = cmCurve;
    EXPECT_EQ(control.ApplyProfile(p).outcome, TProfileOutcome::NoCurve);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(control.CaptureProfile(), BaseProfile());

    // The channel is given as an index from 0 here, so 1 is the channel whose mode p sets to
    // cmCurve.
    ASSERT_TRUE(control.SetCurve(1, true, CurveFailsafeAuto));
    EXPECT_EQ(control.ApplyProfile(p).outcome, TProfileOutcome::Applied);
    EXPECT_EQ(control.CaptureProfile().channels[1].mode, cmCurve);
}

// The requests have a room of their own: however many of them wait, a whole profile is taken, and
// so is every change that follows it at once (a mode and a power the profile did not set).
TEST_F(ProfileApplyTest, AFullRequestRoomTakesTheWholeBatchAndTheChangesAfterIt) {
    // Enqueue() fails once the requests have used up their room, which ends the loop.
    while (queue.Enqueue(cmdRequestOutputLevels)) {
    }
    TProfile everything = EverythingChanged();
    everything.channels[2].mode = cmAuto; // as in the device: its power is not part of the batch
    const std::size_t batch = ProfileCommands(BaseProfile(), everything).size();
    // The batch is 64 commands for the channels, 8 scale factors, 4 for monitoring and steps, 3
    // for alarms and frequency, 4 initial powers, 1 mask and 3 powers: 87 in all. A new setting in
    // the profile makes it longer, and SettingRoom has to grow with it.
    ASSERT_EQ(static_cast<int>(batch), TCommandQueue::SettingRoom - 1);
    EXPECT_EQ(control.ApplyProfile(everything).outcome, TProfileOutcome::Applied);
    EXPECT_EQ(control.CaptureProfile(), everything);

    ASSERT_TRUE(control.SetMode(2, cmManual));
    ASSERT_TRUE(control.SetManualPower(2, 70));
    int lastMask = -1;
    int lastPower = -1;
    // Empties the queue in sending order and remembers the last value of each command, since that
    // is the one the device is left with.
    while (const std::optional<TCommandPair> pair = queue.TakeNext()) {
        lastMask = pair->command == cmdSetManualMask ? pair->argument : lastMask;
        lastPower = pair->command == PowerCommand(3) ? pair->argument : lastPower;
    }
    // Index 2 is channel 3, which has the value 4 in the mask.
    EXPECT_EQ(lastMask & 4, 4);
    EXPECT_EQ(lastPower, 70);
}

TEST_F(ProfileApplyTest, ManualChangesAreCountedButAProfileIsNot) {
    const uint64_t before = control.ManualChanges();
    // Changes all four channels to Manual, and still the count must stand, since it is a profile
    // that does so.
    control.ApplyProfile(EverythingChanged());
    EXPECT_EQ(control.ManualChanges(), before);
    control.SetManualPower(0, 30);
    EXPECT_EQ(control.ManualChanges(), before + 1);
    // A change of mode counts like a change of power, by one per call.
    control.SetMode(2, cmEffect);
    EXPECT_EQ(control.ManualChanges(), before + 2);
}

TEST(ProfileFullSpeedTest, EveryChannelManualAtFullPowerAndNothingElse) {
    // Starts from a base with a Manual, an Effect and an Auto channel, so each of these has to be
    // overridden.
    const TProfile full = FullSpeedProfile(BaseProfile());
    TProfile expected = BaseProfile();
    for (TProfileChannel& ch : expected.channels) {
        ch.mode = cmManual;
        ch.manualPower = 100;
    }
    // Compares whole profiles, so curves, alarms and even the effect kind of channel 2 must come
    // through unchanged.
    EXPECT_EQ(full, expected);
}

} // namespace
} // namespace kovarin
