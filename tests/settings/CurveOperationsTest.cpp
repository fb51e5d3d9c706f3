// SPDX-License-Identifier: GPL-3.0-or-later
// Saving a channel's software curve from a window: the curve, its section in the settings file and
// Curve mode in one call, or nothing at all with the reason.

#include "settings/CurveOperations.h"
#include "device/Protocol.h"
#include "settings/SoftwareCurveSettings.h"

#include "tests/support/FakeProfileCurves.h"
#include "tests/support/QueueDrain.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace kovarin {
namespace {

// Builds a curve that SaveSoftwareCurve accepts and sends it, whole or spoiled in one place,
// through a fixture that joins device state, command queue, settings file and a fake curve store.
// The tests then look at the stored curve, the channel's section in the file, its mode and the
// queued commands. A refused save must leave them as they were, while a failed file write leaves
// curve and mode changed. Saving takes a channel index from 0 and the section reader a number from
// 1, so index 2 goes with section 3.
TSoftwareCurve GoodCurve() {
    TSoftwareCurve curve;
    curve.inputs = {"hwmon:k10temp/Tctl", "probe:2"};
    curve.mix = TCurveMix::Average;
    curve.points = {{35, 25}, {50, 40}, {70, 100}};
    curve.hysteresis = 1.5;
    curve.failsafe = {false, 90};
    return curve;
}

class CurveOperationsTest : public ::testing::Test {
protected:
    // The lock is a temporary, gone at the end of this statement, so the test bodies can take it
    // again.
    CurveOperationsTest() { TDeviceState::TLocked(state)->refreshStage = TRefreshStage::Done; }

    // Reads a new snapshot on each call, so it shows what the settings hold after the save and not
    // the curve that was passed in.
    std::optional<TSoftwareCurve> Section(int channel) const {
        return ReadSoftwareCurve(settings.Snapshot(), channel).curve;
    }
    TChannelMode Mode(int channelIndex) const {
        return static_cast<TChannelMode>(TDeviceState::TReadLocked(state)->channels[channelIndex].mode);
    }
    std::vector<TCommandPair> Drain() { return test::DrainQueue(queue); }

    // The order of these members matters: control refers to state and queue, and curves to
    // control, so each is built after what it uses and destroyed before it.
    test::TTempDir dir;
    TDeviceState state;
    TCommandQueue queue;
    TDeviceControl control{state, queue};
    TIniFile settings{dir.Path("kovarin-controller.INI")};
    test::TFakeProfileCurves curves{control};
};

// Index 2 gives bit 1 << 2 = 4 in the mask command and section 3 in the file; section 1 must stay
// absent.
TEST_F(CurveOperationsTest, SavingSetsTheCurveWritesItsSectionAndSwitchesToCurve) {
    const TCurveSaveResult result = SaveSoftwareCurve(curves, control, settings, 2, GoodCurve());
    ASSERT_TRUE(result.Ok()) << result.reason;
    EXPECT_EQ(curves.curves[2], GoodCurve());
    EXPECT_EQ(Section(3), GoodCurve());
    EXPECT_EQ(Mode(2), cmCurve);
    // Channel 3 is the program's now: its bit in the manual mask.
    EXPECT_EQ(Drain(), (std::vector<TCommandPair>{{cmdSetManualMask, 4}}));
    EXPECT_EQ(control.ManualChanges(), 1u) << "a change by hand, which ends a timed profile";
    EXPECT_EQ(Section(1), std::nullopt);
}

TEST_F(CurveOperationsTest, ACurveThatCannotRunChangesNothingAndSaysWhy) {
    struct TCase {
        const char* name;
        std::function<void(TSoftwareCurve&)> spoil;
        std::string reason;
    };
    // Each row breaks one rule of a good curve. Reasons count from 1: "Falling" sets points[2] to
    // 30 %, below the 40 % of points[1], and is told as point 3.
    const TCase cases[] = {
        {"NoInput", [](TSoftwareCurve& c) { c.inputs.clear(); }, "a curve has 1 to 8 inputs, not 0"},
        {"NineInputs", [](TSoftwareCurve& c) { c.inputs.assign(9, "probe:1"); },
         "a curve has 1 to 8 inputs, not 9"},
        {"ControlCharacterInId", [](TSoftwareCurve& c) { c.inputs[1] = "probe:\n2"; },
         "input 2: not a sensor id"},
        {"OnePoint", [](TSoftwareCurve& c) { c.points.resize(1); }, "a curve has 2 to 8 points, not 1"},
        {"Falling", [](TSoftwareCurve& c) { c.points[2].percent = 30; },
         "point 3: the power must not fall below the point before"},
        {"OutOfOrder", [](TSoftwareCurve& c) { c.points[1].celsius = 30; },
         "point 2: the temperature must be above the point before"},
        {"PowerAbove100", [](TSoftwareCurve& c) { c.points[2].percent = 101; },
         "point 3: the power must lie from 0 to 100 %"},
        {"HysteresisAbove20", [](TSoftwareCurve& c) { c.hysteresis = 20.5; },
         "hysteresis: 0 to 20 °C in half degrees"},
        {"QuarterDegreeHysteresis", [](TSoftwareCurve& c) { c.hysteresis = 2.25; },
         "hysteresis: 0 to 20 °C in half degrees"},
        {"FailsafeAbove100",
         [](TSoftwareCurve& c) {
             c.failsafe = {false, 101};
         },
         "failsafe: auto or a power from 0 to 100 %"},
    };
    // The fixture is shared by all rows, so the count of sets must still be 0 after the last one;
    // only the curve is made anew, which keeps one row's damage out of the next.
    for (const TCase& c : cases) {
        TSoftwareCurve curve = GoodCurve();
        c.spoil(curve);
        const TCurveSaveResult result = SaveSoftwareCurve(curves, control, settings, 1, curve);
        EXPECT_EQ(result.error, TCurveSaveError::Invalid) << c.name;
        EXPECT_EQ(result.reason, c.reason) << c.name;
        EXPECT_EQ(curves.sets, 0) << c.name;
        EXPECT_EQ(Section(2), std::nullopt) << c.name;
        EXPECT_EQ(Mode(1), cmAuto) << c.name;
        EXPECT_TRUE(Drain().empty()) << c.name;
    }
    // The curve is good here, so the refusal can only come from channel index 4.
    EXPECT_EQ(SaveSoftwareCurve(curves, control, settings, 4, GoodCurve()).error, TCurveSaveError::Invalid);
}

TEST_F(CurveOperationsTest, NothingChangesWhileTheDeviceIsAway) {
    TDeviceState::TLocked(state)->linkState = TLinkState::Lost;
    const TCurveSaveResult result = SaveSoftwareCurve(curves, control, settings, 0, GoodCurve());
    EXPECT_EQ(result.error, TCurveSaveError::NotTaken);
    EXPECT_EQ(result.refusal, TChangeRefusal::Disconnected);
    EXPECT_EQ(curves.sets, 0);
    EXPECT_EQ(Section(1), std::nullopt);
    EXPECT_EQ(Mode(0), cmAuto);
}

TEST_F(CurveOperationsTest, AFailedWriteIsReportedWhileTheCurveRuns) {
    // Only the writing of the temporary file fails, so the save gets as far as the curve and the
    // mode, and the caller is told that the file did not follow.
    settings.SetWriteFault([](TWriteStep step) { return step == TWriteStep::WriteTemp ? ENOSPC : 0; });
    const TCurveSaveResult result = SaveSoftwareCurve(curves, control, settings, 0, GoodCurve());
    EXPECT_EQ(result.error, TCurveSaveError::WriteFailed);
    EXPECT_NE(result.reason.find(settings.Path()), std::string::npos) << result.reason;
    EXPECT_EQ(curves.curves[0], GoodCurve());
    EXPECT_EQ(Mode(0), cmCurve);
    settings.SetWriteFault({});
    EXPECT_EQ(Section(1), std::nullopt);
}

} // namespace
} // namespace kovarin
