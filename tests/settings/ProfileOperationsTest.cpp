// SPDX-License-Identifier: GPL-3.0-or-later
// The profile operations every front end shares, on the virtual clock: a timed profile returns at
// its moment as the same kind of diff, a change by hand or another profile cancels the return, and
// a program that ends while one runs queues the return first.

#include "settings/ProfileOperations.h"
#include "settings/ProgramSettings.h"

#include "FileBytes.h"
#include "tests/support/ProfileSetup.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualClock.h"

#include <gtest/gtest.h>

#include <mutex>

namespace kovarin {
namespace {

using namespace std::chrono_literals;
using test::ReadBytes;
using test::TTempDir;

// Channel 2 plays the default effect.
TProfile BaseProfile() {
    TProfile p =
        test::ReadSetupProfile({.alarmHalfDegrees = 111, .hysteresisHalfDegrees = 4, .visualAlarm = true});
    p.channels[1].mode = cmEffect;
    return p;
}

// Quiet nights: lower curves, the lamp on channel 2 off, channel 4 held at 30 %.
TProfile NightProfile() {
    TProfile p = BaseProfile();
    for (TProfileChannel& ch : p.channels) {
        ch.curvePower = {0, 10, 20, 30, 40, 50};
    }
    p.channels[1].mode = cmManual;
    p.channels[1].manualPower = 0;
    p.channels[3].mode = cmManual;
    p.channels[3].manualPower = 30;
    p.channels[2].effectKind = ekUpDown;
    p.pwmFrequency = 100;
    return p;
}

class ProfileOperationsTest : public ::testing::Test {
protected:
    ProfileOperationsTest() {
        {
            TDeviceState::TLocked model(state);
            model->refreshStage = TRefreshStage::Done;
        }
        control.ApplyProfile(BaseProfile(), TProfileSource::Captured); // the device as read
        queue.Clear();
        EXPECT_TRUE(store().Save("Night", NightProfile()).Ok());
    }

    const TProfileStore& store() const { return operations.Store(); }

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
    EXPECT_EQ(queue.Contents(), ProfileCommands(BaseProfile(), NightProfile()));
    ASSERT_TRUE(operations.Timed().has_value());
    EXPECT_EQ(operations.Timed()->name, "Night");
    EXPECT_EQ(operations.Timed()->until, clock.Now() + 10min);
    EXPECT_EQ(operations.Active(), "Night");
    queue.Clear();

    clock.Advance(10min - 1ns);
    operations.Tick();
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_TRUE(operations.Timed().has_value());

    clock.Advance(1ns);
    operations.Tick();
    EXPECT_EQ(queue.Contents(), ProfileCommands(NightProfile(), BaseProfile()));
    EXPECT_EQ(control.CaptureProfile(), BaseProfile());
    EXPECT_FALSE(operations.Timed().has_value());
    EXPECT_EQ(operations.Active(), std::nullopt);
}

TEST_F(ProfileOperationsTest, AChangeByHandCancelsTheReturn) {
    ASSERT_TRUE(operations.Apply("Night", 10min).Ok());
    clock.Advance(1min);
    operations.Tick();
    ASSERT_TRUE(control.SetManualPower(3, 45));
    queue.Clear();
    clock.Advance(20min);
    operations.Tick();
    EXPECT_FALSE(operations.Timed().has_value());
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(control.CaptureProfile().channels[3].manualPower, 45);
    EXPECT_EQ(control.CaptureProfile().pwmFrequency, 100); // the rest of Night stays
}

TEST_F(ProfileOperationsTest, AnotherProfileCancelsTheReturn) {
    ASSERT_TRUE(operations.ApplyFullSpeed(15min).Ok());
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
    EXPECT_EQ(control.CaptureProfile(), FullSpeedProfile(BaseProfile()));
    clock.Advance(15min);
    operations.Tick();
    EXPECT_EQ(control.CaptureProfile(), BaseProfile());
}

TEST_F(ProfileOperationsTest, EndingWhileATimedProfileRunsQueuesTheReturn) {
    EXPECT_FALSE(operations.Finish()); // nothing runs: nothing to send
    ASSERT_TRUE(operations.Apply("Night", 10min).Ok());
    queue.Clear();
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
    EXPECT_FALSE(operations.Finish());
    EXPECT_EQ(queue.Count(), 0);
}

TEST_F(ProfileOperationsTest, AReturnTheDeviceCannotTakeNowWaitsForTheNextTick) {
    ASSERT_TRUE(operations.Apply("Night", 10min).Ok());
    queue.Clear();
    {
        TDeviceState::TLocked model(state);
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
    EXPECT_EQ(result.error, TProfileError::Refused);
    EXPECT_EQ(result.refusal, TChangeRefusal::Disconnected);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_FALSE(operations.Timed().has_value());
}

TEST_F(ProfileOperationsTest, MissingAndBadNamesSendNothing) {
    EXPECT_EQ(operations.Apply("Day").error, TProfileError::Missing);
    EXPECT_EQ(operations.Apply("../Night").error, TProfileError::BadName);
    EXPECT_EQ(queue.Count(), 0);
}

TEST_F(ProfileOperationsTest, ChangedEffectsGoToTheSettingsFileAsTheEffectsDialogSavesThem) {
    ASSERT_TRUE(operations.Apply("Night").Ok());
    const std::string text = ReadBytes(settings.Path());
    EXPECT_NE(text.find("[Effects on channel 2]\neffect type=2\n"), std::string::npos) << text;
}

TEST_F(ProfileOperationsTest, SaveThenListAndDelete) {
    ASSERT_TRUE(operations.Save("Day").Ok());
    EXPECT_EQ(operations.List(), (std::vector<std::string>{"Day", "Night"}));
    EXPECT_EQ(operations.Active(), "Day");
    EXPECT_TRUE(operations.Delete("Day").Ok());
    EXPECT_EQ(operations.List(), std::vector<std::string>{"Night"});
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
        control.ApplyProfile(BaseProfile(), TProfileSource::Captured);
        state.WithLock(c.spoil);
        const TProfileResult save = operations.Save("Backup");
        EXPECT_EQ(save.error, TProfileError::Refused);
        EXPECT_EQ(save.reason, settings.Path() + ": " + c.reason);
        EXPECT_FALSE(std::filesystem::exists(store().PathOf("Backup")));
    }
}

} // namespace
} // namespace kovarin
