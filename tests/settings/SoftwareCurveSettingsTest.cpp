// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SoftwareCurveSettings.h"

#include <gtest/gtest.h>

namespace kovarin {
namespace {

// Checks how the text of a software curve section becomes a curve and is written back, and which
// curves resume at start. ValidSection is the baseline: it is read whole, read with one key
// replaced or added through a TIniBatch, or appended to a saved channel mode. A read gives a
// curve, a problem that begins with the section and key at fault, or neither when the section is
// absent. Section numbers are one above channel numbers, so "Software curve 2" belongs to index 1
// in the start tests.
const std::string ValidSection = "[Software curve 2]\n"
                                 "Input 1=hwmon:k10temp/Tctl\n"
                                 "Input 2=probe:3\n"
                                 "Mix=average\n"
                                 "Point 1=40:25\n"
                                 "Point 2=55:40\n"
                                 "Point 3=70:100\n"
                                 "Hysteresis=2.5\n"
                                 "Failsafe=35\n";

TEST(SoftwareCurveSettingsTest, ReadsEveryKeyOfTheSection) {
    const TSoftwareCurveRead read = ReadSoftwareCurve(TIniText(ValidSection), 2);
    // The read has to stop the test here when it fails, because the next line dereferences the
    // optional.
    ASSERT_TRUE(read.curve) << read.problem;
    const TSoftwareCurve& curve = *read.curve;
    EXPECT_EQ(curve.inputs, (std::vector<std::string>{"hwmon:k10temp/Tctl", "probe:3"}));
    EXPECT_EQ(curve.mix, TCurveMix::Average);
    EXPECT_EQ(curve.points, (std::vector<TCurvePoint>{{40, 25}, {55, 40}, {70, 100}}));
    EXPECT_EQ(curve.hysteresis, 2.5);
    // A numeric Failsafe is held as a false flag plus the number, so the flag has to be compared
    // along with the 35.
    EXPECT_EQ(curve.failsafe, (TCurveFailsafe{false, 35}));
    EXPECT_FALSE(ReadSoftwareCurve(TIniText(ValidSection), 1).curve) << "another channel's section";
}

TEST(SoftwareCurveSettingsTest, AnAbsentSectionIsNoCurveAndNoProblem) {
    const TSoftwareCurveRead read = ReadSoftwareCurve(TIniText("[Channels]\nMode for channel 0=1\n"), 1);
    EXPECT_FALSE(read.curve);
    EXPECT_FALSE(read.Refused());
    const TSoftwareCurveRead emptied = ReadSoftwareCurve(TIniText("[Software curve 1]\nInput 1=\nMix=\n"), 1);
    EXPECT_FALSE(emptied.curve);
    EXPECT_FALSE(emptied.Refused()) << "empty keys are absent ones";
}

TEST(SoftwareCurveSettingsTest, DefaultsForTheOptionalKeys) {
    // Section and key names match in any letter case, unlike the value of Mix, where the table
    // below has "MAX" refused. Points 2 and 3 are missing on purpose: the gap closes up and Point
    // 4 becomes the second entry of the curve.
    const TSoftwareCurveRead read =
        ReadSoftwareCurve(TIniText("[software curve 3]\ninput 1=probe:1\npoint 1=30:0\nPoint 4=60:100\n"), 3);
    ASSERT_TRUE(read.curve) << read.problem;
    EXPECT_EQ(read.curve->mix, TCurveMix::Max);
    EXPECT_EQ(read.curve->hysteresis, DefaultCurveHysteresis);
    EXPECT_EQ(read.curve->failsafe, TCurveFailsafe{});
    EXPECT_EQ(read.curve->points, (std::vector<TCurvePoint>{{30, 0}, {60, 100}})) << "unused points left out";
}

// One change to ValidSection and its expected outcome. The name becomes part of the test's name,
// so it must be unique and hold only letters, digits and underscores.
struct TKeyCase {
    const char* name;
    const char* key;
    std::string value;
    const char* refusedKey; // nullptr: the section is taken
};

// The case by its name in the test list, not as bytes.
void PrintTo(const TKeyCase& c, std::ostream* out) {
    *out << c.name;
}

// The point rows depend on their neighbours in ValidSection (40:25, 55:40, 70:100), so editing
// that text can change what they test. Temperatures must rise strictly: 35 or 40 for Point 2 is
// refused against the 40 of Point 1. Power may stay level but not fall: 80:100 after 70:100 is
// taken, while 70:30 after 55:40 is refused. In a bad pair the later point is the one named.
const TKeyCase KeyCases[] = {
    {"MixMax", "Mix", "max", nullptr},
    {"MixMin", "Mix", "min", nullptr},
    {"MixUnknown", "Mix", "median", "Mix"},
    {"MixCase", "Mix", "MAX", "Mix"},
    {"HysteresisZero", "Hysteresis", "0", nullptr},
    {"HysteresisTwenty", "Hysteresis", "20", nullptr},
    {"HysteresisWholeWithZero", "Hysteresis", "3.0", nullptr},
    {"HysteresisAboveTwenty", "Hysteresis", "20.5", "Hysteresis"},
    {"HysteresisQuarter", "Hysteresis", "2.25", "Hysteresis"},
    {"HysteresisNegative", "Hysteresis", "-1", "Hysteresis"},
    {"HysteresisWord", "Hysteresis", "two", "Hysteresis"},
    {"FailsafeAuto", "Failsafe", "auto", nullptr},
    {"FailsafeZero", "Failsafe", "0", nullptr},
    {"FailsafeHundred", "Failsafe", "100", nullptr},
    {"FailsafeAbove100", "Failsafe", "101", "Failsafe"},
    {"FailsafeHex", "Failsafe", "0x20", "Failsafe"},
    {"FailsafeKeep", "Failsafe", "keep", "Failsafe"},
    {"PointFalling", "Point 3", "70:30", "Point 3"},
    {"PointOutOfOrder", "Point 2", "35:40", "Point 2"},
    {"PointSameTemperature", "Point 2", "40:40", "Point 2"},
    {"PointPowerAbove100", "Point 3", "70:101", "Point 3"},
    {"PointTooHot", "Point 3", "130:100", "Point 3"},
    {"PointHalfDegree", "Point 2", "55.5:40", "Point 2"},
    {"PointNegative", "Point 1", "-5:25", "Point 1"},
    {"PointWithoutColon", "Point 2", "55", "Point 2"},
    {"PointBlanks", "Point 2", "55 : 40", "Point 2"},
    {"PointAdded", "Point 4", "80:100", nullptr},
    {"NinthPoint", "Point 9", "90:100", "Point 9"},
    {"InputProbe", "Input 3", "probe:8", nullptr},
    {"InputNinth", "Input 9", "probe:1", "Input 9"},
    {"InputTwelfth", "Input 12", "probe:1", "Input 12"},
    {"InputBadProbe", "Input 2", "probe:9", "Input 2"},
    {"InputControlCharacter", "Input 1", "hwmon:k10temp/T\x01ctl", "Input 1"},
    {"InputTab", "Input 1", "hwmon:k10temp/T\tctl", "Input 1"},
    {"InputEscape", "Input 2", "hwmon:k10temp/\x1b[31m", "Input 2"},
    {"InputWithoutChip", "Input 1", "Tctl", "Input 1"},
    {"InputUtf8Label", "Input 3", "hwmon:k10temp/T\xc2\xb0", nullptr},
};

class SoftwareCurveKeyTest : public ::testing::TestWithParam<TKeyCase> {};

// The valid section with one key replaced or added.
TEST_P(SoftwareCurveKeyTest, AnInvalidValueRefusesTheWholeSectionNamingItsKey) {
    TIniText text(ValidSection);
    TIniBatch batch;
    // Replaces a key the section already has, such as Point 3, and adds one it lacks, such as
    // Point 4. The text changes only when the batch is applied.
    batch.SetString("Software curve 2", GetParam().key, GetParam().value);
    text.Apply(batch);
    const TSoftwareCurveRead read = ReadSoftwareCurve(text, 2);
    // The accepted cases must leave here, since a null refusedKey cannot be appended to the string
    // built below.
    if (GetParam().refusedKey == nullptr) {
        EXPECT_TRUE(read.curve) << read.problem;
        EXPECT_EQ(read.problem, "");
        return;
    }
    EXPECT_FALSE(read.curve);
    // The closing colon makes the key match exactly: without it, "Input 1" would also accept a
    // problem about Input 12.
    const std::string named = std::string("[Software curve 2] ") + GetParam().refusedKey + ": ";
    EXPECT_TRUE(read.problem.starts_with(named)) << read.problem;
}

INSTANTIATE_TEST_SUITE_P(Keys, SoftwareCurveKeyTest, ::testing::ValuesIn(KeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SoftwareCurveSettingsTest, ASectionWithoutInputsOrWithOnePointIsRefused) {
    const TSoftwareCurveRead noInput =
        ReadSoftwareCurve(TIniText("[Software curve 1]\nPoint 1=30:0\nPoint 2=60:100\n"), 1);
    EXPECT_TRUE(noInput.problem.starts_with("[Software curve 1] Input 1: ")) << noInput.problem;
    // One point is not enough for a curve, and the problem names the key that is missing, not the
    // one present.
    const TSoftwareCurveRead onePoint =
        ReadSoftwareCurve(TIniText("[Software curve 1]\nInput 1=probe:2\nPoint 1=30:0\n"), 1);
    EXPECT_TRUE(onePoint.problem.starts_with("[Software curve 1] Point 2: ")) << onePoint.problem;
}

TEST(SoftwareCurveSettingsTest, WritesWhatItReadsAndAShorterCurveLeavesNoKeysBehind) {
    // Fills all eight inputs and eight points, the highest numbers accepted, so that the shorter
    // curve has the most to clear away.
    TSoftwareCurve longer;
    longer.inputs = {
        "probe:1", "probe:2", "hwmon:nvme/Composite@pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0",
        "probe:4", "probe:5", "probe:6",
        "probe:7", "probe:8"};
    longer.mix = TCurveMix::Min;
    longer.points = {{10, 0}, {20, 5}, {30, 10}, {40, 20}, {50, 30}, {60, 40}, {70, 50}, {125, 100}};
    longer.hysteresis = 0.5;
    longer.failsafe = {false, 0};
    // Mix and failsafe stay at their defaults, so the write must also undo the Min and the 0 left
    // by the longer curve.
    TSoftwareCurve shorter;
    shorter.inputs = {"hwmon:coretemp/Package id 0"};
    shorter.points = {{45, 30}, {80, 100}};
    shorter.hysteresis = 12;

    TIniText text("[Channels]\nMode for channel 3=3\n");
    // The longer curve has to go first into the same text. If its Point 3=30:10 survived the
    // second write, it would follow 80:100 and the section would no longer read back as the
    // shorter curve.
    for (const TSoftwareCurve& curve : {longer, shorter}) {
        TIniBatch batch;
        WriteSoftwareCurve(batch, 4, curve);
        text.Apply(batch);
        const TSoftwareCurveRead read = ReadSoftwareCurve(text, 4);
        ASSERT_TRUE(read.curve) << read.problem << "\n" << text.Bytes();
        EXPECT_EQ(*read.curve, curve) << text.Bytes();
    }
    // A whole number is written without a decimal part.
    EXPECT_NE(text.Bytes().find("Hysteresis=12\n"), std::string::npos) << text.Bytes();
    EXPECT_EQ(text.ReadString("Channels", "Mode for channel 3", ""), "3") << "other keys are left alone";

    // Clearing must leave nothing that counts as a section: leftover points without an input would
    // be refused, not read as absent.
    TIniBatch clear;
    ClearSoftwareCurve(clear, 4);
    text.Apply(clear);
    const TSoftwareCurveRead cleared = ReadSoftwareCurve(text, 4);
    EXPECT_FALSE(cleared.curve);
    EXPECT_FALSE(cleared.Refused());
}

// A channel saved in Curve mode (3) resumes its curve only with a valid section; otherwise the
// section is named for stderr, and a refused section is named whatever the saved mode.
struct TStartCase {
    const char* name;
    std::string file;
    bool curve;
    bool resume;
    std::string problem; // the start of the one line expected; empty for none
};

void PrintTo(const TStartCase& row, std::ostream* out) {
    *out << row.name;
}

const std::string SavedCurve = "[Channels]\nMode for channel 1=3\n";
const std::string SavedManual = "[Channels]\nMode for channel 1=1\n";
// Power drops from 50 to 20 as the temperature rises, so Point 2 is the key refused.
const std::string FallingSection = "[Software curve 2]\nInput 1=probe:1\nPoint 1=30:50\nPoint 2=60:20\n";

class CurvesAtStartTest : public ::testing::TestWithParam<TStartCase> {};

TEST_P(CurvesAtStartTest, ResumesOnlyAValidCurveSavedInCurveMode) {
    const TCurvesAtStart start = ReadCurvesAtStart(TIniText(GetParam().file));
    EXPECT_EQ(start.curves[1].has_value(), GetParam().curve);
    EXPECT_EQ(start.resume[1], GetParam().resume);
    // The other channels must stay empty, which catches a section number used directly as an
    // index: section 2 would then land in curves[2].
    for (int c : {0, 2, 3}) {
        EXPECT_FALSE(start.curves[c]) << c;
        EXPECT_FALSE(start.resume[c]) << c;
    }
    if (GetParam().problem.empty()) {
        EXPECT_TRUE(start.problems.empty());
    } else {
        // Exactly one line is expected, so a refused section must not be reported as missing too.
        // The check also guards the index below.
        ASSERT_EQ(start.problems.size(), 1u);
        EXPECT_TRUE(start.problems[0].starts_with(GetParam().problem)) << start.problems[0];
    }
}

// The first two rows share a valid section: the curve is loaded in both, but only saved mode 3
// resumes it. An empty file gives no problem, as a missing section matters only to a channel saved
// in mode 3.
INSTANTIATE_TEST_SUITE_P(
    Start, CurvesAtStartTest,
    ::testing::Values(TStartCase{"SavedCurveValid", SavedCurve + ValidSection, true, true, ""},
                      TStartCase{"SavedManualValid", SavedManual + ValidSection, true, false, ""},
                      TStartCase{"SavedCurveMissing", SavedCurve, false, false,
                                 "[Software curve 2] is missing"},
                      TStartCase{"SavedCurveInvalid", SavedCurve + FallingSection, false, false,
                                 "[Software curve 2] Point 2"},
                      TStartCase{"SavedManualInvalid", SavedManual + FallingSection, false, false,
                                 "[Software curve 2] Point 2"},
                      TStartCase{"NoFile", "", false, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kovarin
