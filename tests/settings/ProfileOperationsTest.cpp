// SPDX-License-Identifier: GPL-3.0-or-later
// The profile operations every front end shares, on the virtual clock: a timed profile returns at
// its moment as the same kind of diff, a change by hand or another profile cancels the return, and
// a program that ends while one runs queues the return first.

#include "settings/ProfileOperations.h"
#include "settings/PendingReturn.h"
#include "settings/ProgramSettings.h"
#include "settings/SoftwareCurveSettings.h"

#include "FileBytes.h"
#include "tests/support/FakeProfileCurves.h"
#include "tests/support/ProfileSetup.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualClock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

namespace kovarin {
namespace {

using namespace std::chrono_literals;
using test::ReadBytes;
using test::TTempDir;

// Channel 2 plays the default effect.
TProfile BaseProfile() {
    // The setup each test starts from and, in most timed tests, the one it must get back. Indexes
    // count from 0, so channels[1] is channel 2.
    TProfile p =
        test::ReadSetupProfile({.alarmHalfDegrees = 111, .hysteresisHalfDegrees = 4, .visualAlarm = true});
    p.channels[1].mode = cmEffect;
    return p;
}

// Quiet nights: lower curves, the lamp on channel 2 off, channel 4 held at 30 %.
TProfile NightProfile() {
    // Built on the base setup, so the two differ just in what is changed here, and a diff between
    // them in either direction has commands to send.
    TProfile p = BaseProfile();
    for (TProfileChannel& ch : p.channels) {
        ch.curvePower = {0, 10, 20, 30, 40, 50};
    }
    p.channels[1].mode = cmManual;
    p.channels[1].manualPower = 0;
    p.channels[3].mode = cmManual;
    p.channels[3].manualPower = 30;
    // Channel 3 is in automatic mode and does not play this effect now. The changed kind still has
    // to reach the settings file, which a test further down checks.
    p.channels[2].effectKind = ekUpDown;
    p.pwmFrequency = 100;
    return p;
}

// Joins real operations, device control, settings file and profile store with a virtual clock and
// a temporary directory. No device is attached: tests read the commands from the queue and the
// resulting setup from CaptureProfile().
class ProfileOperationsTest : public ::testing::Test {
protected:
    ProfileOperationsTest() {
        {
            // The inner block releases the lock on the state before the control works on the same
            // state. The stage is set to Done because a device that has not been read yet holds
            // back a return.
            TDeviceState::TLocked model(state);
            model->refreshStage = TRefreshStage::Done;
        }
        control.ApplyProfile(BaseProfile(), TProfileSource::Captured); // the device as read
        // Commands left from preparing the device would otherwise be counted as the test's own.
        queue.Clear();
        EXPECT_TRUE(store().Save("Night", NightProfile()).Ok());
    }

    const TProfileStore& store() const { return operations.Store(); }

    // The order of these members matters: the settings and the store take their paths from dir,
    // and the control and the operations refer to members above them. Destruction runs backwards,
    // so the operations go first and the directory last.
    TTempDir dir;
    TDeviceState state;
    TCommandQueue queue;
    TDeviceControl control{state, queue};
    TIniFile settings{dir.Path("kovarin-controller.INI")};
    test::TVirtualClock clock;
    TProfileOperations operations{control, state, settings, TProfileStore(dir.Path("profiles")), clock};
};

TEST_F(ProfileOperationsTest, ATimedProfileReturnsAtItsMomentAsADiff) {
    ASSERT_TRUE(operations.Apply("Night", 10min).Ok());
    // ProfileCommands builds the expected diff from the setup before to the setup after, so a
    // command for an unchanged setting would fail the comparison as much as a missing one.
    EXPECT_EQ(queue.Contents(), ProfileCommands(BaseProfile(), NightProfile()));
    ASSERT_TRUE(operations.Timed().has_value());
    EXPECT_EQ(operations.Timed()->name, "Night");
    EXPECT_EQ(operations.Timed()->until, clock.Now() + 10min);
    EXPECT_EQ(operations.Active(), "Night");
    queue.Clear();

    // The moment itself is included: one nanosecond before the 10 minutes the tick does nothing,
    // and at exactly 10 minutes it sends the return.
    clock.Advance(10min - 1ns);
    EXPECT_EQ(operations.Tick(), std::nullopt);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_TRUE(operations.Timed().has_value());

    clock.Advance(1ns);
    EXPECT_EQ(operations.Tick(), "Night") << "the return says which profile ended, for the desktop";
    EXPECT_EQ(queue.Contents(), ProfileCommands(NightProfile(), BaseProfile()));
    EXPECT_EQ(control.CaptureProfile(), BaseProfile());
    EXPECT_FALSE(operations.Timed().has_value());
    EXPECT_EQ(operations.Active(), std::nullopt);
}

TEST_F(ProfileOperationsTest, AChangeByHandCancelsTheReturn) {
    ASSERT_TRUE(operations.Apply("Night", 10min).Ok());
    clock.Advance(1min);
    operations.Tick();
    // Night holds channel 4 at 30, so 45 is a real change. The queue is cleared after it, and the
    // clock then goes to 21 minutes, well past the return at 10, so any command found would belong
    // to a return.
    ASSERT_TRUE(control.SetManualPower(3, 45));
    queue.Clear();
    clock.Advance(20min);
    EXPECT_EQ(operations.Tick(), std::nullopt) << "no return, so no notice of one";
    EXPECT_FALSE(operations.Timed().has_value());
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(control.CaptureProfile().channels[3].manualPower, 45);
    EXPECT_EQ(control.CaptureProfile().pwmFrequency, 100); // the rest of Night stays
}

TEST_F(ProfileOperationsTest, AnotherProfileCancelsTheReturn) {
    ASSERT_TRUE(operations.ApplyFullSpeed(15min).Ok());
    // Applied without a duration, Night stays for good. The 30 minutes that follow pass the moment
    // at which full speed would have ended, and the setup must still be Night.
    ASSERT_TRUE(operations.Apply("Night").Ok());
    EXPECT_FALSE(operations.Timed().has_value());
    queue.Clear();
    clock.Advance(30min);
    operations.Tick();
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(control.CaptureProfile(), NightProfile());
}

TEST_F(ProfileOperationsTest, FullSpeedRunsEveryChannelManualAt100AndComesBack) {
    ASSERT_TRUE(operations.ApplyFullSpeed(15min).Ok());
    EXPECT_EQ(operations.Timed()->name, FullSpeedProfileName);
    // Full speed has no file in the store: its profile is derived from the setup that is running,
    // here the base one.
    EXPECT_EQ(control.CaptureProfile(), FullSpeedProfile(BaseProfile()));
    clock.Advance(15min);
    operations.Tick();
    EXPECT_EQ(control.CaptureProfile(), BaseProfile());
}

// A timed profile applied while another one runs returns to the setup from before the first, at
// its own time after the second apply; "Full speed" clicked twice returns as well.
struct TTimedAgainCase {
    const char* name;
    const char* first;  // nullptr: "Full speed"
    const char* second; // nullptr: "Full speed"
};

// GoogleTest finds this function through the namespace of its argument and uses it to print the
// parameter; without it a failure would show the raw bytes of the struct.
void PrintTo(const TTimedAgainCase& row, std::ostream* out) {
    *out << row.name;
}

class ProfileTimedAgainTest : public ProfileOperationsTest,
                              public ::testing::WithParamInterface<TTimedAgainCase> {
protected:
    // Turns a row's nullptr into the full speed call, so that one test body covers both kinds of
    // timed profile.
    TProfileApplyResult ApplyTimed(const char* name, std::chrono::minutes duration) {
        return name == nullptr ? operations.ApplyFullSpeed(duration) : operations.Apply(name, duration);
    }
};

// The first profile starts at 0 and would end at 15 minutes; the second starts at 5 and ends at
// 25. The tick at 24:59 is past the first moment and must not return yet, the one at 25:00 must.
TEST_P(ProfileTimedAgainTest, ReturnsToTheSetupFromBeforeTheFirst) {
    ASSERT_TRUE(ApplyTimed(GetParam().first, 15min).Ok());
    clock.Advance(5min);
    operations.Tick();
    ASSERT_TRUE(ApplyTimed(GetParam().second, 20min).Ok());
    ASSERT_TRUE(operations.Timed().has_value());
    EXPECT_EQ(operations.Timed()->until, clock.Now() + 20min);
    // The setup captured at the second apply would be the first profile's. Keeping the one from
    // before the first is what stops the device from staying on a timed profile.
    EXPECT_EQ(operations.Timed()->before, BaseProfile());
    EXPECT_EQ(operations.Timed()->name,
              GetParam().second == nullptr ? FullSpeedProfileName : GetParam().second);

    clock.Advance(20min - 1s);
    operations.Tick();
    EXPECT_TRUE(operations.Timed().has_value()) << "not yet: 20 minutes after the second apply";
    clock.Advance(1s);
    operations.Tick();
    EXPECT_FALSE(operations.Timed().has_value());
    EXPECT_EQ(control.CaptureProfile(), BaseProfile());
}

// All four pairs of full speed and a stored profile. The last argument names each test after its
// row, so the names must be unique and hold just letters, digits and underscores, as GoogleTest
// demands.
INSTANTIATE_TEST_SUITE_P(Profiles, ProfileTimedAgainTest,
                         ::testing::Values(TTimedAgainCase{"FullSpeedTwice", nullptr, nullptr},
                                           TTimedAgainCase{"SameProfileTwice", "Night", "Night"},
                                           TTimedAgainCase{"FullSpeedThenAProfile", nullptr, "Night"},
                                           TTimedAgainCase{"AProfileThenFullSpeed", "Night", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// A change by hand during the first ended its return: the second returns to the setup made by hand.
TEST_F(ProfileOperationsTest, ATimedProfileAfterAChangeByHandReturnsToThatChange) {
    ASSERT_TRUE(operations.ApplyFullSpeed(15min).Ok());
    // No tick comes between this change and the next apply, so Apply itself has to notice that the
    // setup is no longer the one full speed left. Otherwise it would carry the base setup over as
    // the one to return to.
    ASSERT_TRUE(control.SetManualPower(0, 40));
    const TProfile byHand = control.CaptureProfile();
    ASSERT_TRUE(operations.Apply("Night", 10min).Ok());
    EXPECT_EQ(operations.Timed()->before, byHand);
}

TEST_F(ProfileOperationsTest, EndingWhileATimedProfileRunsQueuesTheReturn) {
    EXPECT_FALSE(operations.Finish()); // nothing runs: nothing to send
    ASSERT_TRUE(operations.Apply("Night", 10min).Ok());
    queue.Clear();
    // Three minutes in, the return is not due. Finish sends it all the same, since no later tick
    // would.
    clock.Advance(3min);
    EXPECT_TRUE(operations.Finish());
    EXPECT_EQ(queue.Contents(), ProfileCommands(NightProfile(), BaseProfile()));
    EXPECT_EQ(control.CaptureProfile(), BaseProfile()); // so the handover hands the old modes over
    EXPECT_FALSE(operations.Timed().has_value());
}

TEST_F(ProfileOperationsTest, EndingAfterAChangeByHandSendsNoReturn) {
    ASSERT_TRUE(operations.Apply("Night", 10min).Ok());
    ASSERT_TRUE(control.SetMode(0, cmManual));
    queue.Clear();
    // Again no tick has seen the change by hand, so Finish must compare the setup itself before it
    // decides. False tells the caller that no return was queued.
    EXPECT_FALSE(operations.Finish());
    EXPECT_EQ(queue.Count(), 0);
}

TEST_F(ProfileOperationsTest, AReturnTheDeviceCannotTakeNowWaitsForTheNextTick) {
    ASSERT_TRUE(operations.Apply("Night", 10min).Ok());
    queue.Clear();
    {
        TDeviceState::TLocked model(state);
        // The link fails before the moment comes. The tick at 10 minutes must then keep the return
        // waiting instead of dropping it or queueing commands.
        model->linkState = TLinkState::NotResponding;
    }
    clock.Advance(10min);
    operations.Tick();
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_TRUE(operations.Timed().has_value());
    {
        TDeviceState::TLocked model(state);
        model->linkState = TLinkState::Connected;
    }
    // The clock has not moved since the failed attempt: a return that is overdue goes out at the
    // first tick that finds the device connected.
    operations.Tick();
    EXPECT_EQ(control.CaptureProfile(), BaseProfile());
    EXPECT_FALSE(operations.Timed().has_value());
}

TEST_F(ProfileOperationsTest, RefusedWhileTheDeviceIsAway) {
    {
        TDeviceState::TLocked model(state);
        model->linkState = TLinkState::Lost;
    }
    const TProfileApplyResult result = operations.Apply("Night", 10min);
    // The error says that the change was refused, and the refusal says why. A refused apply must
    // also leave no timed profile behind, or a later tick would return from something that never
    // ran.
    EXPECT_EQ(result.error, TProfileError::Refused);
    EXPECT_EQ(result.refusal, TChangeRefusal::Disconnected);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_FALSE(operations.Timed().has_value());
}

TEST_F(ProfileOperationsTest, MissingAndBadNamesSendNothing) {
    EXPECT_EQ(operations.Apply("Day").error, TProfileError::Missing);
    // Night exists, but a name that leads out of the profiles directory is rejected as a name. Day
    // is a valid name without a file, hence the other error.
    EXPECT_EQ(operations.Apply("../Night").error, TProfileError::BadName);
    EXPECT_EQ(queue.Count(), 0);
}

TEST_F(ProfileOperationsTest, ChangedEffectsGoToTheSettingsFileAsTheEffectsDialogSavesThem) {
    ASSERT_TRUE(operations.Apply("Night").Ok());
    const std::string text = ReadBytes(settings.Path());
    // The effect sections count channels from 0, so this is channels[2], channel 3, whose kind
    // Night sets to ekUpDown, written as 2.
    EXPECT_NE(text.find("[Effects on channel 2]\neffect type=2\n"), std::string::npos) << text;
}

TEST_F(ProfileOperationsTest, SaveThenListAndDelete) {
    ASSERT_TRUE(operations.Save("Day").Ok());
    // The list is sorted by name: Day comes first although Night was saved before it.
    EXPECT_EQ(operations.List(), (std::vector<std::string>{"Day", "Night"}));
    // Saving stores the setup that is running, so the new profile matches it at once and is the
    // active one without being applied.
    EXPECT_EQ(operations.Active(), "Day");
    EXPECT_TRUE(operations.Delete("Day").Ok());
    EXPECT_EQ(operations.List(), std::vector<std::string>{"Night"});
}

// ---- Software curves ----

using TFakeCurves = test::TFakeProfileCurves;

// Two points are enough: power 20 at 30 and power 100 at fullPowerAt. Curves on the same input
// with another fullPowerAt, such as 90 and 91, compare as different.
TSoftwareCurve CurveOn(std::string input, int fullPowerAt) {
    TSoftwareCurve curve;
    curve.inputs = {std::move(input)};
    curve.points = {{30, 20}, {fullPowerAt, 100}};
    return curve;
}

// Adds software curves to the setup through a fake that holds them and counts how often one is
// set.
class ProfileCurvesTest : public ProfileOperationsTest {
protected:
    ProfileCurvesTest() {
        operations.AttachCurves(curves);
        // Set straight on the fake, past the operations, so channel 1 has a curve but no section
        // in the settings file. The count goes back to 0 afterwards, so that it covers just the
        // sets a test causes.
        EXPECT_TRUE(curves.SetCurve(0, CurveOn("hwmon:k10temp/Tctl", 70))); // channel 1's, before
        curves.sets = 0;
    }
    // Night with channel 3 steered by its own curve in the profile.
    TProfile NightWithCurve() const {
        TProfile p = NightProfile();
        // The mode and the curve belong together: curve mode for a channel that has no curve,
        // neither its own nor the profile's, gets the whole profile refused.
        p.channels[2].mode = cmCurve;
        p.softwareCurves[2] = CurveOn("hwmon:nvme/Composite", 55);
        return p;
    }
    std::optional<TSoftwareCurve> SectionInSettings(int channel) const {
        // Reads the file's present contents, not the curves in memory. The channel counts from 1
        // here, so SectionInSettings(3) belongs to softwareCurves[2], unlike the effect sections,
        // which count from 0.
        return ReadSoftwareCurve(settings.Snapshot(), channel).curve;
    }

    TFakeCurves curves{control};
};

TEST_F(ProfileCurvesTest, ApplyingSetsTheProfilesCurvesWritesTheirSectionsAndRunsThem) {
    ASSERT_TRUE(store().Save("Curved", NightWithCurve()).Ok());
    ASSERT_TRUE(operations.Apply("Curved").Ok());
    EXPECT_EQ(curves.curves[2], NightWithCurve().softwareCurves[2]);
    EXPECT_EQ(curves.curves[0], CurveOn("hwmon:k10temp/Tctl", 70)) << "no section: the curve stays";
    // One set for one curve in the profile: channel 1's curve is not set again to the value it
    // already has.
    EXPECT_EQ(curves.sets, 1);
    EXPECT_EQ(SectionInSettings(3), NightWithCurve().softwareCurves[2]);
    EXPECT_EQ(SectionInSettings(1), std::nullopt) << "only the sections the profile changed are written";
    EXPECT_EQ(control.CaptureProfile().channels[2].mode, cmCurve);
    EXPECT_EQ(queue.Contents(), ProfileCommands(BaseProfile(), NightWithCurve()));
    EXPECT_EQ(operations.Active(), "Curved");
}

TEST_F(ProfileCurvesTest, SavingHoldsEveryChannelsCurve) {
    ASSERT_TRUE(curves.SetCurve(3, CurveOn("probe:4", 90)));
    ASSERT_TRUE(operations.Save("Mine").Ok());
    const TProfileLoad load = store().Load("Mine");
    ASSERT_TRUE(load.Ok()) << load.reason;
    // The comparison takes in the channels without a curve too: channels 1 and 4 have one here,
    // and the other two must load as empty.
    EXPECT_EQ(load.profile.softwareCurves, curves.curves);
    EXPECT_EQ(operations.Active(), "Mine");
    // One point moves from 90 to 91, which is enough for the running setup to stop matching the
    // saved profile.
    ASSERT_TRUE(curves.SetCurve(3, CurveOn("probe:4", 91)));
    EXPECT_NE(operations.Active(), "Mine") << "another curve is another setup";
}

TEST_F(ProfileCurvesTest, AProfileWithoutCurvesLeavesEveryCurveAlone) {
    ASSERT_TRUE(operations.Apply("Night").Ok());
    EXPECT_EQ(curves.sets, 0);
    EXPECT_EQ(curves.curves[0], CurveOn("hwmon:k10temp/Tctl", 70));
    // Channel 1 has a curve that Night does not mention, and Night still counts as active: a curve
    // the profile holds no section for is left out of the match.
    EXPECT_EQ(operations.Active(), "Night");
    EXPECT_EQ(SectionInSettings(1), std::nullopt);
}

// Curve mode for channel 2, whose curve the profile does not hold, refuses it after channel 3's
// curve has been set: that curve is taken back, and nothing reaches the file or the device.
TEST_F(ProfileCurvesTest, ARefusedProfilePutsTheCurvesBack) {
    TProfile profile = NightWithCurve();
    profile.channels[1].mode = cmCurve;
    ASSERT_TRUE(store().Save("Half", profile).Ok());
    const TProfileApplyResult result = operations.Apply("Half");
    EXPECT_EQ(result.error, TProfileError::Refused);
    EXPECT_EQ(result.reason, "the profile sets curve mode for a channel without a software curve");
    EXPECT_EQ(curves.curves[2], std::nullopt);
    EXPECT_EQ(curves.curves[0], CurveOn("hwmon:k10temp/Tctl", 70));
    EXPECT_EQ(SectionInSettings(3), std::nullopt);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(control.CaptureProfile(), BaseProfile());
}

TEST_F(ProfileCurvesTest, NoCurveIsSetWhileTheDeviceIsAway) {
    ASSERT_TRUE(store().Save("Curved", NightWithCurve()).Ok());
    // The temporary lock ends with this statement, so it is released before Apply runs.
    TDeviceState::TLocked(state)->linkState = TLinkState::Lost;
    EXPECT_EQ(operations.Apply("Curved").refusal, TChangeRefusal::Disconnected);
    // A device that is away is noticed before any curve is touched, so here nothing has to be put
    // back, unlike in the refusal above.
    EXPECT_EQ(curves.sets, 0);
    EXPECT_EQ(SectionInSettings(3), std::nullopt);
}

TEST_F(ProfileCurvesTest, ATimedProfileReturnsToTheCurvesFromBefore) {
    TProfile profile = NightWithCurve();
    // Channel 1 already has a curve, so the profile replaces one here, while for channel 3 it adds
    // one. The return treats the two differently.
    profile.softwareCurves[0] = CurveOn("probe:1", 40);
    ASSERT_TRUE(store().Save("Curved", profile).Ok());
    ASSERT_TRUE(operations.Apply("Curved", 10min).Ok());
    EXPECT_EQ(curves.curves[0], CurveOn("probe:1", 40));
    EXPECT_EQ(SectionInSettings(1), CurveOn("probe:1", 40));
    clock.Advance(10min);
    EXPECT_EQ(operations.Tick(), "Curved");
    EXPECT_EQ(curves.curves[0], CurveOn("hwmon:k10temp/Tctl", 70));
    // The return writes the old curve to the file as well. Channel 1 had no section before the
    // apply; now it has one, because the profile's section must not outlive the profile.
    EXPECT_EQ(SectionInSettings(1), CurveOn("hwmon:k10temp/Tctl", 70));
    // Channel 3 had no curve before: it keeps the profile's, and is no longer steered by it.
    EXPECT_EQ(curves.curves[2], profile.softwareCurves[2]);
    EXPECT_EQ(control.CaptureProfile().channels[2].mode, cmAuto);
}

// Effect keys out of the Effects dialog's ranges are read as it shows them, so a profile save (and
// the backup before a reset, which is one) still goes through.
TEST_F(ProfileOperationsTest, BadEffectKeysInTheSettingsFileBlockNoSave) {
    test::WriteBytes(settings.Path(), "[Effects on channel 0]\neffect type=3\nticksHigh=0\nrandomness=99\n"
                                      "[Effects on channel 3]\nticksPerDecrement=-4\ndecrement=1000\n");
    settings.Snapshot();
    LoadSettings(state, settings);
    const TProfileResult save = operations.Save("Backup");
    ASSERT_TRUE(save.Ok()) << save.reason;
    const TProfileLoad backup = store().Load("Backup");
    ASSERT_TRUE(backup.Ok()) << backup.reason;
    // Numbers out of range move to the nearest limit: 0 to 1, 99 to 50, -4 to 1 and 1000 to 100.
    // The unknown type 3 does not: it becomes ekFlicker, not ekUpDown, whose number is 2.
    EXPECT_EQ(backup.profile.channels[0].effectKind, ekFlicker);
    EXPECT_EQ(backup.profile.channels[0].ticksHigh, 1);
    EXPECT_EQ(backup.profile.channels[0].randomness, 50);
    EXPECT_EQ(backup.profile.channels[3].ticksPerDecrement, 1);
    EXPECT_EQ(backup.profile.channels[3].decrement, 100);
}

// An effect value that no profile can keep is named as the settings file's own key: that file,
// its section (which counts from 0) and its key; never the profile file, which is not written.
TEST_F(ProfileOperationsTest, AnEffectAProfileCannotKeepIsNamedAsTheSettingsFilesKey) {
    const struct {
        // Changes the model directly, since a bad value from the settings file would be brought
        // into range while loading. Each value lies just past its limit, such as 51 where 50 is
        // the highest.
        void (*spoil)(TDeviceModel&);
        std::string reason;
    } cases[] = {
        {[](TDeviceModel& m) { m.channels[1].effectKind = 3; },
         "[Effects on channel 1] effect type = 3 is out of range (0 to 2)"},
        {[](TDeviceModel& m) { m.effects[0].ticksHigh = 0; },
         "[Effects on channel 0] ticksHigh = 0 is out of range (1 to 100)"},
        {[](TDeviceModel& m) { m.effects[3].randomness = 51; },
         "[Effects on channel 3] randomness = 51 is out of range (0 to 50)"},
    };
    for (const auto& c : cases) {
        // Puts back a good setup in each round, so that the value spoiled in the round before
        // cannot be the one that is reported.
        control.ApplyProfile(BaseProfile(), TProfileSource::Captured);
        state.WithLock(c.spoil);
        const TProfileResult save = operations.Save("Backup");
        EXPECT_EQ(save.error, TProfileError::Refused);
        EXPECT_EQ(save.reason, settings.Path() + ": " + c.reason);
        // The check has to come before the write: a refused save leaves no file behind, not even a
        // partial one.
        EXPECT_FALSE(std::filesystem::exists(store().PathOf("Backup")));
    }
}

// ---- The pending return's file ---------------------------------------------------------------

// While a timed profile runs, its return is kept in a file beside the profiles; whatever ends the
// return removes the file.
struct TReturnEndCase {
    const char* name;
    // Ends the return in one particular way. It gets the objects as arguments because the rows are
    // created without a fixture at hand.
    std::function<void(TProfileOperations&, TDeviceControl&, test::TVirtualClock&)> end;
};

void PrintTo(const TReturnEndCase& row, std::ostream* out) {
    *out << row.name;
}

class PendingReturnFileTest : public ProfileOperationsTest,
                              public ::testing::WithParamInterface<TReturnEndCase> {
protected:
    std::string PendingPath() const { return PendingReturnPath(dir.Path("profiles")); }
};

TEST_P(PendingReturnFileTest, IsKeptWhileTheReturnWaits) {
    // Taken before the apply, to give the lower bound for the moment in the file. That moment is
    // on the system's clock, as the virtual clock would mean nothing to a later run.
    const auto before = std::chrono::system_clock::now();
    ASSERT_TRUE(operations.Apply("Night", 10min).Ok());
    const TPendingReturnLoad kept = LoadPendingReturn(PendingPath());
    ASSERT_TRUE(kept.pending.has_value()) << kept.problem;
    EXPECT_EQ(kept.pending->name, "Night");
    EXPECT_EQ(kept.pending->before, BaseProfile());
    // The file keeps whole seconds. An apply at 12:00:00.7 is due at 12:10:00.7 but kept as
    // 12:10:00, so the lower bound is rounded down too. The upper bound needs no rounding, as
    // cutting the fraction can just make the moment earlier.
    EXPECT_GE(kept.pending->due, std::chrono::floor<std::chrono::seconds>(before + 10min));
    EXPECT_LE(kept.pending->due, std::chrono::system_clock::now() + 10min);
    EXPECT_EQ(operations.List(), (std::vector<std::string>{"Night"})) << "the file is no profile";

    GetParam().end(operations, control, clock);
    EXPECT_FALSE(operations.Timed().has_value());
    EXPECT_FALSE(std::filesystem::exists(PendingPath()));
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, PendingReturnFileTest,
    ::testing::Values(
        TReturnEndCase{"TheReturn",
                       [](TProfileOperations& o, TDeviceControl&, test::TVirtualClock& c) {
                           // Only the virtual clock moves. The running program times its return by
                           // that clock and does not look at the moment in the file.
                           c.Advance(10min);
                           o.Tick();
                       }},
        TReturnEndCase{"AProfileForGood", [](TProfileOperations& o, TDeviceControl&,
                                             test::TVirtualClock&) { ASSERT_TRUE(o.Apply("Night").Ok()); }},
        TReturnEndCase{"AChangeByHand",
                       [](TProfileOperations& o, TDeviceControl& control, test::TVirtualClock&) {
                           // Changes channel 4 from 30 to 20 through the control, which is not
                           // told about the file. The tick that follows notices the change, ends
                           // the return and removes the file.
                           ASSERT_TRUE(control.SetManualPower(3, 20));
                           o.Tick();
                       }},
        TReturnEndCase{"TheProgramsEnd", [](TProfileOperations& o, TDeviceControl&,
                                            test::TVirtualClock&) { EXPECT_TRUE(o.Finish()); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A start after a run that ended without its shutdown, with the device still on Night: the return
// is taken over, and goes out at its moment once the device has been read.
struct TResumeCase {
    // One start of the program: how the moment in the file lies to the present, whether the device
    // has been read, when the return must go out, and a phrase the message must contain.
    const char* name;
    std::chrono::minutes dueIn; // by the system's clock, from now; negative: passed
    bool deviceRead;
    std::chrono::minutes returnsAfter; // on the program's clock, from the start; 0: at the first tick
    const char* told;
};

void PrintTo(const TResumeCase& row, std::ostream* out) {
    *out << row.name;
}

class PendingReturnResumeTest : public ProfileOperationsTest,
                                public ::testing::WithParamInterface<TResumeCase> {};

TEST_P(PendingReturnResumeTest, SendsTheReturnAtItsMomentOnceTheDeviceIsRead) {
    const TResumeCase& c = GetParam();
    const std::string path = PendingReturnPath(dir.Path("profiles"));
    // Writes the file directly, as a run that was cut off would have left it, with the base setup
    // as the one to return to.
    SavePendingReturn(path, {"Night", std::chrono::system_clock::now() + c.dueIn, BaseProfile()});
    control.ApplyProfile(NightProfile(), TProfileSource::Captured); // the device as the run left it
    queue.Clear();
    {
        TDeviceState::TLocked model(state);
        model->refreshStage = c.deviceRead ? TRefreshStage::Done : TRefreshStage::Reading;
    }

    // Stands for the restarted program: it shares the device state, files and clock, but knows
    // nothing of a timed profile until it reads the file. The fixture's own operations are not
    // used from here on.
    TProfileOperations restarted{control, state, settings, TProfileStore(dir.Path("profiles")), clock};
    const std::optional<std::string> told = restarted.ResumePendingReturn();
    ASSERT_TRUE(told.has_value());
    EXPECT_NE(told->find(c.told), std::string::npos) << *told;
    // Even a moment that has passed is taken over as a waiting return. Resuming sends nothing by
    // itself; that is left to Tick, which knows whether the device can take it.
    ASSERT_TRUE(restarted.Timed().has_value());
    EXPECT_TRUE(restarted.Timed()->resumed);
    EXPECT_EQ(restarted.Timed()->name, "Night");

    if (c.returnsAfter > 0min) {
        // The file keeps the moment in whole seconds by the system's clock, which moved on while
        // the test wrote it: the moment is known to within two seconds.
        clock.Advance(c.returnsAfter - 2s);
        // In the row with 60 minutes this tick comes at 59:58 and must do nothing. Two seconds
        // later the moment has surely been reached.
        restarted.Tick();
        EXPECT_EQ(control.CaptureProfile(), NightProfile()) << "not yet";
        clock.Advance(2s);
    }
    if (!c.deviceRead) {
        restarted.Tick();
        EXPECT_EQ(control.CaptureProfile(), NightProfile()) << "not before the device has been read";
        // This lock lasts to the end of the if block, so it is released before the tick that sends
        // the return.
        TDeviceState::TLocked model(state);
        model->refreshStage = TRefreshStage::Done;
    }
    restarted.Tick();
    EXPECT_EQ(control.CaptureProfile(), BaseProfile());
    // A diff can be sent because the model holds what the device really runs. Before the reading
    // is done there would be no sound setup to compare with.
    EXPECT_EQ(queue.Contents(), ProfileCommands(NightProfile(), BaseProfile()));
    EXPECT_FALSE(std::filesystem::exists(path));
}

INSTANTIATE_TEST_SUITE_P(Profiles, PendingReturnResumeTest,
                         ::testing::Values(TResumeCase{"Passed", -5min, true, 0min, "was to end at"},
                                           TResumeCase{"PassedBeforeTheDeviceIsRead", -5min, false, 0min,
                                                       "was to end at"},
                                           TResumeCase{"StillToCome", 60min, true, 60min, "runs on until"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProfileOperationsTest, AnUnreadablePendingReturnIsReportedAndDropped) {
    const std::string path = PendingReturnPath(dir.Path("profiles"));
    std::filesystem::create_directories(dir.Path("profiles"));
    // The text names the profile but holds neither a moment nor a setup to return to. The
    // temporary stream closes at the end of the statement, so the text is in the file before it is
    // read.
    std::ofstream(path) << "[Return]\nProfile=Night\n";
    const std::optional<std::string> told = operations.ResumePendingReturn();
    ASSERT_TRUE(told.has_value());
    EXPECT_NE(told->find(path), std::string::npos) << *told;
    EXPECT_FALSE(operations.Timed().has_value());
    EXPECT_FALSE(std::filesystem::exists(path));
    // The first call removed the file, so the problem is reported once and not at each start.
    EXPECT_EQ(operations.ResumePendingReturn(), std::nullopt);
}

} // namespace
} // namespace kovarin
