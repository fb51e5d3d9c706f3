// SPDX-License-Identifier: GPL-3.0-or-later
// Profile files: names that may and may not become files, the round trip through the file, and
// files that are refused whole with the file and the key named.

#include "settings/Profiles.h"

#include "FileBytes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>

namespace kovarin {
namespace {

using test::ReadBytes;
using test::TTempDir;
using test::WriteBytes;

// Half degrees and every mode, so that the round trip has something to lose.
TProfile SampleProfile() {
    // Many tests search the saved text of this profile for literal lines such as "Alarm
    // temperature=55.5", so a value changed here has to be changed in those searches and edits as
    // well.
    TProfile p;
    for (int c = 0; c < ChannelCount; ++c) {
        TProfileChannel& ch = p.channels[c];
        // The last temperature varies by channel, so a loader that mixed up the channels would not
        // compare equal. It has to stay at or below the full power temperature of 50.5, or the
        // saved profile would be refused.
        ch.curveTemp = {0, 25, 30, 35, 40, 45 + c};
        ch.curvePower = {0, 20, 35, 50, 65, 80};
        // Stored in half degrees: 101 is 50.5 °C, while the alarm below starts at 111, or 55.5 °C,
        // for the first channel. The alarm has to lie above full power for the profile to be
        // accepted.
        ch.fullPowerHalfDegrees = 101;
        ch.alarmHalfDegrees = 111 + c;
        ch.hysteresisHalfDegrees = 5;
        ch.sensorIndex = c * 2;
        // The first channel gets mode 0, which the file spells "auto"; the edits of "Mode=auto"
        // below rely on that.
        ch.mode = c % 3;
        ch.manualPower = 40 + c;
        ch.monitorRpm = c != 2;
        ch.effectKind = c % 3;
        ch.randomness = 20 + c;
        ch.ticksHigh = 1;
        ch.ticksLow = 100;
        ch.increment = ch.decrement = 5;
        ch.ticksPerIncrement = ch.ticksPerDecrement = 7;
    }
    // Factors 3 and 4 sit on the two ends of the allowed range, 255 and 0, and the last one
    // differs from its neighbours so that a shift in position shows.
    p.scaleFactors = {100, 90, 255, 0, 100, 100, 100, 101};
    p.stepLimit = 30;
    p.stepUp = 8;
    p.stepDown = 5;
    // The highest frequency the loader accepts, as its range message reads 100 to 250.
    p.pwmFrequency = 250;
    p.visualAlarm = true;
    return p;
}

TEST(ProfileNameTest, OnlyPlainNamesUpTo32Characters) {
    // The longest name allowed; the bad names below add one "x" to it to reach 33 characters.
    const std::string thirtyTwo(32, 'x');
    for (const std::string& good :
         {std::string("Silent"), std::string("a"), thirtyTwo, std::string("Night-mode_2"),
          std::string("Before reset 2026-12-16 20-30"), std::string("a b"), std::string("a  b")}) {
        // Spaces inside a name count as they stand: "a b" and "a  b" are both valid, and they are
        // different names.
        EXPECT_TRUE(ValidProfileName(good)) << good;
    }
    // A name of spaces only, or with a space at either end, would look like another name in a list.
    for (const std::string& bad :
         {std::string(), thirtyTwo + "x", std::string("../x"), std::string("a/b"), std::string("a.b"),
          std::string("."), std::string("Gr\xc3\xbcn"), std::string("tab\t"), std::string("new\nline"),
          std::string("a\0b", 3), std::string(" "), std::string("   "), std::string(" Quiet"),
          std::string("Quiet "), std::string(" Quiet ")}) {
        // The name with an embedded NUL is built with an explicit length of 3. Without it the
        // string would end at the NUL and become "a", which is a valid name.
        EXPECT_FALSE(ValidProfileName(bad)) << bad;
    }
}

TEST(ProfileNameTest, BeforeResetNameIsAValidName) {
    // The braces zero the fields that are not set below. tm_year counts from 1900 and tm_mon from
    // 0, so month 11 is December.
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    // Day, hour and minute have one digit each, so the expected text also proves the padding with
    // zeros: 6 becomes "06" and 9:05 becomes "09-05".
    when.tm_mday = 6;
    when.tm_hour = 9;
    when.tm_min = 5;
    const std::string name = BeforeResetProfileName(when);
    EXPECT_EQ(name, "Before reset 2026-12-06 09-05");
    // The generated name has 29 characters, within the limit of 32, and its time uses '-' because
    // a colon is not among the characters a name may have.
    EXPECT_TRUE(ValidProfileName(name));
}

TEST(ProfileFolderTest, UnderTheConfigurationDirectory) {
    EXPECT_EQ(ProfilesFolder({"/opt/k/kovarin", "/x/config", "/home/u"}),
              "/x/config/kovarin-controller/profiles");
    // With an empty second path the folder falls back to .config under the third one. The first
    // path plays no part in either result.
    EXPECT_EQ(ProfilesFolder({"/opt/k/kovarin", "", "/home/u"}),
              "/home/u/.config/kovarin-controller/profiles");
}

// Each test gets its own fixture object, and so its own directory and store; no profile carries
// over from one test to the next.
class ProfileStoreTest : public ::testing::Test {
protected:
    // Several levels below the temporary directory and not created here, so the first successful
    // Save has to make the whole path. That lets dir.Names() show whether a refused call touched
    // the disk.
    std::string Folder() const { return dir.Path("config/kovarin-controller/profiles"); }

    // Must be declared before the store: members are initialised in this order, and the store's
    // initialiser calls Folder(), which uses dir.
    TTempDir dir;
    TProfileStore store{Folder()};
};

TEST_F(ProfileStoreTest, SavedProfileLoadsEqualAndKeepsHalfDegrees) {
    ASSERT_TRUE(store.Save("Night", SampleProfile()).Ok());
    const TProfileLoad load = store.Load("Night");
    ASSERT_TRUE(load.Ok()) << load.reason;
    EXPECT_EQ(load.profile, SampleProfile());
    const std::string text = ReadBytes(store.PathOf("Night"));
    // The search string spans two lines, so it also fixes Mode as the first key after the section
    // header. Sections count channels from 1, the array from 0.
    EXPECT_NE(text.find("[Channel 1]\nMode=auto\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Full power temperature=50.5\n"), std::string::npos) << text;
    // A whole number of degrees is written without a fraction: 112 / 2 gives "56", not "56.0".
    EXPECT_NE(text.find("Alarm temperature=56\n"), std::string::npos) << text; // channel 2: 112 half degrees
    EXPECT_EQ(dir.Names(), std::set<std::string>{"config"});
    // The temporary file would sit beside the profile, where the check of the top-level names
    // above cannot see it.
    EXPECT_FALSE(std::filesystem::exists(Folder() + "/.Night.ini.tmp"));
}

TEST_F(ProfileStoreTest, CurveModeIsKeptAsItsWord) {
    TProfile profile = SampleProfile();
    // Index 2 is the third channel, hence "[Channel 3]" in the file.
    profile.channels[2].mode = cmCurve;
    ASSERT_TRUE(store.Save("Quiet", profile).Ok());
    EXPECT_NE(ReadBytes(store.PathOf("Quiet")).find("[Channel 3]\nMode=curve\n"), std::string::npos);
    const TProfileLoad load = store.Load("Quiet");
    ASSERT_TRUE(load.Ok()) << load.reason;
    EXPECT_EQ(load.profile, profile);
}

TEST_F(ProfileStoreTest, ListIsInNameOrderAndSkipsOtherFiles) {
    EXPECT_TRUE(store.List().empty()); // no folder yet
    // Saved out of order on purpose, so that the expected order cannot come from the order of
    // creation.
    for (const char* name : {"b", "Silent", "A", "a 2"}) {
        ASSERT_TRUE(store.Save(name, SampleProfile()).Ok());
    }
    WriteBytes(Folder() + "/notes.txt", "x");
    WriteBytes(Folder() + "/bad.name.ini", "x");
    // A bare extension leaves an empty profile name, which is not valid, so the file is skipped
    // like the one with a dot in its name.
    WriteBytes(Folder() + "/.ini", "x");
    // Names compare byte by byte, so capitals come before small letters: "Silent" precedes "a 2".
    EXPECT_EQ(store.List(), (std::vector<std::string>{"A", "Silent", "a 2", "b"}));
}

TEST_F(ProfileStoreTest, DeleteRemovesOnlyAnExistingProfile) {
    ASSERT_TRUE(store.Save("Quiet", SampleProfile()).Ok());
    EXPECT_TRUE(store.Delete("Quiet").Ok());
    EXPECT_FALSE(std::filesystem::exists(store.PathOf("Quiet")));
    // Deleting a profile that is not there is an error of its own, not a silent success.
    EXPECT_EQ(store.Delete("Quiet").error, TProfileError::Missing);
    // The name is judged before it is looked for: this reports BadName, not Missing.
    EXPECT_EQ(store.Delete("../config").error, TProfileError::BadName);
}

TEST_F(ProfileStoreTest, BadNamesReachNoFile) {
    const TProfileResult save = store.Save("../escape", SampleProfile());
    EXPECT_EQ(save.error, TProfileError::BadName);
    EXPECT_NE(save.reason.find("../escape"), std::string::npos);
    EXPECT_EQ(store.Load("a/b").error, TProfileError::BadName);
    // Not even the profile folder exists: a refused Save returns before it creates any directory.
    EXPECT_TRUE(dir.Names().empty());
}

// Names stay ASCII: a file name the shell, the completion and every file system take alike, with no
// two spellings of one letter (composed or not). The refusal says which letters it means.
TEST_F(ProfileStoreTest, ALetterBeyondAsciiIsRefusedAndTheReasonSaysAsciiLetters) {
    // The two escaped bytes are the UTF-8 form of one capital letter with an umlaut. A hex escape
    // runs on as long as hex digits follow; the "m" ends it here, but a letter from a to f would
    // be swallowed.
    const TProfileResult save = store.Save("\xC3\x9Cmlaut", SampleProfile());
    EXPECT_EQ(save.error, TProfileError::BadName);
    EXPECT_EQ(
        save.reason,
        "invalid profile name \"\xC3\x9Cmlaut\": use 1 to 32 ASCII letters, digits, spaces, '-' or '_'");
    EXPECT_TRUE(dir.Names().empty());
}

TEST_F(ProfileStoreTest, MatchingFindsTheFirstEqualProfileInNameOrder) {
    TProfile other = SampleProfile();
    // One power differs by one percent, 81 instead of 80, which is enough to make the profiles
    // unequal. The curve still rises, so Save accepts it.
    other.channels[3].curvePower[5] = 81;
    ASSERT_TRUE(store.Save("Other", other).Ok());
    EXPECT_EQ(store.Matching(SampleProfile()), std::nullopt);
    ASSERT_TRUE(store.Save("Sample", SampleProfile()).Ok());
    ASSERT_TRUE(store.Save("Same too", SampleProfile()).Ok());
    // "Same too" comes before "Sample" because 'e' sorts before 'p', although it was saved later.
    // "Other" sorts before both but differs, so it is passed over.
    EXPECT_EQ(store.Matching(SampleProfile()), "Same too");
    EXPECT_EQ(store.Matching(other), "Other");
}

TEST_F(ProfileStoreTest, ASetupTheFileCouldNotTakeBackIsNotSaved) {
    TProfile p = SampleProfile();
    // Save applies the loader's rules before writing, so a profile that could not be read back
    // leaves no file behind. Index 1 is reported as "[Channel 2]".
    p.channels[1].mode = 7; // a mode value the device reported as received
    const TProfileResult save = store.Save("Odd", p);
    EXPECT_EQ(save.error, TProfileError::Refused);
    EXPECT_NE(save.reason.find("[Channel 2] Mode"), std::string::npos) << save.reason;
    EXPECT_FALSE(std::filesystem::exists(store.PathOf("Odd")));
}

// A saved sample file with one line replaced (or removed, when `with` is empty).
std::string Edited(const std::string& text, const std::string& line, const std::string& with) {
    // Finds the first match from the top of the file. A key that every channel has, such as
    // Hysteresis=2.5, is therefore edited in the first channel. The text may span several lines,
    // which lets one call remove a whole run of them.
    const std::size_t at = text.find(line + "\n");
    if (at == std::string::npos) {
        // A changed file format has to fail loudly here. Handing back the text unedited would let
        // the tests that expect a file to load pass without testing anything.
        throw std::runtime_error("no line " + line);
    }
    // The + 1 skips the old line's newline. An empty replacement adds none of its own, so the line
    // disappears instead of leaving a blank one.
    return text.substr(0, at) + with + (with.empty() ? "" : "\n") + text.substr(at + line.size() + 1);
}

TEST_F(ProfileStoreTest, RefusedFilesNameTheFileAndTheKey) {
    ASSERT_TRUE(store.Save("Good", SampleProfile()).Ok());
    const std::string good = ReadBytes(store.PathOf("Good"));
    struct TCase {
        const char* name;
        std::function<std::string()> text;
        std::string reason; // after "<path>: "
    };
    // Each case breaks one rule, often by the smallest step: 256 is one above the highest factor,
    // and 50.25 °C would be 100.5 half degrees, which cannot be stored. Curve points count from 0
    // here, so power 3 set to 10 falls below the 35 of point 2. Keys and sections compare without
    // regard to case, and a section given again continues the first one, so "sensor" in an
    // appended "[channel 2]" is a duplicate.
    const TCase cases[] = {
        {"MissingKey", [&] { return Edited(good, "Hysteresis=2.5", ""); },
         "[Channel 1] Hysteresis is missing"},
        {"MissingSection", [&] { return Edited(good, "[Sensors]", "[Sensor]"); },
         "[Sensors] Scale factor 1 is missing"},
        {"OutOfRange", [&] { return Edited(good, "Scale factor 3=255", "Scale factor 3=256"); },
         "[Sensors] Scale factor 3 = 256 is out of range (0 to 255)"},
        {"HalfDegreeOutOfRange",
         [&] { return Edited(good, "Full power temperature=50.5", "Full power temperature=128"); },
         "[Channel 1] Full power temperature = 128 is out of range (0 to 127.5)"},
        {"QuarterDegree",
         [&] { return Edited(good, "Full power temperature=50.5", "Full power temperature=50.25"); },
         "[Channel 1] Full power temperature = \"50.25\" is not a valid value (0 to 127.5)"},
        {"NotANumber", [&] { return Edited(good, "PWM frequency=250", "PWM frequency=fast"); },
         "[General] PWM frequency = \"fast\" is not a valid value (100 to 250)"},
        {"UnknownMode", [&] { return Edited(good, "Mode=auto", "Mode=turbo"); },
         "[Channel 1] Mode = \"turbo\""},
        {"FallingCurve", [&] { return Edited(good, "Curve power 3=50", "Curve power 3=10"); },
         "[Channel 1] the curve falls"},
        // What the channel dialog refuses, a profile refuses too.
        {"AlarmNotAboveFullPower",
         [&] { return Edited(good, "Alarm temperature=55.5", "Alarm temperature=20"); },
         "[Channel 1] Alarm temperature = 20 must lie above the Full power temperature (50.5)"},
        {"AlarmAtFullPower", [&] { return Edited(good, "Alarm temperature=55.5", "Alarm temperature=50.5"); },
         "[Channel 1] Alarm temperature = 50.5 must lie above"},
        {"CurveAboveFullPower",
         [&] { return Edited(good, "Curve temperature 5=45", "Curve temperature 5=127"); },
         "[Channel 1] Curve temperature 5 = 127 lies above the Full power temperature (50.5)"},
        {"HysteresisAboveAlarm", [&] { return Edited(good, "Hysteresis=2.5", "Hysteresis=127.5"); },
         "[Channel 1] Hysteresis = 127.5 must not exceed the Alarm temperature (55.5)"},
        {"DuplicateKey", [&] { return Edited(good, "Mode=auto", "Mode=auto\nMode=manual"); },
         "[Channel 1] Mode is given twice"},
        {"DuplicateKeyOtherCase",
         [&] { return Edited(good, "PWM frequency=250", "PWM frequency=250\npwm Frequency = 100"); },
         "[General] pwm Frequency is given twice"},
        {"DuplicateInARepeatedSection", [&] { return good + "[channel 2]\nsensor=1\n"; },
         "[channel 2] sensor is given twice"},
        {"TooLarge", [&] { return good + "; " + std::string(MaxProfileFileSize, 'x') + "\n"; },
         "larger than 64 KiB"},
    };
    for (const TCase& c : cases) {
        // Written past the store, since Save would refuse these settings. Each case overwrites the
        // same file, in the folder that saving "Good" created.
        WriteBytes(store.PathOf("Edited"), c.text());
        const TProfileLoad load = store.Load("Edited");
        EXPECT_EQ(load.error, TProfileError::Refused) << c.name;
        // rfind with position 0 can only match at the start, so this checks that the reason begins
        // with the path.
        EXPECT_EQ(load.reason.rfind(store.PathOf("Edited") + ": ", 0), 0u) << c.name << ": " << load.reason;
        // A substring is enough, because several cases give only the beginning of the message.
        EXPECT_NE(load.reason.find(c.reason), std::string::npos) << c.name << ": " << load.reason;
    }
}

// ---- Software curves ----

// Two inputs, one of them a drive told apart by its device, a half-degree hysteresis and a fixed
// failsafe: every field a section holds.
TSoftwareCurve SampleCurve() {
    TSoftwareCurve curve;
    curve.inputs = {"hwmon:k10temp/Tctl",
                    "hwmon:nvme/Composite@pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0", "probe:3"};
    curve.mix = TCurveMix::Average;
    // Temperatures have to rise strictly and powers must not fall from point to point; the edits
    // below break each rule in turn.
    curve.points = {{30, 20}, {45, 35}, {60, 60}, {75, 100}};
    // Differs from the 2.5 of the channels, so that an edit of "Hysteresis=3.5" hits the curve
    // section, although the search starts at the top of the file.
    curve.hysteresis = 3.5;
    // A fixed power of 80 percent, written as "Failsafe=80"; the file's other form is the word
    // "auto".
    curve.failsafe = {false, 80};
    return curve;
}

TEST_F(ProfileStoreTest, SoftwareCurvesGoThroughTheFileInTheirOwnSections) {
    TProfile profile = SampleProfile();
    profile.channels[1].mode = cmCurve;
    profile.softwareCurves[1] = SampleCurve();
    // Mix, hysteresis and failsafe keep their defaults here, so the round trip covers those values
    // too.
    TSoftwareCurve fourth;
    fourth.inputs = {"probe:8"};
    // The fewest points a curve may have, one degree apart and spanning the full range of power.
    fourth.points = {{40, 0}, {41, 100}};
    profile.softwareCurves[3] = fourth;
    ASSERT_TRUE(store.Save("Curves", profile).Ok());
    const std::string text = ReadBytes(store.PathOf("Curves"));
    EXPECT_NE(text.find("[Software curve 2]\nInput 1=hwmon:k10temp/Tctl\n"), std::string::npos) << text;
    // Points of a software curve count from 1 in the file, unlike the channel's own curve, whose
    // keys start at "Curve temperature 0".
    EXPECT_NE(text.find("Point 4=75:100\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Hysteresis=3.5\nFailsafe=80\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Software curve 4]\nInput 1=probe:8\n"), std::string::npos) << text;
    // A channel without a curve gets no section, so that applying the profile leaves it alone.
    EXPECT_EQ(text.find("[Software curve 1]"), std::string::npos) << text;
    EXPECT_EQ(text.find("[Software curve 3]"), std::string::npos) << text;
    const TProfileLoad load = store.Load("Curves");
    ASSERT_TRUE(load.Ok()) << load.reason;
    // The comparison includes the channels without a curve, which have to come back empty and not
    // as default curves.
    EXPECT_EQ(load.profile, profile);
}

TEST_F(ProfileStoreTest, AProfileWithoutCurveSectionsHasNoCurves) {
    ASSERT_TRUE(store.Save("Plain", SampleProfile()).Ok());
    const TProfileLoad load = store.Load("Plain");
    ASSERT_TRUE(load.Ok()) << load.reason;
    for (const std::optional<TSoftwareCurve>& curve : load.profile.softwareCurves) {
        EXPECT_FALSE(curve.has_value());
    }
}

TEST_F(ProfileStoreTest, AnInvalidCurveSectionRefusesTheProfileNamingTheSectionAndKey) {
    TProfile profile = SampleProfile();
    // Index 2 is written as "[Software curve 3]", the section every expected reason names.
    profile.softwareCurves[2] = SampleCurve();
    ASSERT_TRUE(store.Save("Good", profile).Ok());
    const std::string good = ReadBytes(store.PathOf("Good"));
    struct TCase {
        const char* name;
        std::string line; // of the good file, in [Software curve 3]
        std::string with;
        std::string reason; // after "<path>: "
    };
    // Point 2 at 25 lies below the 30 of point 1, and the power 30 of point 3 falls below the 35
    // of point 2. The "OnePoint" case removes three lines at once, and the message names point 2
    // as the first one lacking. "NineInputs" relies on unused inputs being written as empty keys,
    // so that a line "Input 8=" is there to replace.
    const TCase cases[] = {
        {"PointsOutOfOrder", "Point 2=45:35", "Point 2=25:35",
         "[Software curve 3] Point 2: the temperature must be above the point before"},
        {"FallingCurve", "Point 3=60:60", "Point 3=60:30",
         "[Software curve 3] Point 3: the power must not fall below the point before"},
        {"PowerAbove100", "Point 4=75:100", "Point 4=75:101",
         "[Software curve 3] Point 4: the power must lie from 0 to 100 %"},
        {"NotAPoint", "Point 1=30:20", "Point 1=30",
         "[Software curve 3] Point 1: not TEMP:POWER in whole degrees and percent"},
        {"UnknownMix", "Mix=average", "Mix=median", "[Software curve 3] Mix: max, average or min"},
        {"NineInputs", "Input 8=", "Input 8=probe:8\nInput 9=probe:1",
         "[Software curve 3] Input 9: a curve has at most 8 inputs"},
        {"ControlCharacterInId", "Input 1=hwmon:k10temp/Tctl", "Input 1=hwmon:k10temp/T\x1b[2Jctl",
         "[Software curve 3] Input 1: not a sensor id (probe:1 to probe:8, or hwmon:CHIP/LABEL)"},
        {"HysteresisAbove20", "Hysteresis=3.5", "Hysteresis=20.5",
         "[Software curve 3] Hysteresis: 0 to 20 °C in half degrees"},
        {"FailsafeAbove100", "Failsafe=80", "Failsafe=101",
         "[Software curve 3] Failsafe: auto, or a power from 0 to 100"},
        {"OnePoint", "Point 2=45:35\nPoint 3=60:60\nPoint 4=75:100", "",
         "[Software curve 3] Point 2: a curve needs at least two points"},
        {"TwiceTheSameKey", "Mix=average", "Mix=average\nMix=max", "[Software curve 3] Mix is given twice"},
    };
    for (const TCase& c : cases) {
        WriteBytes(store.PathOf("Edited"), Edited(good, c.line, c.with));
        const TProfileLoad load = store.Load("Edited");
        EXPECT_EQ(load.error, TProfileError::Refused) << c.name;
        // The whole reason is compared, not a part of it. This also shows that the escape
        // character in the bad sensor id is not repeated in the message.
        EXPECT_EQ(load.reason, store.PathOf("Edited") + ": " + c.reason) << c.name;
    }
}

TEST_F(ProfileStoreTest, AProfileWithoutAChannelsCurveMatchesWhateverCurveItHas) {
    ASSERT_TRUE(store.Save("Plain", SampleProfile()).Ok());
    TProfile current = SampleProfile();
    current.softwareCurves[0] = SampleCurve();
    // The saved profile says nothing about the first channel's curve, so the curve in the current
    // settings does not count against it.
    EXPECT_EQ(store.Matching(current), "Plain");
    TProfile otherCurve = current;
    // Only the mix differs, which is enough to make two curves unequal.
    otherCurve.softwareCurves[0]->mix = TCurveMix::Min;
    ASSERT_TRUE(store.Save("Curved", otherCurve).Ok());
    // "Curved" sorts before "Plain" and would be returned first if it matched, so getting "Plain"
    // proves that it was rejected.
    EXPECT_EQ(store.Matching(current), "Plain") << "a profile with another curve does not match";
    // Both profiles match these settings; the first in name order wins.
    EXPECT_EQ(store.Matching(otherCurve), "Curved");
}

// What the channel dialog could save loads; so does an alarm temperature of 0, no alarm, whatever
// the hysteresis, and a curve point 0 above 0 °C, both of which the device itself may hold.
TEST_F(ProfileStoreTest, TheDialogsSetupsAndNoAlarmLoad) {
    ASSERT_TRUE(store.Save("Good", SampleProfile()).Ok());
    const std::string good = ReadBytes(store.PathOf("Good"));
    // The accepted side of the limits tested above. An alarm of 51 is one half degree above full
    // power at 50.5, and a hysteresis equal to the alarm is still allowed. The highest alarm,
    // 127.5, is tried with full power at 127, so that it stays above it. Where two edits are
    // nested, the inner one is applied first.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"Sample", good},
        {"NoAlarm", Edited(good, "Alarm temperature=55.5", "Alarm temperature=0")},
        {"NoAlarmHighHysteresis", Edited(Edited(good, "Alarm temperature=55.5", "Alarm temperature=0"),
                                         "Hysteresis=2.5", "Hysteresis=9")},
        {"AlarmJustAboveFullPower", Edited(good, "Alarm temperature=55.5", "Alarm temperature=51")},
        {"HysteresisEqualsAlarm", Edited(good, "Hysteresis=2.5", "Hysteresis=55.5")},
        {"CurveUpToFullPower", Edited(good, "Curve temperature 5=45", "Curve temperature 5=50")},
        {"PointZeroAbove0", Edited(good, "Curve temperature 0=0", "Curve temperature 0=10")},
        {"HighestAlarm", Edited(Edited(good, "Alarm temperature=55.5", "Alarm temperature=127.5"),
                                "Full power temperature=50.5", "Full power temperature=127")},
    };
    for (const auto& c : cases) {
        WriteBytes(store.PathOf("Edited"), c.text);
        const TProfileLoad load = store.Load("Edited");
        EXPECT_TRUE(load.Ok()) << c.name << ": " << load.reason;
    }
}

// A file whose name no profile may have is never listed as a profile nor applied; it is named as
// refused.
TEST_F(ProfileStoreTest, FilesWithRefusedNamesAreNamedAndNeverApplied) {
    ASSERT_TRUE(store.Save("Quiet", SampleProfile()).Ok());
    const std::string text = ReadBytes(store.PathOf("Quiet"));
    // The content is a valid profile each time, so the name alone can be the cause of a refusal.
    for (const char* file : {" Quiet.ini", "Quiet .ini", "   .ini", "bad.name.ini"}) {
        WriteBytes(Folder() + "/" + file, text);
    }
    // Without the .ini extension a file is neither listed nor refused, which is why four refusals
    // are expected below and not five.
    WriteBytes(Folder() + "/notes.txt", "x");
    EXPECT_EQ(store.List(), std::vector<std::string>{"Quiet"});
    std::vector<std::string> refused;
    for (const TProfileStore::TRefusedFile& file : store.RefusedFiles()) {
        EXPECT_EQ(file.reason.rfind(file.path + ": refused, ", 0), 0u) << file.reason;
        refused.push_back(file.reason);
    }
    ASSERT_EQ(refused.size(), 4u);
    // The refused files come in byte order too: a space sorts before 'Q', and 'Q' before 'b', so
    // the name of three spaces is first.
    EXPECT_EQ(refused[0], Folder() +
                              "/   .ini: refused, invalid profile name \"   \": a name neither starts nor "
                              "ends with a space");
    EXPECT_EQ(refused[1].rfind(Folder() + "/ Quiet.ini: refused, invalid profile name \" Quiet\"", 0), 0u)
        << refused[1];
    EXPECT_EQ(refused[2].rfind(Folder() + "/Quiet .ini: refused", 0), 0u) << refused[2];
    EXPECT_EQ(refused[3].rfind(Folder() + "/bad.name.ini: refused", 0), 0u) << refused[3];
    // Names are not trimmed: "Quiet " is refused instead of being taken for the existing "Quiet".
    for (const char* name : {" Quiet", "Quiet ", "   "}) {
        EXPECT_EQ(store.Load(name).error, TProfileError::BadName) << name;
        EXPECT_EQ(store.Save(name, SampleProfile()).error, TProfileError::BadName) << name;
    }
    // All five .ini files hold the same settings, and the name of three spaces would sort first.
    // Getting "Quiet" shows that Matching looks at valid names only.
    EXPECT_EQ(store.Matching(SampleProfile()), "Quiet");
}

TEST_F(ProfileStoreTest, OnlyRegularFilesAreRead) {
    // Creates the parent folders as well, so this test needs no Save before it can place things in
    // the profile folder.
    std::filesystem::create_directories(store.PathOf("Folder"));
    const TProfileLoad folder = store.Load("Folder");
    EXPECT_EQ(folder.error, TProfileError::Refused);
    EXPECT_NE(folder.reason.find("a directory, not a regular file"), std::string::npos) << folder.reason;

    // Nothing ever writes to this pipe, so an ordinary blocking open for reading would wait
    // forever and hang the test run.
    ASSERT_EQ(::mkfifo(store.PathOf("Pipe").c_str(), 0600), 0);
    const TProfileLoad pipe = store.Load("Pipe"); // must not block on the FIFO
    EXPECT_EQ(pipe.error, TProfileError::Refused);
    EXPECT_NE(pipe.reason.find("named pipe"), std::string::npos) << pipe.reason;

    const TProfileLoad missing = store.Load("Nowhere");
    // A file that is not there is Missing, distinct from Refused, which stands for something found
    // but not accepted.
    EXPECT_EQ(missing.error, TProfileError::Missing);
    EXPECT_NE(missing.reason.find(store.PathOf("Nowhere")), std::string::npos) << missing.reason;
}

} // namespace
} // namespace kovarin
