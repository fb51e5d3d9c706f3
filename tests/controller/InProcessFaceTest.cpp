// SPDX-License-Identifier: GPL-3.0-or-later
// The windows' face on a controller in their own process: what it passes on of the controller's
// signals and beats, and how its settings saves report a file that cannot be written.

#include "core/InProcessFace.h"
#include "core/Controller.h"
#include "settings/IniText.h"
#include "settings/SoftwareCurveSettings.h"
#include "tests/support/ReadDevice.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kovarin {
namespace {

// Runs a TInProcessFace in two set-ups and checks what comes out of it. Over a whole controller,
// the tests change the model or emit the controller's signals and listen on the face's own signal
// carrier. Over loose parts (state, control and settings file), they call the face's saves and
// then look at the command queue, the reported failures and the file. Each test makes its own
// temporary folder before the objects that use paths in it, so the folder is destroyed after them.
TController QuietController(const test::TTempDir& dir) {
    TControllerOptions options;
    options.settingsPath = dir.Path("kovarin-controller.INI");
    TControllerParts parts;
    parts.clock = std::make_unique<TSteadyClock>();
    // Returned as a temporary, so the controller is built directly in the caller's variable and is
    // never moved.
    return TController(std::move(options), std::move(parts));
}

TEST(InProcessFaceTest, ABeatReachesTheFaceAsWhatTheControllersCopyHolds) {
    test::TTempDir dir;
    TController controller = QuietController(dir);
    TInProcessFace face(controller);
    {
        // The lock is held to the end of this block and must be released before the beat, which
        // locks the same state.
        TDeviceState::TLocked model(controller.State());
        // The alarm needs all of this: a sensor index other than 0, an alarm temperature other
        // than 0, and a reading at or above it, here 80 against 60.
        model->channels[2].sensorIndex = 1;
        model->channels[2].relevantTemp = 80;
        model->channels[2].tempWarn = 60;
        model->channels[2].outputLevel = 40;
        model->channels[1].rpm = 720;
        model->loadHidden = true;
    }
    std::vector<TFaceSnapshot> beats;
    std::vector<bool> changes;
    // Connected without a receiver object, the lambda runs inside the emitting call, so both
    // vectors are filled when Heartbeat() returns and no event loop is needed.
    QObject::connect(&face.Signals(), &TControllerFaceSignals::heartbeat,
                     [&](const TFaceSnapshot& snapshot, bool alarmsChanged) {
                         beats.push_back(snapshot);
                         changes.push_back(alarmsChanged);
                     });
    // Compared as a difference, so that locks taken during the set-up do not count.
    const uint64_t before = controller.State().LocksTaken();
    controller.Heartbeat();
    EXPECT_EQ(controller.State().LocksTaken() - before, 1u)
        << "the face reads the beat's copy, not the model";
    // Stops the test here if no beat came, since the checks below index beats[0].
    ASSERT_EQ(beats.size(), 1u);
    EXPECT_EQ(changes, std::vector<bool>{true}); // the over-temperature alarm starts
    EXPECT_EQ(beats[0].overview.outputLevels[2], 40);
    EXPECT_EQ(beats[0].fans.rpm[1], 720);
    EXPECT_TRUE(beats[0].general.loadHidden);
    EXPECT_EQ(beats[0].alarmInputs.channels[2].relevantTemp, 80);
    EXPECT_EQ(beats[0].alarmInputs.channels[2].tempWarn, 60);
}

TEST(InProcessFaceTest, PassesOnEverySignalOfTheController) {
    test::TTempDir dir;
    TController controller = QuietController(dir);
    TInProcessFace face(controller);
    std::vector<std::string> heard;
    TControllerFaceSignals& carrier = face.Signals();
    QObject::connect(&carrier, &TControllerFaceSignals::started, [&] { heard.push_back("started"); });
    QObject::connect(&carrier, &TControllerFaceSignals::refreshCompleted,
                     [&](const TChannelSetup& setup, bool alarmsChanged) {
                         heard.push_back("refresh " + std::to_string(setup.modes[3]) +
                                         (alarmsChanged ? " alarms" : ""));
                     });
    QObject::connect(&carrier, &TControllerFaceSignals::linkChanged, [&] { heard.push_back("link"); });
    QObject::connect(&carrier, &TControllerFaceSignals::showRequested, [&] { heard.push_back("show"); });
    QObject::connect(&carrier, &TControllerFaceSignals::profilesChanged,
                     [&] { heard.push_back("profiles"); });

    TChannelSetup setup;
    // cmEffect has the value 2, so with the alarm flag set the refresh is heard as "refresh 2
    // alarms".
    setup.modes[3] = cmEffect;
    emit controller.started();
    emit controller.refreshCompleted(setup, true);
    emit controller.linkChanged();
    emit controller.showRequested();
    emit controller.profilesChanged();

    EXPECT_EQ(heard, (std::vector<std::string>{"started", "refresh 2 alarms", "link", "show", "profiles"}));
}

// A face over the parts of a window on its own, with a settings file in a temporary folder.
struct TFaceOverParts {
    // The order of the members matters: settings takes its path from dir, control refers to state
    // and queue, and face is built over state, control and settings. Destruction runs the other
    // way, so the folder goes last.
    test::TTempDir dir;
    test::TReadDeviceState state; // read once: the device takes changes
    TCommandQueue queue;
    TDeviceControl control{state, queue};
    TIniFile settings{dir.Path("kovarin-controller.INI")};
    TInProcessFace face{TInProcessParts{state, control, settings}};
    std::vector<std::string> failures;
    // Captures this, so a copy of the struct would still report into the original's failures.
    TSettingsFailure failed = [this](const TSettingsWriteError& error) { failures.push_back(error.Path()); };

    void RefuseWrites() {
        // Fails the creation of the temporary file with EACCES and lets other steps pass with 0.
        // The fault stays set, so every later save is refused as well.
        settings.SetWriteFault([](TWriteStep step) { return step == TWriteStep::CreateTemp ? EACCES : 0; });
    }
};

TEST(InProcessFaceTest, SensorSaveWritesTheNamesAndThenQueuesTheScaleFactors) {
    TFaceOverParts f;
    TSensorSettings settings = f.face.Sensors().settings;
    settings.names[0] = "Water in";
    EXPECT_TRUE(f.face.SaveSensors(settings, f.failed));
    EXPECT_TRUE(f.failures.empty());
    EXPECT_EQ(f.settings.Snapshot().ReadString("Sensors", "Sensor description 0", ""), "Water in");
    // One command is queued per sensor, although just one name changed.
    EXPECT_EQ(f.queue.Count(), SensorCount);
}

TEST(InProcessFaceTest, RefusedWritesGoToTheFailureAndStopTheSave) {
    TFaceOverParts f;
    f.RefuseWrites();
    EXPECT_FALSE(f.face.SaveSensors(f.face.Sensors().settings, f.failed));
    EXPECT_FALSE(f.face.SaveFanSetup(f.face.Fans().setup, f.failed));
    EXPECT_FALSE(f.face.SaveEffects(f.failed));
    EXPECT_EQ(f.queue.Count(), 0) << "no save goes on past its refused write";
    // The general save sends before it writes: the device has the new values all the same.
    TGeneralSettings general = f.face.GeneralSettings();
    general.pwmFrequency = 150;
    EXPECT_FALSE(f.face.SaveGeneralSettings(general, f.failed));
    // Four refused saves give four reports, one each, all naming the settings file.
    EXPECT_EQ(f.failures, std::vector<std::string>(4, f.settings.Path()));
}

TSoftwareCurve ProbeCurve() {
    TSoftwareCurve curve;
    curve.inputs = {"probe:2"};
    curve.points = {{30, 25}, {60, 100}};
    return curve;
}

// The program's face saves a curve into the controller's own driver, model and settings file.
TEST(InProcessFaceTest, TheProgramsFaceSavesACurveThroughTheControllersDriver) {
    test::TTempDir dir;
    TController controller = QuietController(dir);
    TInProcessFace face(controller);
    // No refresh runs in this test, so its finished stage is set by hand. The temporary lock ends
    // with this statement, before the save.
    TDeviceState::TLocked(controller.State())->refreshStage = TRefreshStage::Done;
    const TCurveSaveResult result = face.SaveSoftwareCurve(3, ProbeCurve());
    ASSERT_TRUE(result.Ok()) << result.reason;
    EXPECT_EQ(controller.Curves().Curve(3), ProbeCurve());
    EXPECT_EQ(face.SoftwareCurve(3), ProbeCurve());
    EXPECT_EQ(face.Overview().readings.modes[3], cmCurve);
    // The file counts channels from 1: the face's channel 3 is read back as 4.
    EXPECT_EQ(ReadSoftwareCurve(controller.Settings().Snapshot(), 4).curve, ProbeCurve());
    EXPECT_EQ(face.SoftwareCurve(ChannelCount), std::nullopt) << "no fifth channel";
}

// A face over parts without curves has none: nothing is saved, and no curve runs.
TEST(InProcessFaceTest, AFaceWithoutCurvesRefusesTheirSave) {
    TFaceOverParts f;
    const TCurveSaveResult result = f.face.SaveSoftwareCurve(1, ProbeCurve());
    EXPECT_EQ(result.error, TCurveSaveError::Invalid);
    EXPECT_FALSE(result.reason.empty());
    EXPECT_EQ(f.face.SoftwareCurve(1), std::nullopt);
    EXPECT_EQ(f.face.CurveStatus(1).state, TCurveRunState::Off);
    EXPECT_EQ(f.queue.Count(), 0);
    // Neither building the settings object nor the refused save may create the file.
    EXPECT_FALSE(std::filesystem::exists(f.settings.Path()));
}

TEST(InProcessFaceTest, NotificationsSwitchLivesInTheSettingsFile) {
    TFaceOverParts f;
    EXPECT_TRUE(f.face.NotificationsOn()); // the default
    f.face.SaveNotificationsOn(false);
    EXPECT_FALSE(f.face.NotificationsOn());
    EXPECT_EQ(f.settings.Snapshot().ReadString("Desktop", "Notifications", ""), "0");
    EXPECT_EQ(f.face.SettingsPath(), f.settings.Path());

    f.RefuseWrites();
    // This save takes no failure handler, so a refused write reaches the caller as an exception.
    EXPECT_THROW(f.face.SaveNotificationsOn(true), TSettingsWriteError);
    EXPECT_FALSE(f.face.NotificationsOn()) << "the file keeps what it had";
}

TEST(InProcessFaceTest, StartOnLoginIsTheAutostartEntryOnceTheFaceHasOne) {
    TFaceOverParts f;
    // No value means there is no entry to manage; false, further down, means there is one to
    // manage but it is switched off.
    EXPECT_EQ(f.face.StartsOnLogin(), std::nullopt);
    f.face.SetStartOnLogin(true); // no entry to manage: nothing is written
    const std::string entry = f.dir.Path("autostart/org.kovarin.Controller.desktop");
    EXPECT_FALSE(std::filesystem::exists(entry));

    TAutostart autostart{entry, "/usr/bin/kovarin-controller"};
    f.face.UseAutostart(autostart);
    EXPECT_EQ(f.face.StartsOnLogin(), false);
    f.face.SetStartOnLogin(true);
    EXPECT_TRUE(std::filesystem::exists(entry));
    EXPECT_EQ(f.face.StartsOnLogin(), true);
    // Switching off deletes the entry file, and the state read back follows from that.
    f.face.SetStartOnLogin(false);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(f.face.StartsOnLogin(), false);
}

} // namespace
} // namespace kovarin
