// SPDX-License-Identifier: GPL-3.0-or-later
// The model's readers (TDeviceReader), the effects dialog's live edits and the settings file's
// store: each reader returns what the model holds, field for field, also at the edges of each
// field's range; each writer changes exactly its fields and queues nothing.

#include "device/CommandQueue.h"
#include "device/DeviceControl.h"
#include "device/DeviceState.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace kovarin {
namespace {

// ---- The readers --------------------------------------------------------------------------------

struct TModelCase {
    // Becomes the last part of the test's name through the generator lambda at the instantiation,
    // so each row needs its own name, made of letters, digits or underscores.
    const char* name;
    std::function<void(TDeviceModel&)> fill; // under the model's lock
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the row type. A failing case is then reported by its name.
void PrintTo(const TModelCase& row, std::ostream* out) {
    *out << row.name;
}

// Leaves the model as its constructor made it, so the readers also run over a state that nothing
// has written to yet.
void AsStarted(TDeviceModel&) {}

// Every field holds a value of its own, so that a reader that swaps two fields shows.
void Ordinary(TDeviceModel& m) {
    // Adding the index makes a wrong element show as well as a wrong field: sensor 2 holds raw
    // 22.5, scaled 32.0 and factor 102. These floats are exactly representable, so the tests can
    // compare them with EXPECT_EQ.
    for (int s = 0; s < SensorCount; ++s) {
        m.sensors[s].name.Set("Sensor " + std::to_string(s + 1));
        m.sensors[s].rawTemp = 20.5f + static_cast<float>(s);
        m.sensors[s].scaledTemp = 30.0f + static_cast<float>(s);
        m.sensors[s].scaleFactor = static_cast<float>(100 + s);
    }
    for (int c = 0; c < ChannelCount; ++c) {
        TChannelData& channel = m.channels[c];
        channel.name.Set("Fan " + std::to_string(c + 1));
        channel.outputLevel = static_cast<int16_t>(40 + c);
        channel.relevantTemp = 35.5f + static_cast<float>(c);
        channel.mode = static_cast<int16_t>(c % 3);
        channel.shownPower = static_cast<int16_t>(10 + c);
        channel.sensorIndex = static_cast<int16_t>(c + 2);
        channel.isRotating = c % 2 == 0;
        channel.isNotMonitoringRPM = c % 2 == 1;
        channel.blockageLevel = static_cast<int16_t>(3 + c);
        channel.rpm = 1200 + c;
        channel.effectKind = static_cast<int16_t>(c % 3);
        // Within one channel the numbers all differ: channel 0 holds 20, 7, 5, 6, 50, 8, 9, 11 and
        // 12. The running state starts away from zero on purpose: the edit tests start from this
        // model too, and a reset of the tick counter (7 + c) or the effect power (50 + c) shows
        // only if there was something to reset.
        TEffectData& effect = m.effects[c];
        effect.randomness = 20 + c;
        effect.tickCounter = 7 + c;
        effect.isOn = c % 2 == 0;
        effect.ticksHigh = 5 + c;
        effect.ticksLow = 6 + c;
        effect.effectPower = 50 + c;
        effect.increment = 8 + c;
        effect.decrement = 9 + c;
        effect.ticksPerIncrement = 11 + c;
        effect.ticksPerDecrement = 12 + c;
    }
    m.pwmFrequency = 180;
    m.visualAlarm = true;
    m.audibleAlarm = false;
    m.loadHidden = true;
    m.stepLimit = 30;
    m.stepUp = 8;
    m.stepDown = 1;
    m.modesRead = true;
    m.linkState = TLinkState::NotResponding;
    m.portPath = "/dev/ttyUSB0";
}

// Values at and beyond the ends of what the device and the settings file give.
void Edges(TDeviceModel& m) {
    // Starting from the ordinary values keeps every field not overwritten below distinct, so the
    // rows above the first few still catch swapped fields and indexes.
    Ordinary(m);
    m.sensors[0].name.Set("");
    // The length is chosen so that the name fits whole only if characters are counted. A limit of
    // 16 bytes would lose the final exclamation mark.
    m.sensors[1].name.Set("Ä-sixteen-chars!"); // 16 characters, 17 bytes
    m.sensors[0].scaleFactor = 0.0f;
    m.sensors[1].scaleFactor = 254.9f; // the dialog's slider cuts toward zero
    m.sensors[2].scaleFactor = 255.0f;
    // Separates cutting from rounding down: cut toward zero this gives 0, while a floor would give
    // -1.
    m.sensors[3].scaleFactor = -0.5f;
    m.sensors[0].rawTemp = -40.5f;
    m.sensors[1].rawTemp = 127.5f;
    m.sensors[2].scaledTemp = 99999.0f;
    m.channels[0].name.Set("");
    m.channels[0].mode = 7; // a device-reported value outside 0..2 is kept as received
    m.channels[1].mode = -1;
    // The 16-bit extremes here and below fail any reader that passes the value through a narrower
    // type or clamps it to a percentage.
    m.channels[0].outputLevel = INT16_MAX;
    m.channels[1].outputLevel = INT16_MIN;
    m.channels[0].shownPower = 100;
    m.channels[0].sensorIndex = 0;
    m.channels[1].sensorIndex = 9;
    m.channels[0].blockageLevel = -1;
    m.channels[1].blockageLevel = INT16_MAX;
    m.channels[0].rpm = INT32_MAX;
    m.channels[1].rpm = 0;
    m.channels[0].effectKind = -1;
    m.channels[1].effectKind = INT16_MAX;
    m.effects[0].randomness = INT32_MIN;
    m.effects[1].ticksPerDecrement = INT32_MAX;
    // One above the upper end of 100..250; the reader has to hand it on without pulling it back to
    // 250.
    m.pwmFrequency = 251;
    m.stepLimit = 0;
    m.stepUp = 255;
    m.stepDown = INT32_MAX;
    m.modesRead = false;
    m.linkState = TLinkState::Lost;
    m.portPath = "/dev/serial/by-id/usb-Velmor_Kovarin_Controller_0123456789-if00-port0";
}

// Each row runs once through every TEST_P of DeviceReaderTest, so a new model state needs only a
// fill function and a row here.
const TModelCase ModelCases[] = {
    {"AsStarted", AsStarted},
    {"Ordinary", Ordinary},
    {"Edges", Edges},
};

// Fills a fresh state from the case's row, keeps a snapshot of it as the expectation, and lets
// each test compare one reader's answer with that snapshot. The expectation thus comes from the
// model itself and not from a second copy of the numbers.
class DeviceReaderTest : public ::testing::TestWithParam<TModelCase> {
protected:
    void SetUp() override {
        // The fill has to come before the snapshot. It runs with the lock held, so a fill function
        // may touch only the model it is given and must not call back into the state.
        state.WithLock(GetParam().fill);
        model = state.Snapshot();
    }

    // Must be declared before the reader, which is constructed from it, since members are
    // initialised in the order of declaration. The reader exists before SetUp fills the state, so
    // the tests also depend on it reading the state at the time of the call.
    TDeviceState state;
    TDeviceModel model; // what the readers must return
    TDeviceReader reader{state};
};

TEST_P(DeviceReaderTest, SensorsAsTheSensorDialogShowsThem) {
    const TSensorView view = reader.Sensors();
    for (int s = 0; s < SensorCount; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(view.settings.names[s], model.sensors[s].name.Str());
        // The model keeps a float, the dialog's settings a whole number. The cast states the
        // conversion expected of the reader, for example 254.9 to 254.
        EXPECT_EQ(view.settings.scaleFactors[s], static_cast<int>(model.sensors[s].scaleFactor));
        EXPECT_EQ(view.rawTemps[s], model.sensors[s].rawTemp);
    }
}

TEST_P(DeviceReaderTest, FansAsTheFanDialogShowsThem) {
    const TFanView view = reader.Fans();
    for (int c = 0; c < ChannelCount; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(view.setup.names[c], model.channels[c].name.Str());
        // The sense is reversed between the two: the model stores that a fan is not monitored, the
        // view that it is. In the ordinary model channel 1 has isNotMonitoringRPM set, so the view
        // must say false.
        EXPECT_EQ(view.setup.monitorRpm[c], !model.channels[c].isNotMonitoringRPM);
        EXPECT_EQ(view.feedbackLevels[c], model.channels[c].blockageLevel);
        EXPECT_EQ(view.rpm[c], model.channels[c].rpm);
    }
    EXPECT_EQ(view.setup.stepLimit, model.stepLimit);
    EXPECT_EQ(view.setup.stepUp, model.stepUp);
    EXPECT_EQ(view.setup.stepDown, model.stepDown);
}

TEST_P(DeviceReaderTest, GeneralSettingsAsTheModelHoldsThem) {
    const TGeneralSettings settings = reader.GeneralSettings();
    EXPECT_EQ(settings.visualAlarm, model.visualAlarm);
    EXPECT_EQ(settings.audibleAlarm, model.audibleAlarm);
    EXPECT_EQ(settings.pwmFrequency, model.pwmFrequency); // also outside 100..250
    EXPECT_EQ(settings.loadHidden, model.loadHidden);
}

TEST_P(DeviceReaderTest, EffectSettingsWithTheirRunningState) {
    const TEffectSettings settings = reader.EffectSettings();
    for (int c = 0; c < ChannelCount; ++c) {
        SCOPED_TRACE(c);
        // Kinds outside the known ones come back untouched too; the edge model has -1 on channel 0
        // and INT16_MAX on channel 1.
        EXPECT_EQ(settings.kinds[c], model.channels[c].effectKind);
        const TEffectData& got = settings.effects[c];
        const TEffectData& held = model.effects[c];
        EXPECT_EQ(got.randomness, held.randomness);
        EXPECT_EQ(got.tickCounter, held.tickCounter);
        EXPECT_EQ(got.isOn, held.isOn);
        EXPECT_EQ(got.ticksHigh, held.ticksHigh);
        EXPECT_EQ(got.ticksLow, held.ticksLow);
        EXPECT_EQ(got.effectPower, held.effectPower);
        EXPECT_EQ(got.increment, held.increment);
        EXPECT_EQ(got.decrement, held.decrement);
        EXPECT_EQ(got.ticksPerIncrement, held.ticksPerIncrement);
        EXPECT_EQ(got.ticksPerDecrement, held.ticksPerDecrement);
    }
}

TEST_P(DeviceReaderTest, OverviewAsTheWindowsShowIt) {
    const TDeviceOverview overview = reader.Overview();
    for (int s = 0; s < SensorCount; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(overview.sensorNames[s].View(), model.sensors[s].name.View());
        // The overview carries the scaled temperature, whereas the sensor dialog's view carries
        // the raw one. For sensor 0 of the ordinary model that is 30.0 here and 20.5 there.
        EXPECT_EQ(overview.readings.sensorTemps[s], model.sensors[s].scaledTemp);
    }
    for (int c = 0; c < ChannelCount; ++c) {
        SCOPED_TRACE(c);
        const TChannelData& channel = model.channels[c];
        EXPECT_EQ(overview.channelNames[c].View(), channel.name.View());
        EXPECT_EQ(overview.readings.channelTemps[c], channel.relevantTemp);
        EXPECT_EQ(overview.readings.modes[c], channel.mode);
        EXPECT_EQ(overview.readings.shownPower[c], channel.shownPower);
        EXPECT_EQ(overview.outputLevels[c], channel.outputLevel);
        // Passed on as stored, without a check against the number of sensors: the edge model's 9
        // on channel 1 must arrive as 9.
        EXPECT_EQ(overview.sensorIndex[c], channel.sensorIndex);
        EXPECT_EQ(overview.rotating[c], channel.isRotating);
        EXPECT_EQ(overview.rpm[c], channel.rpm);
        EXPECT_EQ(overview.monitorRpm[c], !channel.isNotMonitoringRPM);
    }
    EXPECT_EQ(overview.linkState, model.linkState);
    EXPECT_EQ(overview.portPath, model.portPath);
    // This flag is not part of the overview but has a reader call of its own; it is checked here
    // because it needs no per-channel loop.
    EXPECT_EQ(reader.ModesRead(), model.modesRead);
}

// Unlike TakeReadings, reading the overview moves no power control.
TEST_P(DeviceReaderTest, ReadingLeavesTheModelAsItWas) {
    // The results are dropped on purpose, as only side effects matter here. All six reader calls
    // run before the second snapshot, so a change made by any of them to the compared fields would
    // show.
    reader.Sensors();
    reader.Fans();
    reader.GeneralSettings();
    reader.EffectSettings();
    reader.Overview();
    reader.ModesRead();
    const TDeviceModel after = state.Snapshot();
    for (int c = 0; c < ChannelCount; ++c) {
        EXPECT_EQ(after.channels[c].shownPower, model.channels[c].shownPower);
        EXPECT_EQ(after.channels[c].mode, model.channels[c].mode);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, DeviceReaderTest, ::testing::ValuesIn(ModelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// States the results as literals, so the rule does not rest on the same cast that the
// parameterized test uses. Being a plain TEST, it runs in the suite DeviceReaderTest, apart from
// Models/DeviceReaderTest, and does not use the fixture of that name.
TEST(DeviceReaderTest, SensorScaleFactorsAreCutTowardZero) {
    TDeviceState state;
    state.WithLock(Edges);
    // Taken by value, so the settings outlive the temporary reader and the view they come from.
    const TSensorSettings settings = TDeviceReader(state).Sensors().settings;
    EXPECT_EQ(settings.scaleFactors[0], 0);
    EXPECT_EQ(settings.scaleFactors[1], 254);
    EXPECT_EQ(settings.scaleFactors[2], 255);
    EXPECT_EQ(settings.scaleFactors[3], 0);
    EXPECT_EQ(settings.names[1], "Ä-sixteen-chars!");
}

// The control is its own reader: the front ends read through the door they change the device by.
TEST(DeviceReaderTest, TheControlReadsItsOwnModel) {
    TDeviceState state;
    TCommandQueue queue;
    TDeviceControl control{state, queue};
    // The model is filled after the control was built, so the control must read the live state and
    // not a copy from its construction. The 1203 expected below is 1200 + 3 for channel 3.
    state.WithLock(Ordinary);
    EXPECT_EQ(control.Overview().portPath, "/dev/ttyUSB0");
    EXPECT_EQ(control.Fans().rpm[3], 1203);
    EXPECT_TRUE(control.ModesRead());
}

// ---- The effects dialog's live edits ------------------------------------------------------------

struct TEffectEditCase {
    const char* name;
    // Gives back whether the control took the edit; compared with the flag below.
    std::function<bool(TDeviceControl&)> edit;
    // Decides two expectations: the edit's return value, and whether the control's count of manual
    // changes stands at 1 or 0 afterwards.
    bool accepted;
    std::function<void(TDeviceModel&)> expected; // applied to the model before the edit
};

void PrintTo(const TEffectEditCase& row, std::ostream* out) {
    *out << row.name;
}

// Clears only the running state; the effect's settings and randomness stay. The expected models
// use it because choosing kinds restarts the effects of all channels.
void StartAfresh(TEffectData& effect) {
    effect.tickCounter = 0;
    effect.isOn = false;
    effect.effectPower = 0;
}

// ChooseEffectKinds reports no refusal here, so the wrapper returns true to fit the table, and
// rows built with it must expect acceptance. The array is captured by copy because the edit runs
// long after this function has returned.
std::function<bool(TDeviceControl&)> ChooseKinds(std::array<int, ChannelCount> kinds) {
    return [=](TDeviceControl& control) {
        control.ChooseEffectKinds(kinds);
        return true;
    };
}

// The member pointer picks the field, so one helper serves every tick setting as well as the
// fields that must be refused, including a null pointer for no field at all.
std::function<bool(TDeviceControl&)> SetTicks(int32_t TEffectData::*setting,
                                              std::array<int, ChannelCount> values) {
    return [=](TDeviceControl& control) { return control.SetEffectSetting(setting, values); };
}

// The counterpart of SetTicks: writes the same field of the expected model directly, without going
// through the control. A row must name the same member in both, or it compares the wrong field.
std::function<void(TDeviceModel&)> TicksAre(int32_t TEffectData::*setting,
                                            std::array<int, ChannelCount> values) {
    return [=](TDeviceModel& m) {
        for (int c = 0; c < ChannelCount; ++c) {
            m.effects[c].*setting = values[c];
        }
    };
}

// For refused edits: the model must come out as it went in, so a partly applied edit fails the
// comparison.
void Unchanged(TDeviceModel&) {}

// None of these equals what the ordinary model holds in a tick setting of the same channel, so a
// channel left out shows. Zero and INT_MAX must be stored as given, without clamping.
constexpr std::array<int, ChannelCount> TickValues = {1, 100, 0, INT_MAX};

const TEffectEditCase EffectEditCases[] = {
    {"KindsOfEveryChannel", ChooseKinds({ekBlink, ekUpDown, ekFlicker, ekBlink}), true,
     [](TDeviceModel& m) {
         const int16_t kinds[] = {ekBlink, ekUpDown, ekFlicker, ekBlink};
         for (int c = 0; c < ChannelCount; ++c) {
             m.channels[c].effectKind = kinds[c];
             StartAfresh(m.effects[c]);
         }
     }},
    // -1: the model's kind is none of the dialog's items; the channel keeps it, yet starts afresh.
    {"KindBelowZeroKeepsTheChannelsKind", ChooseKinds({-1, ekUpDown, -1, -1}), true,
     [](TDeviceModel& m) {
         // Only channel 1 gets a new kind. Channels 0, 2 and 3 keep the 0, 2 and 0 that the
         // ordinary model gave them, while the loop below still resets all four.
         m.channels[1].effectKind = ekUpDown;
         for (TEffectData& effect : m.effects) {
             StartAfresh(effect);
         }
     }},
    {"RandomnessOfOneChannel", [](TDeviceControl& c) { return c.SetEffectRandomness(3, 50); }, true,
     [](TDeviceModel& m) { m.effects[3].randomness = 50; }},
    {"RandomnessOfChannelOne", [](TDeviceControl& c) { return c.SetEffectRandomness(0, 0); }, true,
     [](TDeviceModel& m) { m.effects[0].randomness = 0; }},
    {"RandomnessBelowTheChannels", [](TDeviceControl& c) { return c.SetEffectRandomness(-1, 10); }, false,
     Unchanged},
    {"RandomnessAboveTheChannels", [](TDeviceControl& c) { return c.SetEffectRandomness(4, 10); }, false,
     Unchanged},
    {"TicksHigh", SetTicks(&TEffectData::ticksHigh, TickValues), true,
     TicksAre(&TEffectData::ticksHigh, TickValues)},
    {"TicksLow", SetTicks(&TEffectData::ticksLow, TickValues), true,
     TicksAre(&TEffectData::ticksLow, TickValues)},
    {"Increment", SetTicks(&TEffectData::increment, TickValues), true,
     TicksAre(&TEffectData::increment, TickValues)},
    {"Decrement", SetTicks(&TEffectData::decrement, TickValues), true,
     TicksAre(&TEffectData::decrement, TickValues)},
    {"TicksPerIncrement", SetTicks(&TEffectData::ticksPerIncrement, TickValues), true,
     TicksAre(&TEffectData::ticksPerIncrement, TickValues)},
    {"TicksPerDecrement", SetTicks(&TEffectData::ticksPerDecrement, TickValues), true,
     TicksAre(&TEffectData::ticksPerDecrement, TickValues)},
    // The running state and the randomness are not tick settings.
    {"TickCounterIsRefused", SetTicks(&TEffectData::tickCounter, TickValues), false, Unchanged},
    {"EffectPowerIsRefused", SetTicks(&TEffectData::effectPower, TickValues), false, Unchanged},
    {"RandomnessIsRefusedAsATickSetting", SetTicks(&TEffectData::randomness, TickValues), false, Unchanged},
    {"NoFieldIsRefused", SetTicks(nullptr, TickValues), false, Unchanged},
};

// GoogleTest builds a new fixture for each case, so the queue starts empty and the count of manual
// changes belongs to this one edit. State and queue are declared first because the control is
// constructed from them.
class EffectEditTest : public ::testing::TestWithParam<TEffectEditCase> {
protected:
    TDeviceState state;
    TCommandQueue queue;
    TDeviceControl control{state, queue};
};

// Every field of the model compared, so that an edit that touches one field too many shows.
void ExpectSameModel(const TDeviceModel& got, const TDeviceModel& expected) {
    // The fields are listed by hand so that a failure names the one that differs, with the trace
    // giving the channel. A field added to TEffectData must be added here as well, or an edit that
    // touches it goes unnoticed.
    for (int c = 0; c < ChannelCount; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(got.channels[c].effectKind, expected.channels[c].effectKind);
        EXPECT_EQ(got.channels[c].mode, expected.channels[c].mode);
        EXPECT_EQ(got.channels[c].shownPower, expected.channels[c].shownPower);
        const TEffectData& g = got.effects[c];
        const TEffectData& e = expected.effects[c];
        EXPECT_EQ(g.randomness, e.randomness);
        EXPECT_EQ(g.tickCounter, e.tickCounter);
        EXPECT_EQ(g.isOn, e.isOn);
        EXPECT_EQ(g.ticksHigh, e.ticksHigh);
        EXPECT_EQ(g.ticksLow, e.ticksLow);
        EXPECT_EQ(g.effectPower, e.effectPower);
        EXPECT_EQ(g.increment, e.increment);
        EXPECT_EQ(g.decrement, e.decrement);
        EXPECT_EQ(g.ticksPerIncrement, e.ticksPerIncrement);
        EXPECT_EQ(g.ticksPerDecrement, e.ticksPerDecrement);
    }
}

TEST_P(EffectEditTest, ChangesExactlyItsFieldsAndQueuesNothing) {
    state.WithLock(Ordinary);
    // The expectation is a copy taken before the edit, to which the row's own change is then
    // applied. Taken after the edit, it would contain the very mistakes the test looks for.
    TDeviceModel expected = state.Snapshot();
    GetParam().expected(expected);

    EXPECT_EQ(GetParam().edit(control), GetParam().accepted);
    ExpectSameModel(state.Snapshot(), expected);
    EXPECT_EQ(queue.Count(), 0); // the effects engine sends the powers itself
    // A timed profile must not return over an edit the user made.
    EXPECT_EQ(control.ManualChanges(), GetParam().accepted ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Edits, EffectEditTest, ::testing::ValuesIn(EffectEditCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The settings file's store and the port ------------------------------------------------------

TEST(StoreFileSettingsTest, StoresTheFilesFieldsAndKeepsTheRunningEffects) {
    TDeviceState state;
    state.WithLock(Ordinary);
    // Needed to check what the file must not change; after the store the earlier running state
    // could no longer be told.
    const TDeviceModel before = state.Snapshot();

    TFileSettings file;
    for (int c = 0; c < ChannelCount; ++c) {
        // Gives INT16_MIN, 1, 0 and 2 for the four channels. The first shows that a kind is stored
        // as the file has it, even if it is no known effect.
        file.effectSettings.kinds[c] = static_cast<int16_t>(c == 0 ? INT16_MIN : 2 - c % 3);
        TEffectData& effect = file.effectSettings.effects[c];
        effect.randomness = 60 + c;
        effect.ticksHigh = 70 + c;
        effect.ticksLow = 71 + c;
        effect.increment = 72 + c;
        effect.decrement = 73 + c;
        effect.ticksPerIncrement = 74 + c;
        effect.ticksPerDecrement = c == 3 ? INT32_MIN : 75 + c;
        effect.tickCounter = 999; // not the file's: the model keeps its own
        // The opposite of what the model holds, so copying the whole effect from the file instead
        // of its settings alone would fail on every channel.
        effect.isOn = !before.effects[c].isOn;
        effect.effectPower = 999;
        file.channelNames[c].Set("Lamp " + std::to_string(c + 1));
        // -5 must be stored unchanged as well: the store does not check the saved mode.
        file.savedModes[c] = c == 1 ? cmEffect : -5;
    }
    for (int s = 0; s < SensorCount; ++s) {
        // The empty name must replace "Sensor 1"; an empty entry does not mean that the old name
        // is kept.
        file.sensorNames[s].Set(s == 0 ? "" : "Probe " + std::to_string(s));
    }
    // The ordinary model has true here, so the later check proves that the file's value was
    // written.
    file.loadHidden = false;
    StoreFileSettings(state, file);

    const TDeviceModel after = state.Snapshot();
    for (int c = 0; c < ChannelCount; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(after.channels[c].effectKind, file.effectSettings.kinds[c]);
        EXPECT_EQ(after.channels[c].name.View(), file.channelNames[c].View());
        EXPECT_EQ(after.savedMode[c], file.savedModes[c]);
        const TEffectData& effect = after.effects[c];
        const TEffectData& stored = file.effectSettings.effects[c];
        EXPECT_EQ(effect.randomness, stored.randomness);
        EXPECT_EQ(effect.ticksHigh, stored.ticksHigh);
        EXPECT_EQ(effect.ticksLow, stored.ticksLow);
        EXPECT_EQ(effect.increment, stored.increment);
        EXPECT_EQ(effect.decrement, stored.decrement);
        EXPECT_EQ(effect.ticksPerIncrement, stored.ticksPerIncrement);
        EXPECT_EQ(effect.ticksPerDecrement, stored.ticksPerDecrement);
        EXPECT_EQ(effect.tickCounter, before.effects[c].tickCounter);
        EXPECT_EQ(effect.isOn, before.effects[c].isOn);
        EXPECT_EQ(effect.effectPower, before.effects[c].effectPower);
        EXPECT_EQ(after.channels[c].mode, before.channels[c].mode); // the device's, not the file's
    }
    for (int s = 0; s < SensorCount; ++s) {
        EXPECT_EQ(after.sensors[s].name.View(), file.sensorNames[s].View());
        // The file's settings bring sensor names but leave the scale factors alone, so these must
        // survive the store.
        EXPECT_EQ(after.sensors[s].scaleFactor, before.sensors[s].scaleFactor);
    }
    EXPECT_FALSE(after.loadHidden);
    EXPECT_EQ(after.pwmFrequency, before.pwmFrequency);
}

TEST(SetPortPathTest, StoresThePathAndQueuesNothing) {
    TDeviceState state;
    TCommandQueue queue;
    TDeviceControl control{state, queue};
    // The empty path comes second so that it has to replace a non-empty one, and the third shows
    // that a path can be set again after it.
    for (const char* path : {"/dev/ttyUSB0", "", "/dev/serial/by-id/usb-Velmor_Kovarin-if00-port0"}) {
        control.SetPortPath(path);
        EXPECT_EQ(control.Overview().portPath, path);
    }
    EXPECT_EQ(queue.Count(), 0);
    // Unlike an accepted effect edit, which counts as 1, choosing a port is no manual change.
    EXPECT_EQ(control.ManualChanges(), 0u);
}

} // namespace
} // namespace kovarin
