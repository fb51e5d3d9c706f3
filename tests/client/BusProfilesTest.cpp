// SPDX-License-Identifier: GPL-3.0-or-later
// The profiles of a window over the bus against a real service on a private session bus: each
// operation gives what the same operation gives in the service's own process, with the same error
// kind and the same English reason, and does the same to the device.

#include "client/BusProfiles.h"
#include "ServiceOnBus.h"
#include "core/InProcessProfiles.h"
#include "device/Protocol.h"
#include "remote/ControllerService.h"
#include "tests/support/ProfileSetup.h"
#include "tests/support/ReadDevice.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualClock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <utility>

namespace kovarin {
namespace {

using namespace std::chrono_literals;

// One program's profiles: a device read in full with the profile tests' setup, its settings file
// and its profiles folder, on a virtual clock that stands still.
struct TWorld {
    // Members are initialised in the order they are declared, not in the order of this list, so
    // `operations` has to stay the last member: it is built from the others.
    explicit TWorld(const test::TTempDir& dir)
        : settings(dir.Path("kovarin-controller.INI")),
          operations(control, state, settings, TProfileStore(dir.Path("profiles")), clock) {
        // The device gets a known setup before a case prepares anything, so both runs of a case
        // start from the same one.
        control.ApplyProfile(test::ReadSetupProfile({.alarmHalfDegrees = 110, .hysteresisHalfDegrees = 4}),
                             TProfileSource::Captured);
        // Whatever commands the setup queued are dropped here, so that a case's `sent` holds only
        // what came after it.
        queue.Clear();
    }

    // Puts the device into a state in which changes are refused, such as still being read or
    // having lost its link. Both fields are set through one TLocked, which ends with the function.
    void SetDevice(TRefreshStage stage, TLinkState link) {
        TDeviceState::TLocked model(state);
        model->refreshStage = stage;
        model->linkState = link;
    }

    test::TReadDeviceState state;
    TCommandQueue queue;
    TDeviceControl control{state, queue};
    TIniFile settings;
    test::TVirtualClock clock;
    TProfileOperations operations;
};

// What an operation gave, and what the profiles and the device show after it.
struct TOutcome {
    // Fields that an operation has no answer for keep these defaults. The `Gave` overloads fill
    // the first four, and `Run` reads the rest from the profiles and the queue afterwards.
    TProfileError error = TProfileError::None;
    std::string reason;
    TChangeRefusal refusal = TChangeRefusal::None;
    std::string backupName; // a reset's, when it went out
    std::vector<std::string> listed;
    std::optional<std::string> active;
    std::vector<std::pair<std::string, std::string>> refusedFiles;
    std::optional<TTimedProfileView> timed;
    std::vector<TCommandPair> sent;

    // Compares all members, so a field added to TOutcome takes part in the comparison of the two
    // faces without further code.
    bool operator==(const TOutcome&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails. A new field of
// TOutcome has to be added here by hand to appear in the message. The enums print as their
// numbers.
void PrintTo(const TOutcome& outcome, std::ostream* out) {
    *out << "{error " << static_cast<int>(outcome.error) << ", reason \"" << outcome.reason << "\", refusal "
         << static_cast<int>(outcome.refusal) << ", backup \"" << outcome.backupName << "\", listed";
    for (const std::string& name : outcome.listed) {
        *out << " \"" << name << "\"";
    }
    *out << ", active \"" << outcome.active.value_or("-") << "\", refused files";
    for (const auto& [path, reason] : outcome.refusedFiles) {
        *out << " " << path << " (" << reason << ")";
    }
    if (outcome.timed) {
        *out << ", timed \"" << outcome.timed->name << "\" " << outcome.timed->left.count() << " s"
             << (outcome.timed->resumed ? " resumed" : "");
    }
    *out << ", " << outcome.sent.size() << " commands sent}";
}

TOutcome Gave(const TProfileResult& result) {
    TOutcome outcome;
    outcome.error = result.error;
    outcome.reason = result.reason;
    return outcome;
}

TOutcome Gave(const TProfileApplyResult& result) {
    // The cast picks the overload for the base class. Without it the call would choose this same
    // function again and never end.
    TOutcome outcome = Gave(static_cast<const TProfileResult&>(result));
    outcome.refusal = result.refusal;
    return outcome;
}

TOutcome Gave(const TResetBackup& backup) {
    TOutcome outcome = Gave(backup.saved);
    outcome.refusal = backup.refusal;
    // The service names its backup only in a reply; a failure says why, not under which name.
    outcome.backupName = backup.saved.Ok() && backup.refusal == TChangeRefusal::None ? backup.name : "";
    return outcome;
}

// The files a case starts from, beside the device's setup.
void SaveQuietAndLoud(TWorld& world) {
    // "Quiet" is the device's present setup, so it is the active profile until something else is
    // applied. A failed ASSERT leaves only this helper; the case itself goes on.
    ASSERT_TRUE(world.operations.Save("Quiet").Ok());
    // "Loud" differs from "Quiet" in two values, the PWM frequency and the first channel's manual
    // power, which is enough for applying it to send commands and to change the active profile.
    TProfile loud = world.control.CaptureProfile();
    loud.pwmFrequency = 220;
    loud.channels[0].manualPower = 90;
    // Goes straight to the store with the altered copy, since the operations' own Save takes the
    // device's setup, which has to stay "Quiet".
    ASSERT_TRUE(world.operations.Store().Save("Loud", loud).Ok());
}

void WriteProfileFile(const TWorld& world, const std::string& file, const std::string& text) {
    // An output stream creates no folders, and none exists yet when the case has saved no profile.
    // For a folder that is already there this does nothing.
    std::filesystem::create_directories(world.operations.Store().Folder());
    // The stream is a temporary, so it is closed at the end of this statement and the text is in
    // the file before the operation reads it.
    std::ofstream(world.operations.Store().Folder() + "/" + file) << text;
}

// One row of the table. `prepare` and `operation` run twice, once for each face and each time on a
// fresh world, so they must not keep anything between the runs. `alsoShows` sees only the
// in-process outcome; the comparison of the two outcomes carries its checks over to the bus.
struct TProfileCase {
    const char* name;
    std::function<void(TWorld&)> prepare;
    std::function<TOutcome(IProfileFace&)> operation;
    // What the operation gives in the service's own process, which the bus must give too.
    TProfileError expected;
    std::function<void(const TOutcome&)> alsoShows = [](const TOutcome&) {};
};

void PrintTo(const TProfileCase& profileCase, std::ostream* out) {
    *out << profileCase.name;
}

const TProfileCase ProfileCases[] = {
    {"ListsTheProfilesAndTicksTheMatchingOne", SaveQuietAndLoud, [](IProfileFace&) { return TOutcome{}; },
     TProfileError::None,
     [](const TOutcome& o) {
         // "Quiet" was saved first, yet "Loud" is expected first: the list does not follow the
         // order of saving.
         EXPECT_EQ(o.listed, (std::vector<std::string>{"Loud", "Quiet"}));
         EXPECT_EQ(o.active, "Quiet");
     }},
    {"ListsAFileWhoseNameNoProfileMayHaveWithWhy",
     [](TWorld& w) {
         SaveQuietAndLoud(w);
         WriteProfileFile(w, "tea.time.ini", "[General]\n");
     },
     [](IProfileFace&) { return TOutcome{}; }, TProfileError::None,
     [](const TOutcome& o) {
         // ASSERT rather than EXPECT, because the next checks read element 0, which an empty list
         // does not have.
         ASSERT_EQ(o.refusedFiles.size(), 1u);
         // Only the end of the path is fixed, as the temporary folder before it is not known to
         // the case.
         EXPECT_TRUE(o.refusedFiles[0].first.ends_with("/profiles/tea.time.ini"));
         EXPECT_NE(o.refusedFiles[0].second.find("refused, invalid profile name \"tea.time\""),
                   std::string::npos);
     }},
    {"SavesTheSetup", [](TWorld&) {}, [](IProfileFace& p) { return Gave(p.Save("Evening")); },
     TProfileError::None,
     [](const TOutcome& o) {
         EXPECT_EQ(o.listed, std::vector<std::string>{"Evening"});
         EXPECT_EQ(o.active, "Evening");
     }},
    {"AppliesAProfileForGood", SaveQuietAndLoud, [](IProfileFace& p) { return Gave(p.Apply("Loud")); },
     TProfileError::None,
     [](const TOutcome& o) {
         // "Loud" already counts as active while its commands are still in the queue.
         EXPECT_EQ(o.active, "Loud");
         EXPECT_FALSE(o.sent.empty());
         EXPECT_FALSE(o.timed);
     }},
    {"AppliesAProfileForHalfAnHourAndShowsItTimed", SaveQuietAndLoud,
     [](IProfileFace& p) { return Gave(p.Apply("Loud", 30min)); }, TProfileError::None,
     [](const TOutcome& o) {
         // 30 minutes are 1800 seconds, and none have passed: the world's clock stands still, so
         // the time left can be compared exactly.
         EXPECT_EQ(o.timed, (TTimedProfileView{"Loud", 1800s, false}));
     }},
    {"RunsFullSpeedForAQuarterOfAnHour", SaveQuietAndLoud,
     [](IProfileFace& p) { return Gave(p.ApplyFullSpeed(15min)); }, TProfileError::None,
     [](const TOutcome& o) {
         EXPECT_EQ(o.timed, (TTimedProfileView{std::string(FullSpeedProfileName), 900s, false}));
         EXPECT_FALSE(o.sent.empty());
     }},
    {"DeletesAProfile", SaveQuietAndLoud, [](IProfileFace& p) { return Gave(p.Delete("Quiet")); },
     TProfileError::None, [](const TOutcome& o) { EXPECT_EQ(o.listed, std::vector<std::string>{"Loud"}); }},
    {"NoSuchProfileToApply", SaveQuietAndLoud, [](IProfileFace& p) { return Gave(p.Apply("Absent")); },
     TProfileError::Missing,
     [](const TOutcome& o) {
         EXPECT_TRUE(o.reason.starts_with("no profile named \"Absent\" (")) << o.reason;
     }},
    {"NoSuchProfileToDelete", SaveQuietAndLoud, [](IProfileFace& p) { return Gave(p.Delete("Absent")); },
     TProfileError::Missing},
    {"ARefusedFileIsNotApplied",
     [](TWorld& w) { WriteProfileFile(w, "Broken.ini", "[General]\nPWM frequency=150\n"); },
     [](IProfileFace& p) { return Gave(p.Apply("Broken")); }, TProfileError::Refused,
     [](const TOutcome& o) {
         EXPECT_NE(o.reason.find("/profiles/Broken.ini: ["), std::string::npos) << o.reason;
         // The file does give a PWM frequency, but a refused file sends nothing at all, not even
         // the values it has.
         EXPECT_TRUE(o.sent.empty());
     }},
    {"AnInvalidNameIsNotSaved", [](TWorld&) {}, [](IProfileFace& p) { return Gave(p.Save("tea/time")); },
     TProfileError::BadName,
     [](const TOutcome& o) {
         EXPECT_EQ(o.reason, "invalid profile name \"tea/time\": use 1 to 32 ASCII letters, digits, spaces, "
                             "'-' or '_'");
     }},
    {"ANameWithALeadingSpaceIsNotApplied", SaveQuietAndLoud,
     [](IProfileFace& p) { return Gave(p.Apply(" Loud")); }, TProfileError::BadName},
    {"WhileTheDeviceIsNotReadyNoProfileIsApplied",
     [](TWorld& w) {
         // The profiles have to be saved before the device's state changes, since a device that is
         // still being read refuses a save as well.
         SaveQuietAndLoud(w);
         w.SetDevice(TRefreshStage::Reading, TLinkState::Connected);
     },
     [](IProfileFace& p) { return Gave(p.Apply("Loud", 30min)); }, TProfileError::Refused,
     [](const TOutcome& o) {
         // TProfileError::Refused also stands for a file that was refused; `refusal` tells that
         // the device's state was the cause here.
         EXPECT_EQ(o.refusal, TChangeRefusal::NotReady);
         // A refused apply must not start its half hour either.
         EXPECT_FALSE(o.timed);
         EXPECT_TRUE(o.sent.empty());
     }},
    {"WhileTheDeviceIsAwayFullSpeedIsRefused",
     [](TWorld& w) { w.SetDevice(TRefreshStage::Done, TLinkState::Lost); },
     [](IProfileFace& p) { return Gave(p.ApplyFullSpeed(15min)); }, TProfileError::Refused,
     [](const TOutcome& o) { EXPECT_EQ(o.refusal, TChangeRefusal::Disconnected); }},
    {"WhileTheDeviceIsNotReadyNoSetupIsSaved",
     [](TWorld& w) { w.SetDevice(TRefreshStage::Reading, TLinkState::Connected); },
     [](IProfileFace& p) { return Gave(p.Save("Evening")); }, TProfileError::Refused,
     [](const TOutcome& o) {
         EXPECT_EQ(o.reason, DeviceTakesNoChangeReason);
         EXPECT_TRUE(o.listed.empty());
     }},
    {"AFolderThatCannotBeWrittenFailsTheSave",
     [](TWorld& w) { std::ofstream(w.operations.Store().Folder()) << "a file where the folder should be"; },
     [](IProfileFace& p) { return Gave(p.Save("Evening")); }, TProfileError::WriteFailed,
     [](const TOutcome& o) { EXPECT_TRUE(o.reason.starts_with("Unable to write to ")) << o.reason; }},
    {"AResetKeepsTheSetupAsAProfileFirst", [](TWorld&) {},
     [](IProfileFace& p) { return Gave(p.ResetWithBackup()); }, TProfileError::None,
     [](const TOutcome& o) {
         // The name carries the fixed moment of test::ResetMoment. Hours and minutes are joined by
         // '-' because a profile name may not hold a colon, and the whole is 29 characters long,
         // within the limit of 32.
         EXPECT_EQ(o.backupName, "Before reset 2027-01-04 03-41");
         EXPECT_EQ(o.listed, std::vector<std::string>{"Before reset 2027-01-04 03-41"});
         // The reset is the only command: keeping the backup sends nothing to the device.
         EXPECT_EQ(o.sent, (std::vector<TCommandPair>{{cmdResetHardware, NoArgument}}));
     }},
    {"AResetWhoseBackupCannotBeSavedIsNotSent",
     [](TWorld& w) { std::ofstream(w.operations.Store().Folder()) << "a file where the folder should be"; },
     [](IProfileFace& p) { return Gave(p.ResetWithBackup()); }, TProfileError::WriteFailed,
     [](const TOutcome& o) {
         EXPECT_TRUE(o.reason.starts_with("Unable to write to ")) << o.reason;
         // The backup comes before the reset, so when it fails the device keeps its setup.
         EXPECT_TRUE(o.sent.empty());
     }},
    {"AResetWhoseSetupNoProfileKeepsIsNotSent",
     [](TWorld& w) { TDeviceState::TLocked(w.state)->effects[2].randomness = 99; },
     [](IProfileFace& p) { return Gave(p.ResetWithBackup()); }, TProfileError::Refused,
     [](const TOutcome& o) {
         // The reason names the settings file, not a profile, and its channel number is the index
         // into `effects` as it stands.
         EXPECT_NE(
             o.reason.find("kovarin-controller.INI: [Effects on channel 2] randomness = 99 is out of range"),
             std::string::npos)
             << o.reason;
         EXPECT_TRUE(o.sent.empty());
     }},
    {"WhileTheDeviceIsNotRespondingNoResetGoesOut",
     [](TWorld& w) { w.SetDevice(TRefreshStage::Done, TLinkState::NotResponding); },
     [](IProfileFace& p) { return Gave(p.ResetWithBackup()); }, TProfileError::Refused,
     [](const TOutcome& o) {
         EXPECT_EQ(o.refusal, TChangeRefusal::NotResponding);
         // The refusal comes before the backup, so no profile is left behind for a reset that
         // never went out.
         EXPECT_TRUE(o.listed.empty());
         EXPECT_TRUE(o.sent.empty());
     }},
};

class BusProfiles : public ::testing::TestWithParam<TProfileCase> {
protected:
    void SetUp() override { ASSERT_TRUE(bus.Start()); }

    // A world as the case prepares it, in the same folder for both faces, so that the reasons
    // name the same files.
    TWorld& Fresh() {
        // The old world ends before its files are removed, so nothing its destructors do can reach
        // the folder of the new one.
        world.reset();
        // Empties the folder but keeps the folder itself, so its path stays the same for both
        // runs.
        for (const auto& entry : std::filesystem::directory_iterator(dir.Dir())) {
            std::filesystem::remove_all(entry.path());
        }
        world = std::make_unique<TWorld>(dir);
        GetParam().prepare(*world);
        return *world;
    }

    // Runs the case's operation on `profiles` and reads what they show afterwards.
    TOutcome Run(IProfileFace& profiles) {
        TOutcome outcome = GetParam().operation(profiles);
        outcome.listed = profiles.List();
        outcome.active = profiles.Active();
        for (const TProfileStore::TRefusedFile& file : profiles.RefusedFiles()) {
            outcome.refusedFiles.emplace_back(file.path, file.reason);
        }
        outcome.timed = profiles.Timed();
        // Read from the world's queue, not through `profiles`: over the bus this shows what really
        // reached the device's side in the service.
        outcome.sent = world->queue.Contents();
        return outcome;
    }

    TOutcome InProcess() {
        TWorld& here = Fresh();
        // The same moment is given to the service in `OverTheBus`, otherwise the backups of the
        // two runs would have different names.
        TInProcessProfiles profiles(here.operations, here.control, test::ResetMoment);
        return Run(profiles);
    }

    // The target holds pointers into the world, which stays alive in the fixture after this
    // returns. The next `Fresh` would destroy it while the service is still attached, so this run
    // comes last in a test.
    TOutcome OverTheBus() {
        TWorld& there = Fresh();
        TControllerService::TTarget target;
        target.control = &there.control;
        target.profiles = &there.operations;
        target.now = test::ResetMoment;
        bus.service.Attach(std::move(target));
        TBusProfiles profiles(*bus.link);
        return Run(profiles);
    }

    test::TTempDir dir;
    test::TServiceOnBus bus;
    std::unique_ptr<TWorld> world;
};

TEST_P(BusProfiles, GiveWhatTheServicesOwnProcessGives) {
    const TOutcome here = InProcess();
    // The in-process outcome is checked against the case first, so a wrong expectation shows apart
    // from a difference that the bus makes.
    EXPECT_EQ(here.error, GetParam().expected) << here.reason;
    GetParam().alsoShows(here);
    // This run wipes the files of the first one; `here` is a copy of what they showed and stays
    // valid.
    const TOutcome there = OverTheBus();
    EXPECT_EQ(there, here);
}

// The case's name becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, BusProfiles, ::testing::ValuesIn(ProfileCases),
                         [](const ::testing::TestParamInfo<TProfileCase>& info) { return info.param.name; });

} // namespace
} // namespace kovarin
