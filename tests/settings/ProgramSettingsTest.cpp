// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ProgramSettings.h"

#include "FileBytes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>

#include <cerrno>
#include <future>

namespace kovarin {
namespace {

using test::ReadBytes;
using test::TTempDir;
using test::WriteBytes;

using namespace std::string_literals;

// ---- LoadSettings ----

class ProgramSettingsTest : public ::testing::Test {
protected:
    // Members are built in declaration order: path needs dir and ini needs path, so the three must
    // stay in this order. GoogleTest builds a new fixture for each test, so each one starts with
    // its own directory and a fresh state.
    TTempDir dir;
    std::string path = dir.Path("kovarin-controller.INI");
    // The tests write the file after this object is built, some of them several times, and the
    // next load still sees the new bytes. Building it does not create the file either.
    TIniFile ini{path};
    TDeviceState state;

    // Fills the model with values that no load leaves in place.
    void Scribble() {
        // The lock is held until Scribble returns, so the whole model changes in one step and the
        // lock is free again before the caller loads.
        TDeviceState::TLocked model(state);
        for (int n = 0; n < ChannelCount; ++n) {
            model->channels[n].name.Set("old");
            model->channels[n].effectKind = 99;
            // The order is randomness, tickCounter, isOn, ticksHigh, ticksLow, effectPower,
            // increment, decrement, ticksPerIncrement, ticksPerDecrement. The -1 values lie
            // outside what a load accepts, so one that survives shows. The 7, true and 33 are
            // running state, which a load must not touch.
            model->effects[n] = TEffectData{-1, 7, true, -1, -1, 33, -1, -1, -1, -1};
            model->savedMode[n] = -1;
        }
        for (auto& sensor : model->sensors)
            sensor.name.Set("old");
        model->loadHidden = true;
    }

    // Checks the fields that the settings file feeds and leaves out tickCounter, isOn and
    // effectPower, because a load does not reset those. After Scribble a pass means that the load
    // wrote each default itself, not that a fresh state happened to hold it.
    void ExpectDefaults() {
        // Works on a copy, so the lock is not held while the expectations run.
        const TDeviceModel model = state.Snapshot();
        for (int n = 0; n < ChannelCount; ++n) {
            SCOPED_TRACE("channel index " + std::to_string(n));
            EXPECT_EQ(model.channels[n].name.View(), "Channel " + std::to_string(n + 1));
            EXPECT_EQ(model.channels[n].effectKind, ekFlicker);
            const TEffectData& e = model.effects[n];
            EXPECT_EQ(e.randomness, 20);
            EXPECT_EQ(e.ticksHigh, 5);
            EXPECT_EQ(e.ticksLow, 5);
            EXPECT_EQ(e.increment, 5);
            EXPECT_EQ(e.decrement, 5);
            EXPECT_EQ(e.ticksPerIncrement, 5);
            EXPECT_EQ(e.ticksPerDecrement, 5);
            // 1 is cmManual, the mode a channel gets when the file names none.
            EXPECT_EQ(model.savedMode[n], 1);
        }
        for (int n = 0; n < SensorCount; ++n) {
            EXPECT_EQ(model.sensors[n].name.View(), "Sensor " + std::to_string(n + 1));
        }
        EXPECT_FALSE(model.loadHidden);
    }
};

TEST_F(ProgramSettingsTest, NoFileGivesTheDefaults) {
    // Without this the test could pass on the values a new TDeviceState starts with, even if the
    // load did nothing for a missing file.
    Scribble();
    LoadSettings(state, ini);
    ExpectDefaults();
    const TDeviceModel model = state.Snapshot();
    // Spelled out as literals, so that the numbering from one is pinned apart from the arithmetic
    // in ExpectDefaults: index 0 is "Channel 1" and index 7 is "Sensor 8".
    EXPECT_EQ(model.channels[0].name.View(), "Channel 1");
    EXPECT_EQ(model.channels[3].name.View(), "Channel 4");
    EXPECT_EQ(model.sensors[0].name.View(), "Sensor 1");
    EXPECT_EQ(model.sensors[7].name.View(), "Sensor 8");
    EXPECT_TRUE(dir.Names().empty()) << "a load never creates the file";
}

TEST_F(ProgramSettingsTest, LoadLeavesTheRunningEffectStateAlone) {
    Scribble();
    LoadSettings(state, ini);
    const TDeviceModel model = state.Snapshot();
    // These three are the values Scribble put in. A load may happen while effects run, and it
    // replaces their settings without restarting their counters.
    EXPECT_EQ(model.effects[2].tickCounter, 7);
    EXPECT_TRUE(model.effects[2].isOn);
    EXPECT_EQ(model.effects[2].effectPower, 33);
}

TEST_F(ProgramSettingsTest, AFullFileIsReadIntoTheModel) {
    // Uses CR LF line ends. A carriage return left on a value would show in the names compared
    // below.
    std::string text = "[Channels]\r\n";
    for (int n = 0; n < 4; ++n)
        text += "Fan description " + std::to_string(n) + "=Fan " + char('A' + n) + "\r\n";
    for (int n = 0; n < 4; ++n)
        text += "Mode for channel " + std::to_string(n) + "=" + std::to_string(n % 3) + "\r\n";
    text += "[Sensors]\r\n";
    for (int n = 0; n < 8; ++n)
        text += "Sensor description " + std::to_string(n) + "=Probe " + std::to_string(10 + n) + "\r\n";
    text += "[General]\r\nLoad hidden=1\r\n";
    for (int n = 0; n < 4; ++n) {
        // Each channel gets its own block of ten, so a swapped key or channel shows. Channel index
        // 2 has b = 30 and so randomness 31 up to ticksPerDecrement 37. The largest randomness is
        // 41 and the largest tick count 47, inside the limits of 50 and 100, so nothing is
        // clamped.
        const int b = 10 * (n + 1);
        text += "[Effects on channel " + std::to_string(n) + "]\r\n";
        text += "effect type=" + std::to_string(n % 3) + "\r\n";
        text += "randomness=" + std::to_string(b + 1) + "\r\n";
        text += "ticksHigh=" + std::to_string(b + 2) + "\r\n";
        text += "ticksLow=" + std::to_string(b + 3) + "\r\n";
        text += "increment=" + std::to_string(b + 4) + "\r\n";
        text += "decrement=" + std::to_string(b + 5) + "\r\n";
        text += "ticksPerIncrement=" + std::to_string(b + 6) + "\r\n";
        text += "ticksPerDecrement=" + std::to_string(b + 7) + "\r\n";
    }
    WriteBytes(path, text);
    Scribble();
    LoadSettings(state, ini);

    const TDeviceModel model = state.Snapshot();
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE("channel index " + std::to_string(n));
        const int b = 10 * (n + 1);
        // The s suffix is needed: adding a char to a plain literal would move the pointer instead
        // of appending the letter.
        EXPECT_EQ(model.channels[n].name.View(), "Fan "s + char('A' + n));
        EXPECT_EQ(model.savedMode[n], n % 3);
        EXPECT_EQ(model.channels[n].effectKind, n % 3);
        const TEffectData& e = model.effects[n];
        EXPECT_EQ(e.randomness, b + 1);
        EXPECT_EQ(e.ticksHigh, b + 2);
        EXPECT_EQ(e.ticksLow, b + 3);
        EXPECT_EQ(e.increment, b + 4);
        EXPECT_EQ(e.decrement, b + 5);
        EXPECT_EQ(e.ticksPerIncrement, b + 6);
        EXPECT_EQ(e.ticksPerDecrement, b + 7);
    }
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(model.sensors[n].name.View(), "Probe " + std::to_string(10 + n));
    EXPECT_TRUE(model.loadHidden);
}

TEST_F(ProgramSettingsTest, DescriptionsAreCutTo16Characters) {
    // 17 letters lose the Q, exactly 16 stay whole, and the 20 digits of the sensor name end after
    // the second 6. The two channels therefore read the same.
    WriteBytes(path, "[Channels]\nFan description 0=ABCDEFGHIJKLMNOPQ\nFan description 1=ABCDEFGHIJKLMNOP\n"
                     "[Sensors]\nSensor description 7=12345678901234567890\n");
    LoadSettings(state, ini);
    const TDeviceModel model = state.Snapshot();
    EXPECT_EQ(model.channels[0].name.View(), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(model.channels[1].name.View(), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(model.sensors[7].name.View(), "1234567890123456");
}

TEST_F(ProgramSettingsTest, KeysCountFromZeroAndDefaultsFromOne) {
    // The keys numbered 4 and 8 are one past the last channel and sensor. They must be ignored,
    // neither stored nor taken for the last entry under numbering from one.
    WriteBytes(path, "[Channels]\nFan description 0=First\nFan description 4=Nobody\nMode for channel 0=2\n"
                     "[Sensors]\nSensor description 0=Zero\nSensor description 8=Nobody\n");
    LoadSettings(state, ini);
    const TDeviceModel model = state.Snapshot();
    EXPECT_EQ(model.channels[0].name.View(), "First");
    EXPECT_EQ(model.channels[1].name.View(), "Channel 2");
    EXPECT_EQ(model.channels[3].name.View(), "Channel 4");
    EXPECT_EQ(model.savedMode[0], 2);
    EXPECT_EQ(model.savedMode[1], 1);
    EXPECT_EQ(model.sensors[0].name.View(), "Zero");
    EXPECT_EQ(model.sensors[1].name.View(), "Sensor 2");
    EXPECT_EQ(model.sensors[7].name.View(), "Sensor 8");
}

TEST_F(ProgramSettingsTest, TheDocumentsValueExamples) {
    // Both 0x1E and $1e are hexadecimal for 30. Text that is no number, such as abc, gives the
    // key's default of 5, and any nonzero number turns Load hidden on, so 2 counts as true.
    WriteBytes(path, "[Effects on channel 1]\nrandomness=0x1E\nticksHigh=abc\n"
                     "[Effects on channel 2]\nrandomness=$1e\n[General]\nLoad hidden=2\n"
                     "[Channels]\nMode for channel 2=2\n");
    LoadSettings(state, ini);
    const TDeviceModel model = state.Snapshot();
    EXPECT_EQ(model.effects[1].randomness, 30);
    EXPECT_EQ(model.effects[1].ticksHigh, 5);
    EXPECT_EQ(model.effects[2].randomness, 30);
    EXPECT_TRUE(model.loadHidden);
    EXPECT_EQ(model.savedMode[2], 2);
}

// The effect keys are read with the ranges of the Effects dialog's controls: a randomness or a tick
// count outside its range at the nearer end, as the dialog shows it; an effect type outside 0..2,
// which no item shows, as the default Flicker. A value beyond 16 bits never wraps into one of the
// kinds (65537 used to become 1, Blink).
TEST_F(ProgramSettingsTest, EffectKeysReadWithinTheEffectsDialogsRanges) {
    // Two rules meet here. A number out of range moves to the nearer end for randomness (0..50)
    // and the tick counts (1..100), but falls back to Flicker for the effect type. Text that is no
    // number gives the default, so randomness=abc is 20 and not 0. Like 65537, -65535 has 1 in its
    // low 16 bits, so it catches a cut to 16 bits from the negative side.
    const struct {
        const char* key;
        const char* text;
        int expected;
    } table[] = {
        {"effect type", "0", ekFlicker},
        {"effect type", "2", ekUpDown},
        {"effect type", "3", ekFlicker},
        {"effect type", "7", ekFlicker},
        {"effect type", "-1", ekFlicker},
        {"effect type", "65537", ekFlicker},
        {"effect type", "0x10001", ekFlicker},
        {"effect type", "2147483647", ekFlicker},
        {"effect type", "-65535", ekFlicker},
        {"randomness", "0", 0},
        {"randomness", "50", 50},
        {"randomness", "51", 50},
        {"randomness", "-1", 0},
        {"randomness", "0x1E", 30},
        {"randomness", "abc", 20},
        {"ticksHigh", "0", 1},
        {"ticksHigh", "1", 1},
        {"ticksHigh", "100", 100},
        {"ticksHigh", "101", 100},
        {"ticksHigh", "-5", 1},
        {"ticksLow", "0", 1},
        {"increment", "1000", 100},
        {"decrement", "0", 1},
        {"ticksPerIncrement", "65537", 100},
        {"ticksPerDecrement", "-2147483648", 1},
    };
    for (const auto& c : table) {
        // The file is replaced for each row, so it holds a single key. The load puts the other
        // keys back to their defaults, and no row depends on the one before.
        WriteBytes(path, "[Effects on channel 1]\n"s + c.key + "=" + c.text + "\n");
        LoadSettings(state, ini);
        const TDeviceModel model = state.Snapshot();
        const TEffectData& e = model.effects[1];
        // Maps the key's text to the field it must land in, which lets one table cover all eight
        // keys. A misspelt key in the table makes at() throw instead of passing unnoticed.
        const std::map<std::string, int> read = {
            {"effect type", model.channels[1].effectKind},
            {"randomness", e.randomness},
            {"ticksHigh", e.ticksHigh},
            {"ticksLow", e.ticksLow},
            {"increment", e.increment},
            {"decrement", e.decrement},
            {"ticksPerIncrement", e.ticksPerIncrement},
            {"ticksPerDecrement", e.ticksPerDecrement},
        };
        EXPECT_EQ(read.at(c.key), c.expected) << c.key << "=" << c.text;
        // What a load yields must also pass the check for effect settings, where an empty string
        // means there is no complaint.
        EXPECT_EQ(EffectKeysFault(TDeviceReader(state).EffectSettings(), path), "") << c.key << "=" << c.text;
    }
}

// An effect type out of range plays the default Flicker; it never becomes Blink by its low bits.
TEST_F(ProgramSettingsTest, AnEffectTypeOutOfRangePlaysFlickerNeverBlink) {
    WriteBytes(path, "[Effects on channel 0]\neffect type=65537\nticksHigh=1\nticksLow=1\nrandomness=50\n"
                     "[Effects on channel 1]\neffect type=7\nticksHigh=1\nticksLow=1\nrandomness=50\n"
                     "[Effects on channel 2]\neffect type=1\nticksHigh=1\nticksLow=1\n");
    LoadSettings(state, ini);
    // The temporary TLocked lives until the end of its statement, so the lock is taken and
    // released once per channel and is free again before Snapshot.
    for (int n = 0; n < 3; ++n)
        TDeviceState::TLocked(state)->channels[n].mode = cmEffect;
    const TDeviceModel model = state.Snapshot();
    EXPECT_EQ(model.channels[0].effectKind, ekFlicker);
    EXPECT_EQ(model.channels[1].effectKind, ekFlicker);
    EXPECT_EQ(model.channels[2].effectKind, ekBlink);
}

TEST_F(ProgramSettingsTest, GarbageGivesTheDefaults) {
    // The s suffix keeps the length of the literal. Without it the string would end at the leading
    // zero byte and the file would be empty. The section headers here are damaged by stray bytes,
    // a missing bracket or trailing text.
    std::string junk = "\x00\xFF\xFE[Channels\n=\n[]\n[Effects on channel 0]x\n"s;
    // 1 << 19 is 524288 bytes, half of the 1 MiB limit. The line is very long, yet the file is
    // still read and parsed rather than refused for its size.
    junk += std::string(1 << 19, 'z') + "\n";
    junk += "\x01\x02=\x03\n[Sensors\nSensor description 0\n"s;
    WriteBytes(path, junk);
    Scribble();
    LoadSettings(state, ini);
    ExpectDefaults();
}

TEST_F(ProgramSettingsTest, GarbageValuesGiveTheDefaultsAndGoodOnesStillCount) {
    // The long line has no equals sign and must not end the section, whose keys follow it. A zero
    // byte after the 9 makes the value no number, so ticksLow is 5 and not 9; 1e9 is no integer
    // either, so the mode falls back to 1.
    WriteBytes(path, "[Effects on channel 0]\r\n"s + std::string(1 << 19, 'q') +
                         "\r\n"
                         "randomness=\x00\x01\r\nticksLow=9\x00\r\n"s
                         "[Channels]\nMode for channel 1=1e9\nFan description 2=\x00name\n"s);
    LoadSettings(state, ini);
    const TDeviceModel model = state.Snapshot();
    EXPECT_EQ(model.effects[0].randomness, 20);
    EXPECT_EQ(model.effects[0].ticksLow, 5);
    EXPECT_EQ(model.savedMode[1], 1);
    // Names may hold a zero byte: the result is five bytes long. A comparison through a C string
    // would see an empty name.
    EXPECT_EQ(model.channels[2].name.View(), "\x00name"s);
}

// ---- Writers ----

TEST_F(ProgramSettingsTest, SaveEffectsWritesFourSectionsOfEightKeysInOrder) {
    for (int n = 0; n < 4; ++n) {
        TDeviceState::TLocked model(state);
        model->channels[n].effectKind = static_cast<int16_t>(n % 3);
        // The two 99s and the true are running state and must not reach the file. The others
        // differ within a channel, so a swapped key shows: channel index 2 writes randomness 12,
        // ticksHigh 3 and ticksPerDecrement 8.
        model->effects[n] = TEffectData{10 + n, 99, true, 1 + n, 2 + n, 99, 3 + n, 4 + n, 5 + n, 6 + n};
    }
    SaveEffects(state, ini);
    // The whole file is compared, which also fixes its layout: a new file gets plain LF line ends
    // and no blank lines between sections.
    std::string expected;
    for (int n = 0; n < 4; ++n) {
        const auto v = [&](int x) { return std::to_string(x); };
        expected += "[Effects on channel " + v(n) + "]\n";
        expected += "effect type=" + v(n % 3) + "\n";
        expected += "randomness=" + v(10 + n) + "\n";
        expected += "ticksHigh=" + v(1 + n) + "\n";
        expected += "ticksLow=" + v(2 + n) + "\n";
        expected += "increment=" + v(3 + n) + "\n";
        expected += "decrement=" + v(4 + n) + "\n";
        expected += "ticksPerIncrement=" + v(5 + n) + "\n";
        expected += "ticksPerDecrement=" + v(6 + n) + "\n";
    }
    EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(ProgramSettingsTest, SaveChannelModesWritesEachChannelsCurrentMode) {
    {
        // The block ends the lock's life before the save, which locks the model itself to copy it.
        TDeviceState::TLocked model(state);
        model->channels[0].mode = cmAuto;
        model->channels[1].mode = cmManual;
        model->channels[2].mode = cmEffect;
        // 7 is no known mode. It is written as it stands, since the writer does not check the
        // range.
        model->channels[3].mode = 7;
        // savedMode is what a load fills in. Setting it to 2 throughout shows that the writer
        // takes the current mode instead, as otherwise the file would hold four 2s.
        model->savedMode = {2, 2, 2, 2};
    }
    SaveChannelModes(state, ini);
    EXPECT_EQ(ReadBytes(path), "[Channels]\nMode for channel 0=0\nMode for channel 1=1\n"
                               "Mode for channel 2=2\nMode for channel 3=7\n");
}

TEST_F(ProgramSettingsTest, SaveChannelModesWritesAllFourEvenWhenNothingChanged) {
    // A new state's modes are 0, so this file already holds exactly what the save will write.
    const std::string text = "[Channels]\r\nMode for channel 0=0\r\nMode for channel 1=0\r\n"
                             "Mode for channel 2=0\r\nMode for channel 3=0\r\n";
    WriteBytes(path, text);
    int writes = 0;
    // The hook is called at the steps of a write. Returning 0 lets the step go on, while an errno
    // value makes it fail. Counting Rename steps counts how often the file is replaced, as the
    // comparison adds 1 or 0.
    ini.SetWriteFault([&](TWriteStep step) {
        writes += step == TWriteStep::Rename;
        return 0;
    });
    SaveChannelModes(state, ini);
    EXPECT_EQ(writes, 1);
    // The line ends stay CR LF, because a save keeps those of the file it finds.
    EXPECT_EQ(ReadBytes(path), text);
}

TEST_F(ProgramSettingsTest, SaveDescriptionsAndLoadHidden) {
    {
        TDeviceState::TLocked model(state);
        for (int n = 0; n < 4; ++n)
            model->channels[n].name.Set("Fan " + std::to_string(n + 1));
        for (int n = 0; n < 8; ++n)
            model->sensors[n].name.Set("S" + std::to_string(n));
    }
    // New sections are appended in the order of these calls, so changing the order changes the
    // text expected below.
    SaveFanDescriptions(state, ini);
    SaveSensorDescriptions(state, ini);
    SaveLoadHidden(true, ini);
    EXPECT_EQ(ReadBytes(path), "[Channels]\nFan description 0=Fan 1\nFan description 1=Fan 2\n"
                               "Fan description 2=Fan 3\nFan description 3=Fan 4\n"
                               "[Sensors]\nSensor description 0=S0\nSensor description 1=S1\n"
                               "Sensor description 2=S2\nSensor description 3=S3\n"
                               "Sensor description 4=S4\nSensor description 5=S5\n"
                               "Sensor description 6=S6\nSensor description 7=S7\n"
                               "[General]\nLoad hidden=1\n");
    SaveLoadHidden(false, ini);
    // The fallback is true, so a false answer can only come from the file.
    EXPECT_FALSE(ini.ReadBool("General", "Load hidden", true));
}

// [Desktop] Notifications: on unless the file says 0; saving it leaves every other section as it was.
TEST_F(ProgramSettingsTest, DesktopNotificationsRoundTrip) {
    EXPECT_TRUE(ReadDesktopNotifications(ini)) << "on by default";
    SaveLoadHidden(true, ini);
    // Taken after the first save, so the comparisons below show that the new section goes to the
    // end and that the second save replaces its value in place.
    const std::string before = ReadBytes(path);
    SaveDesktopNotifications(false, ini);
    EXPECT_EQ(ReadBytes(path), before + "[Desktop]\nNotifications=0\n");
    EXPECT_FALSE(ReadDesktopNotifications(ini));
    SaveDesktopNotifications(true, ini);
    EXPECT_EQ(ReadBytes(path), before + "[Desktop]\nNotifications=1\n");
    // A second object on the same path shows that the value comes from the disk and not from
    // anything ini might remember.
    EXPECT_TRUE(ReadDesktopNotifications(TIniFile(path)));
}

TEST_F(ProgramSettingsTest, SavedValuesLoadBack) {
    {
        TDeviceState::TLocked model(state);
        for (int n = 0; n < 4; ++n) {
            model->channels[n].name.Set("Lamp " + std::to_string(n));
            // Gives the modes 2, 1, 0, 2, while the effect types below run 0, 1, 2, 0.
            model->channels[n].mode = static_cast<int16_t>(2 - n % 3);
            model->channels[n].effectKind = static_cast<int16_t>(n % 3);
            // All values lie inside the ranges a load accepts, the largest being 63, so they
            // return unclamped. The running state is left at zero because it is not saved.
            model->effects[n] = TEffectData{n, 0, false, 10 + n, 20 + n, 0, 30 + n, 40 + n, 50 + n, 60 + n};
        }
        for (int n = 0; n < 8; ++n)
            model->sensors[n].name.Set("Sensor no. " + std::to_string(n));
    }
    SaveEffects(state, ini);
    SaveFanDescriptions(state, ini);
    SaveSensorDescriptions(state, ini);
    SaveChannelModes(state, ini);
    SaveLoadHidden(true, ini);

    // Loading into a separate state keeps the saved values from hiding a key that was not read.
    TDeviceState loaded;
    LoadSettings(loaded, ini);
    const TDeviceModel saved = state.Snapshot();
    const TDeviceModel back = loaded.Snapshot();
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(back.channels[n].name.View(), saved.channels[n].name.View());
        // The pair is deliberately uneven: a save writes the current mode, and a load puts it into
        // savedMode.
        EXPECT_EQ(back.savedMode[n], saved.channels[n].mode);
        EXPECT_EQ(back.channels[n].effectKind, saved.channels[n].effectKind);
        EXPECT_EQ(back.effects[n].randomness, saved.effects[n].randomness);
        EXPECT_EQ(back.effects[n].ticksPerDecrement, saved.effects[n].ticksPerDecrement);
    }
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(back.sensors[n].name.View(), saved.sensors[n].name.View());
    EXPECT_TRUE(back.loadHidden);
}

// Every save of several keys is one replacement of the file: all of its keys or none.
struct TSave {
    const char* name;
    // A plain function pointer is enough, since the writers share this signature. SaveLoadHidden
    // takes a bool instead of the state, so the table wraps it in a lambda, which must capture
    // nothing to convert.
    void (*save)(const TDeviceState&, TIniFile&);
    int linesAfter; // of the file below once saved: its 2 lines, the keys added and their headers
};

// The sums count lines. SaveEffects adds 4 headers and 4 times 8 keys to the 2 lines there, which
// makes 38. SaveChannelModes finds its section present and adds only its 4 keys.
const TSave Saves[] = {
    {"SaveChannelModes", SaveChannelModes, 2 + 4},
    {"SaveSensorDescriptions", SaveSensorDescriptions, 2 + 1 + 8},
    {"SaveFanDescriptions", SaveFanDescriptions, 2 + 3}, // description 0 is replaced in place
    {"SaveEffects", SaveEffects, 2 + 4 + 32},
    {"SaveLoadHidden", [](const TDeviceState&, TIniFile& file) { SaveLoadHidden(true, file); }, 2 + 1 + 1},
};

TEST_F(ProgramSettingsTest, EverySaveIsOneReplacementOfAllItsKeys) {
    const std::string old = "[Channels]\nFan description 0=old\n";
    for (int n = 0; n < 8; ++n)
        TDeviceState::TLocked(state)->sensors[n].name.Set("new");
    for (const TSave& save : Saves) {
        SCOPED_TRACE(save.name);
        // Each row starts from the same two lines, because the save at the end of the previous row
        // changed the file.
        WriteBytes(path, old);
        // Fails at the rename, the step that would put the new contents in place. ENOSPC stands
        // for a full disk.
        ini.SetWriteFault([](TWriteStep step) { return step == TWriteStep::Rename ? ENOSPC : 0; });
        try {
            save.save(state, ini);
            // Reached only if the save returned without throwing, which would hide the failure
            // from the caller.
            ADD_FAILURE() << "the save was not refused";
        } catch (const TSettingsWriteError& error) {
            EXPECT_STREQ(error.what(), ("Unable to write to " + path).c_str());
        }
        EXPECT_EQ(ReadBytes(path), old);
        // The settings file is alone in the directory, so the failed save also removed its
        // temporary file.
        EXPECT_EQ(dir.Names(), std::set<std::string>{"kovarin-controller.INI"});

        int replacements = 0;
        // Replaces the failing hook, so the same save can now succeed on the same object.
        ini.SetWriteFault([&](TWriteStep step) {
            replacements += step == TWriteStep::Rename;
            return 0;
        });
        save.save(state, ini);
        EXPECT_EQ(replacements, 1);
        const std::string saved = ReadBytes(path);
        // Together with the single replacement this shows that all keys arrived at once. One
        // rename per key would give the same line count but more replacements.
        EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), save.linesAfter) << saved;
    }
}

// Each writer copies the model under the lock and writes without it.
TEST_F(ProgramSettingsTest, WritersDoNotHoldTheModelsLockWhileWriting) {
    bool everFree = true;
    ini.SetWriteFault([&](TWriteStep) {
        // The question is asked from another thread, so it is answered as any other user of the
        // model would find it. The call to get() waits for the answer, which therefore belongs to
        // this step of the write.
        const bool free = std::async(std::launch::async, [&] { return state.LockIsFree(); }).get();
        // One step that finds the lock taken keeps this false for the rest of the test.
        everFree = everFree && free;
        return 0;
    });
    SaveEffects(state, ini);
    SaveFanDescriptions(state, ini);
    SaveSensorDescriptions(state, ini);
    SaveChannelModes(state, ini);
    EXPECT_TRUE(everFree);
}

// ---- Ports ----

TEST_F(ProgramSettingsTest, ReadPortPath) {
    EXPECT_EQ(ReadPortPath(ini, 1), "");
    // Spaces around the equals sign are dropped and the key's letter case does not matter. An
    // empty value, as for COM2, reads the same as the missing key of COM3.
    WriteBytes(path, "[Ports]\nCOM1 = /dev/ttyUSB0\ncom16=/dev/ttyS15\nCOM2=\nCOM17=/dev/ttyS16\n");
    EXPECT_EQ(ReadPortPath(ini, 1), "/dev/ttyUSB0");
    EXPECT_EQ(ReadPortPath(ini, 16), "/dev/ttyS15");
    EXPECT_EQ(ReadPortPath(ini, 2), "");
    EXPECT_EQ(ReadPortPath(ini, 3), "");

    // All sixteen in port order; there is no port 17.
    std::vector<std::string> expected(16);
    // The index is the port number less one, so COM16 stands at 15. Ports without a path keep
    // their place as empty strings.
    expected[0] = "/dev/ttyUSB0";
    expected[15] = "/dev/ttyS15";
    EXPECT_EQ(ReadPortPaths(ini), expected);
}

} // namespace
} // namespace kovarin
