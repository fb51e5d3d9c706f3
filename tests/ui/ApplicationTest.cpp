// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SignalBridge.h"
#include "device/Protocol.h"
#include "ui/GuardedApplication.h"
#include "ui/WindowApplication.h"

#include "UiFakes.h"
#include "tests/history/HistoryFakes.h"
#include "tests/support/ScriptedPort.h"
#include "tests/support/Emulator.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

namespace kovarin::uitest {
namespace {

using namespace std::chrono_literals;
using test::LogShows;
using test::TEmulator;
using test::TScriptedPort;

// Runs the whole application object on a scripted port and fake services, and checks how it
// starts, stops and treats its settings file. A typical test writes the file, builds the
// application with MakeApp and starts it with StartAndWaitForRefresh, after which a worker talks
// to the port in parallel with the event loop. The test then closes the window, calls a stop, save
// or display-lost handler, or loses the port, and compares the port's log, the exit codes and the
// file's text. State shared with the worker is touched under its lock. The last tests check
// exceptions in event handlers and the delivery of stop signals without building that object.
constexpr const char* DevicePath = "/nonexistent/kovarin-fake";

// [Ports] naming all sixteen numbers, so that no real port of the machine is ever looked at.
std::string PortsSection(const std::string& devicePort, int deviceNumber) {
    std::string text = "[Ports]\n";
    // PortsSection(DevicePath, 2) gives COM1=/nonexistent/port1 and COM2 with the device path. A
    // number outside 1 to 16 would leave the device out altogether.
    for (int n = 1; n <= 16; ++n) {
        text += "COM" + std::to_string(n) + "=" +
                (n == deviceNumber ? devicePort : "/nonexistent/port" + std::to_string(n)) + "\n";
    }
    return text;
}

class ApplicationTest : public ::testing::Test {
protected:
    // The handover pause is generous: it only has to cover one short pass of the worker.
    void MakeApp(std::chrono::milliseconds handoverPause = 3000ms) {
        TAppParts appParts;
        // Only DevicePath opens; it answers the probe like the device, tells its modes (every
        // channel in Auto) and is silent otherwise, each read waiting out its time-out unless the
        // port closes.
        auto fakePort = std::make_unique<TScriptedPort>();
        fakePort->AddPath(DevicePath);
        fakePort->Script(50, {test::DeviceProbeAnswer});
        fakePort->Script(cmdRequestHysteresis, {{28, 0, 0, 0, 0, cmAuto, cmAuto, cmAuto, cmAuto, 0}});
        auto fakeMessages = std::make_unique<TFakeMessageSink>();
        port = fakePort.get();
        messages = fakeMessages.get();
        appParts.port = std::move(fakePort);
        appParts.clock = std::make_unique<TSteadyClock>();
        appParts.beeper = std::make_unique<TCountingBeeper>();
        appParts.urls = std::make_unique<TFakeUrlOpener>();
        appParts.messages = std::move(fakeMessages);

        TAppOptions options;
        options.settingsPath = iniPath;
        options.tray = TTrayPresence::Unavailable;
        options.handoverPause = handoverPause;
        app = std::make_unique<TApplication>(std::move(options), std::move(appParts));
        QObject::connect(app.get(), &TApplication::exitRequested,
                         [this](int code) { exitCodes.push_back(code); });
    }

    // FormCreate scans for the device and starts the worker; the wait then runs the event loop
    // until the main window's button is enabled, which stands for the first refresh being shown. A
    // failed ASSERT leaves this helper but not the calling test, which goes on to its next line.
    void StartAndWaitForRefresh() {
        ASSERT_TRUE(app->FormCreate());
        ASSERT_TRUE(WaitUntil([&] { return DialogButton()->isEnabled(); }));
    }

    // The search goes through all descendants, and a dialog owned by the window may have a Button1
    // too, so the button's own window is compared. The waiting code uses the result without a null
    // check and relies on the button being there.
    QPushButton* DialogButton() {
        for (QPushButton* button : app->MainWindow().findChildren<QPushButton*>("Button1")) {
            if (button->window() == &app->MainWindow()) {
                return button;
            }
        }
        return nullptr;
    }

    void SetChannel(int c, TChannelMode mode, int outputLevel) {
        TDeviceState::TLocked model(app->Controller().State());
        model->channels[c].mode = mode;
        model->channels[c].outputLevel = static_cast<int16_t>(outputLevel);
    }

    // The bytes sent before the close, without the probe exchange's bookkeeping.
    std::vector<int> BytesBeforeClose() {
        // Works on one copy of the log, so both iterators belong to the same snapshot even if the
        // worker is still sending. Without a close mark the whole log is returned.
        std::vector<int> log = port->Log();
        const auto close = std::find(log.begin(), log.end(), TScriptedPort::CloseMark);
        return {log.begin(), close};
    }

    TTempDir dir;
    // Built from dir, which therefore has to be declared first.
    const std::string iniPath = dir.Path("kovarin-controller.INI");
    TScriptedPort* port = nullptr;
    TFakeMessageSink* messages = nullptr;
    std::vector<int> exitCodes;
    // Declared last and so destroyed first: the list of exit codes and the temporary folder still
    // exist while the application shuts down.
    std::unique_ptr<TApplication> app;
};

// ---- Start-up ---------------------------------------------------------------------------------------

// The window follows the link: connected on the found port from the start, and disconnected as soon
// as the worker finds the device gone, without waiting for a tick.
TEST_F(ApplicationTest, WindowFollowsTheLinkFromTheWorker) {
    WriteText(iniPath, PortsSection(DevicePath, 2));
    MakeApp();
    port->AnswerEveryRequest(); // read in full: the caption says nothing but the link
    StartAndWaitForRefresh();
    TForm1& window = app->MainWindow();
    auto* tray = window.findChild<QSystemTrayIcon*>("TrayIcon1");
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->toolTip(), QString("Velmor Controller by QJ\nConnected on ") + DevicePath);
    EXPECT_EQ(window.windowTitle(), "Velmor Kovarin Controller");

    port->Lose();
    ASSERT_TRUE(
        WaitUntil([&] { return window.windowTitle() == "Velmor Kovarin Controller (disconnected)"; }));
    EXPECT_EQ(tray->toolTip(),
              QString::fromUtf8("Velmor Controller by QJ\nDisconnected, looking for the device\u2026"));
    EXPECT_FALSE(window.findChild<QLineEdit*>("Edit1")->isEnabled());
}

TEST_F(ApplicationTest, FoundDeviceStartsWorkerLoadsSettingsAndShowsWindowAfterFirstRefresh) {
    WriteText(iniPath, PortsSection(DevicePath, 3) + "[Channels]\nFan description 0=Pump\n");
    MakeApp();
    StartAndWaitForRefresh();
    EXPECT_EQ(app->Phase(), TApplication::TPhase::Running);
    // Edit13 is the name box of channel 0, so "Fan description 0" from the file has arrived there.
    EXPECT_EQ(app->MainWindow().findChild<QLineEdit*>("Edit13")->text(), "Pump");

    // The probe, then the full refresh in its order.
    const std::vector<int> log = port->Log();
    std::vector<int> expected = {50};
    expected.insert(expected.end(), FullRefreshRequests.begin(), FullRefreshRequests.end());
    // The worker goes on asking after the first refresh, so the log may be longer than expected.
    // The length is asserted first because the next line reads that many entries from the front.
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(std::vector<int>(log.begin(), log.begin() + static_cast<long>(expected.size())), expected);

    EXPECT_TRUE(WaitUntil([&] { return app->MainWindow().isVisible(); }))
        << "the first tick shows the window";
    EXPECT_TRUE(messages->shown.empty());
}

struct TFailureCase {
    const char* name;
    bool fileExists;
};

class ScanFailureTest : public ApplicationTest, public ::testing::WithParamInterface<TFailureCase> {};

TEST_P(ScanFailureTest, NoDeviceReportsOnceAndLeavesTheSettingsFileAlone) {
    // All sixteen ports name paths the scripted port does not open. The additional [General] key
    // would show up as a difference if the file were rewritten with other contents.
    const std::string before = PortsSection("/nonexistent/elsewhere", 1) + "[General]\nLoad hidden=0\n";
    if (GetParam().fileExists) {
        WriteText(iniPath, before);
    }
    MakeApp();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(app->FormCreate());
    const std::string stderrText = ::testing::internal::GetCapturedStderr();

    ASSERT_EQ(messages->shown.size(), 1u);
    EXPECT_EQ(messages->shown[0].caption, "Error");
    EXPECT_TRUE(messages->shown[0].text.startsWith("Couldn't find any Kovarins ???"));
    EXPECT_EQ(stderrText, messages->shown[0].text.toStdString() + "\n");
    // An empty log means that no byte went out: the scan did not get as far as a probe.
    EXPECT_TRUE(port->Log().empty());
    EXPECT_FALSE(app->MainWindow().isVisible());
    if (GetParam().fileExists) {
        EXPECT_EQ(ReadText(iniPath), before);
    } else {
        EXPECT_FALSE(std::filesystem::exists(iniPath));
    }
    // From here on the port and messages pointers are dangling, so the remaining check looks at
    // the file system alone.
    app.reset(); // nothing to stop, nothing written
    EXPECT_EQ(GetParam().fileExists, std::filesystem::exists(iniPath));
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanFailureTest,
                         ::testing::Values(TFailureCase{"WithSettingsFile", true},
                                           TFailureCase{"WithoutSettingsFile", false}),
                         [](const ::testing::TestParamInfo<TFailureCase>& info) {
                             // This becomes part of the test's name, so it has to be unique and
                             // made of letters, digits or underscores.
                             return std::string(info.param.name);
                         });

TEST_F(ApplicationTest, StopSignalWhileTheFailureIsShownEndsWithStatusOne) {
    WriteText(iniPath, PortsSection("/nonexistent/elsewhere", 1));
    MakeApp();
    // Runs while the fake box is being shown, so the signal arrives nested inside FormCreate, as
    // it would with a modal box on screen.
    messages->whileShown = [&] { app->OnStopSignal(); };
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(app->FormCreate());
    ::testing::internal::GetCapturedStderr();
    // One request with status 1: the stop keeps the status of the failed scan, and FormCreate adds
    // no second request after the box is gone.
    EXPECT_EQ(exitCodes, std::vector<int>{1});
}

// ---- Shutdown ---------------------------------------------------------------------------------------

TEST_F(ApplicationTest, CloseHandsOverThenClosesOnceThenSavesModes) {
    WriteText(iniPath, PortsSection(DevicePath, 1));
    MakeApp();
    StartAndWaitForRefresh();
    SetChannel(0, cmManual, 55);
    SetChannel(1, cmEffect, 0);

    // The whole shutdown runs inside this call; the checks below follow without any waiting.
    app->MainWindow().close();

    EXPECT_EQ(exitCodes, std::vector<int>{0});
    EXPECT_EQ(app->Phase(), TApplication::TPhase::Finished);
    EXPECT_EQ(port->CloseCalls(), 1);
    const std::vector<int> log = port->Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), TScriptedPort::CloseMark) << "nothing after the close";
    EXPECT_EQ(std::count(log.begin(), log.end(), TScriptedPort::CloseMark), 1);
    const std::vector<int> sent = BytesBeforeClose();
    ASSERT_GE(sent.size(), 4u);
    // The handover is the last thing sent before the close. The pair 23, 55 carries the level set
    // for channel 0 above, and 18, 0 follows it.
    EXPECT_EQ(std::vector<int>(sent.end() - 4, sent.end()), (std::vector<int>{23, 55, 18, 0}));
    EXPECT_TRUE(port->BytesAfterClose().empty());

    const std::string ini = ReadText(iniPath);
    // Manual is stored as 1, Effect as 2 and Auto as 0. Channels 2 and 3 were not touched and keep
    // the Auto that the device reported.
    for (const char* line : {"Mode for channel 0=1\n", "Mode for channel 1=2\n", "Mode for channel 2=0\n",
                             "Mode for channel 3=0\n"}) {
        EXPECT_NE(ini.find(line), std::string::npos) << line;
    }
    EXPECT_NE(ini.find("COM1=" + std::string(DevicePath)), std::string::npos) << "other keys kept";
    EXPECT_TRUE(messages->shown.empty());
}

TEST_F(ApplicationTest, RefusedSaveIsReportedAndTheShutdownStillEnds) {
    WriteText(iniPath, PortsSection(DevicePath, 1));
    MakeApp(50ms);
    StartAndWaitForRefresh();
    // Without the write bit the save is refused, while the file stays readable for the comparison
    // at the end.
    std::filesystem::permissions(iniPath,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    // A stop signal while the error is on screen must not start a second shutdown.
    messages->whileShown = [&] { app->OnStopSignal(); };

    app->MainWindow().close();

    ASSERT_EQ(messages->shown.size(), 1u);
    EXPECT_EQ(messages->shown[0].caption, "Error");
    EXPECT_EQ(messages->shown[0].text.toStdString(), "Unable to write to " + iniPath);
    EXPECT_EQ(app->Phase(), TApplication::TPhase::Finished);
    EXPECT_EQ(port->CloseCalls(), 1);
    // The stop signal during the box may add a request of its own, so the number of codes is left
    // open and each must be 0. The check for an empty list is needed because all_of is true for
    // one.
    ASSERT_FALSE(exitCodes.empty());
    EXPECT_TRUE(std::all_of(exitCodes.begin(), exitCodes.end(), [](int code) { return code == 0; }));
    EXPECT_EQ(ReadText(iniPath), PortsSection(DevicePath, 1));
}

TEST_F(ApplicationTest, StopSignalWhileRunningRunsTheOrderedShutdown) {
    WriteText(iniPath, PortsSection(DevicePath, 1));
    MakeApp(50ms);
    StartAndWaitForRefresh();
    app->OnStopSignal();
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    EXPECT_EQ(port->CloseCalls(), 1);
    // The file written above has no mode lines, so finding this key shows that the modes were
    // saved.
    EXPECT_NE(ReadText(iniPath).find("Mode for channel 3="), std::string::npos);
    app->OnStopSignal(); // a late second signal changes nothing
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    EXPECT_EQ(port->CloseCalls(), 1);
}

// The session manager's request to save comes before a logout that may be cancelled, and with a
// session save: the modes are written and everything goes on; no handover, no close, no exit.
TEST_F(ApplicationTest, CommitDataRequestSavesTheModesAndEndsNothing) {
    WriteText(iniPath, PortsSection(DevicePath, 1));
    MakeApp(200ms);
    StartAndWaitForRefresh();
    SetChannel(0, cmManual, 55);
    SetChannel(1, cmEffect, 0);

    app->OnCommitData();

    const std::string ini = ReadText(iniPath);
    for (const char* line : {"Mode for channel 0=1\n", "Mode for channel 1=2\n", "Mode for channel 2=0\n",
                             "Mode for channel 3=0\n"}) {
        EXPECT_NE(ini.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(app->Phase(), TApplication::TPhase::Running);
    EXPECT_TRUE(exitCodes.empty());
    EXPECT_EQ(port->CloseCalls(), 0);
    // The worker goes on asking the device: more requests come after the save.
    const std::size_t sentAtSave = port->Log().size();
    ASSERT_TRUE(WaitUntil([&] { return port->Log().size() >= sentAtSave + 3; }));
    const std::vector<int> handover = {23, 55, 18, 0};
    std::vector<int> log = port->Log();
    // Searches the whole log and not just its end, because the worker may have sent further
    // requests after a wrong handover. search returns the end iterator when the sequence does not
    // occur.
    EXPECT_EQ(std::search(log.begin(), log.end(), handover.begin(), handover.end()), log.end())
        << "no handover while the program runs";

    // The real end later hands over once.
    app->MainWindow().close();
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    EXPECT_EQ(port->CloseCalls(), 1);
    const std::vector<int> sent = BytesBeforeClose();
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(std::vector<int>(sent.end() - 4, sent.end()), handover);
}

TEST_F(ApplicationTest, CommitDataRequestBeforeTheModesAreKnownLeavesTheFileAlone) {
    WriteText(iniPath, PortsSection(DevicePath, 1));
    MakeApp();
    // FormCreate has not run, so no modes have been read that could be saved. Writing at this
    // point would put start values into the file.
    app->OnCommitData(); // not started yet
    EXPECT_EQ(ReadText(iniPath), PortsSection(DevicePath, 1));
    EXPECT_EQ(port->CloseCalls(), 0);
    EXPECT_TRUE(exitCodes.empty());
}

TEST_F(ApplicationTest, CloseDuringTheWorkersResetPauseStillEnds) {
    WriteText(iniPath, PortsSection(DevicePath, 1));
    MakeApp(50ms); // the worker's reset pause stays at its full 15 s
    StartAndWaitForRefresh();
    app->Control().ResetHardware();
    // Waits until the reset request has gone out, since the worker enters its pause after sending
    // it. Closing earlier could miss the case under test.
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<int> log = port->Log();
        return std::find(log.begin(), log.end(), cmdResetHardware) != log.end();
    }));
    app->MainWindow().close();
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    EXPECT_EQ(port->CloseCalls(), 1);
    EXPECT_EQ(port->Log().back(), TScriptedPort::CloseMark);
}

// "Reset hardware" against the emulator: from the call until the device has been read again, every
// change is refused as not ready and the caption says " (resetting)", through the 15 s pause and
// the refresh after it. Then a change is taken again and reaches the device.
TEST(ApplicationOnTheEmulator, ChangesFromAResetUntilTheDeviceIsReadAgainAreRefused) {
    TTempDir dir;
    TEmulator device(dir, {"--no-pacing"});
    const std::string iniPath = dir.Path("kovarin-controller.INI");
    WriteText(iniPath, "[Ports]\nCOM1=" + device.Port() + "\n");
    TAppParts parts = RealParts();
    parts.messages = std::make_unique<TFakeMessageSink>();
    parts.urls = std::make_unique<TFakeUrlOpener>();
    TAppOptions options;
    options.settingsPath = iniPath;
    options.tray = TTrayPresence::Unavailable;
    options.handoverPause = 500ms;
    TApplication app(std::move(options), std::move(parts));
    ASSERT_TRUE(app.FormCreate());
    TDeviceControl& control = app.Control();
    ASSERT_TRUE(WaitUntil([&] { return control.ChangeRefusal() == TChangeRefusal::None; }));

    control.ResetHardware();
    EXPECT_EQ(control.ChangeRefusal(), TChangeRefusal::NotReady) << "refused from the call on";
    ASSERT_TRUE(LogShows(device.LogPath(), "rx 53"));
    ASSERT_TRUE(WaitUntil([&] { return app.MainWindow().windowTitle().endsWith(" (resetting)"); }));
    const std::size_t sentAtReset = device.Received().size();
    // Asked for over and over until taken: the first change taken comes only after the refresh.
    const auto readAgain = [&] { return control.ChangeRefusal() == TChangeRefusal::None; };
    ASSERT_TRUE(WaitUntil(readAgain) || WaitUntil(readAgain)); // the reset's pause is 15 s
    const std::vector<int> sent = device.Received();
    const std::vector<int> afterReset(sent.begin() + static_cast<long>(sentAtReset), sent.end());
    EXPECT_NE(std::search(afterReset.begin(), afterReset.end(), FullRefreshRequests.begin(),
                          FullRefreshRequests.end()),
              afterReset.end())
        << "read again before a change is taken";
    EXPECT_FALSE(control.Overview().resetting);
    EXPECT_EQ(app.MainWindow().windowTitle(), "Velmor Kovarin Controller");

    ASSERT_TRUE(control.SetMode(1, cmManual));
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<int> now = device.Received();
        const auto mask = std::find(now.rbegin(), now.rend(), cmdSetManualMask);
        return mask != now.rend() && mask != now.rbegin() && *(mask - 1) == 2;
    })) << "channel 2 Manual reaches the device";
    app.MainWindow().close();
}

// The signal is taken as soon as the loop runs, before the first refresh has been shown: the
// shutdown runs in order, and the modes in the file stay as they were.
TEST_F(ApplicationTest, StopSignalDuringStartUpGivesTheOrderedShutdownOnceTheLoopRuns) {
    // The saved 2 differs from the Auto the device reports, which would be written as 0, so an
    // unwanted save would change the text.
    const std::string before = PortsSection(DevicePath, 1) + "[Channels]\nMode for channel 0=2\n";
    WriteText(iniPath, before);
    MakeApp(50ms);
    // The bridge has to exist before the signal is raised: by default SIGTERM would end the test
    // process.
    TSignalBridge stopSignals(StopSignals);
    QObject::connect(&stopSignals, &TSignalBridge::received, app.get(), &TApplication::OnStopSignal);
    ASSERT_EQ(::raise(SIGTERM), 0); // as if it came during the scan
    // The start still succeeds with the signal pending. It is handled when WaitUntil runs the
    // event loop, which is where the exit code appears.
    ASSERT_TRUE(app->FormCreate());
    ASSERT_TRUE(WaitUntil([&] { return !exitCodes.empty(); }));
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    EXPECT_EQ(port->CloseCalls(), 1);
    EXPECT_EQ(ReadText(iniPath), before);
}

// ---- The modes at shutdown ---------------------------------------------------------------------

// The file's modes are overwritten only by modes that are known: read from the device, with the
// saved Effect modes applied. Otherwise a stop would replace a saved Effect mode by a start value.
enum class TStopMoment { DeviceNeverToldItsModes, ModesReadButFirstRefreshNotShown, AfterTheFirstRefresh };

struct TStopCase {
    const char* name;
    TStopMoment moment;
    // Whether closing at that moment is expected to rewrite the modes in the file.
    bool saved;
};

class ModesAtShutdownTest : public ApplicationTest, public ::testing::WithParamInterface<TStopCase> {};

TEST_P(ModesAtShutdownTest, SavesOnlyKnownModes) {
    const std::string before = PortsSection(DevicePath, 1) + "[Channels]\nMode for channel 0=2\n"
                                                             "Mode for channel 1=2\nMode for channel 2=0\n"
                                                             "Mode for channel 3=2\n";
    WriteText(iniPath, before);
    MakeApp(50ms);
    switch (GetParam().moment) {
    case TStopMoment::DeviceNeverToldItsModes:
        port->Script(cmdRequestHysteresis, {{}}); // silence: the modes are never told
        StartAndWaitForRefresh();
        break;
    case TStopMoment::ModesReadButFirstRefreshNotShown: {
        ASSERT_TRUE(app->FormCreate());
        // Waits without running the event loop, so the completed refresh is not shown yet.
        const auto modesRead = [&] {
            TDeviceState::TLocked model(app->Controller().State());
            return model->modesRead;
        };
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!modesRead()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::sleep_for(1ms);
        }
        break;
    }
    case TStopMoment::AfterTheFirstRefresh:
        StartAndWaitForRefresh();
        break;
    }

    app->MainWindow().close();
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    EXPECT_EQ(port->CloseCalls(), 1);
    if (GetParam().saved) {
        // The device reported every channel in Auto; no saved Effect applies to an Auto channel.
        EXPECT_EQ(ReadText(iniPath), PortsSection(DevicePath, 1) +
                                         "[Channels]\nMode for channel 0=0\n"
                                         "Mode for channel 1=0\nMode for channel 2=0\n"
                                         "Mode for channel 3=0\n");
    } else {
        EXPECT_EQ(ReadText(iniPath), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, ModesAtShutdownTest,
    ::testing::Values(TStopCase{"DeviceNeverToldItsModes", TStopMoment::DeviceNeverToldItsModes, false},
                      TStopCase{"ModesReadButFirstRefreshNotShown",
                                TStopMoment::ModesReadButFirstRefreshNotShown, false},
                      TStopCase{"AfterTheFirstRefresh", TStopMoment::AfterTheFirstRefresh, true}),
    [](const ::testing::TestParamInfo<TStopCase>& info) { return std::string(info.param.name); });

// ---- A settings file that cannot be used -------------------------------------------------------

// Reported before the scan, in a box and on stderr; the program goes on without the file (here
// that means without its [Ports] keys, so the fake device is not found) and never writes it.
TEST_F(ApplicationTest, AnUnusableSettingsFileIsReportedAndLeftAlone) {
    // The filler alone is as long as the limit, so the section before it and the two added
    // characters push the file over. COM1 names the working device, so a program that used the
    // file regardless would find it and fail the checks below.
    const std::string big = PortsSection(DevicePath, 1) + ";" + std::string(MaxSettingsFileSize, 'x') + "\n";
    WriteText(iniPath, big);
    MakeApp();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(app->FormCreate());
    const std::string stderrText = ::testing::internal::GetCapturedStderr();

    // The refusal of the file comes first, then the failed scan that follows from running without
    // its port list.
    ASSERT_EQ(messages->shown.size(), 2u);
    EXPECT_EQ(messages->shown[0].caption, "Settings file");
    const std::string refusal = messages->shown[0].text.toStdString();
    EXPECT_EQ(refusal, "Cannot use the settings file " + iniPath +
                           ": it is larger than 1 MiB. The program runs on its default settings and will "
                           "not write this file.");
    EXPECT_TRUE(messages->shown[1].text.startsWith("Couldn't find any Kovarins ???"));
    EXPECT_TRUE(stderrText.starts_with(refusal + "\n")) << stderrText;
    EXPECT_EQ(app->ExitCode(), 1);
    EXPECT_TRUE(port->Log().empty()) << "no [Ports] key was used";
    app.reset();
    // Compared inside EXPECT_TRUE, so a mismatch does not print two texts of more than 1 MiB.
    EXPECT_TRUE(ReadText(iniPath) == big);
}

TEST_F(ApplicationTest, StopSignalWhileTheSettingsMessageIsShownEndsTheProgram) {
    // A plain open of a FIFO for reading blocks until a writer comes, and none comes here. A
    // program that tried to read this path would hang the test.
    ASSERT_EQ(::mkfifo(iniPath.c_str(), 0644), 0);
    MakeApp();
    messages->whileShown = [&] { app->OnStopSignal(); };
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(app->FormCreate());
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(messages->shown.size(), 1u) << "no scan, no second box";
    EXPECT_NE(messages->shown[0].text.indexOf("it is a named pipe (FIFO)"), -1);
    // Status 0, unlike a stop during the scan failure box: the scan had not been tried, so there
    // is no failure to report.
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    EXPECT_EQ(app->ExitCode(), 0);
    EXPECT_TRUE(port->Log().empty());
    EXPECT_EQ(app->Phase(), TApplication::TPhase::Finished);
    app.reset();
    // The path is still a FIFO, so it was not replaced by an ordinary file on the way out.
    EXPECT_TRUE(std::filesystem::is_fifo(iniPath));
}

// ---- The display connection breaks ------------------------------------------------------------------

// What the exit handler runs when the display has gone: the ordered shutdown without any window.
TEST_F(ApplicationTest, DisplayLostHandsOverClosesAndSavesWithoutTheWindows) {
    WriteText(iniPath, PortsSection(DevicePath, 1));
    MakeApp(200ms);
    StartAndWaitForRefresh();
    SetChannel(2, cmManual, 35);

    app->OnDisplayLost();

    EXPECT_EQ(app->Phase(), TApplication::TPhase::Finished);
    EXPECT_EQ(port->CloseCalls(), 1);
    const std::vector<int> sent = BytesBeforeClose();
    ASSERT_GE(sent.size(), 2u);
    // Channel 2 is handed over as 25 and its level 35. Channel 0 is handed over with 23, so the
    // first byte of a manual channel goes up with the channel number.
    EXPECT_EQ(std::vector<int>(sent.end() - 2, sent.end()), (std::vector<int>{25, 35}));
    EXPECT_NE(ReadText(iniPath).find("Mode for channel 2=1\n"), std::string::npos);
    EXPECT_TRUE(exitCodes.empty()) << "the process is exiting already";

    // Neither a repeated call nor a later stop signal may run the shutdown again; the port would
    // then count a second close.
    app->OnDisplayLost(); // once only
    app->OnStopSignal();
    EXPECT_EQ(port->CloseCalls(), 1);
}

TEST_F(ApplicationTest, DisplayLostBeforeTheDeviceWasFoundDoesNothing) {
    WriteText(iniPath, PortsSection(DevicePath, 1));
    MakeApp();
    // The application is built but not started, so there is no open port to close and there are no
    // modes to save.
    app->OnDisplayLost();
    EXPECT_EQ(port->CloseCalls(), 0);
    EXPECT_EQ(ReadText(iniPath), PortsSection(DevicePath, 1));
}

// ---- The heartbeat -----------------------------------------------------------------------------------

// One beat takes one copy of the model, and every consumer reads that copy: the window's boxes and
// sliders, the history's ring, the alarms and their notification, and the scripting interface,
// whose properties then answer without a copy of their own.
TEST_F(ApplicationTest, OneBeatTakesOneCopyOfTheModelForEveryConsumer) {
    TAppParts appParts;
    appParts.port = std::make_unique<TScriptedPort>();
    appParts.clock = std::make_unique<TSteadyClock>();
    appParts.beeper = std::make_unique<TCountingBeeper>();
    appParts.urls = std::make_unique<TFakeUrlOpener>();
    appParts.messages = std::make_unique<TFakeMessageSink>();
    auto sender = std::make_unique<test::TFakeNotificationSender>();
    const test::TFakeNotificationSender& notifications = *sender;
    appParts.notifications = std::move(sender);
    appParts.service = std::make_unique<TControllerService>();
    TControllerService& service = *appParts.service;
    auto historyClock = std::make_unique<historytest::TFakeClock>();
    historytest::TFakeClock& history = *historyClock;
    appParts.historyClock = std::move(historyClock);
    TAppOptions options;
    options.settingsPath = iniPath;
    options.tray = TTrayPresence::Unavailable;
    TApplication application(std::move(options), std::move(appParts));
    TController& controller = application.Controller();
    application.MainWindow().UseAlarms(controller.Alarms());
    // The first beat shows the window, whose show event reads the readings itself; the beats after
    // it are what a running program does each second.
    controller.Heartbeat();
    ASSERT_TRUE(application.MainWindow().isVisible());
    history.Advance(1000);
    {
        TDeviceState::TLocked model(application.Controller().State());
        model->sensors[1].scaledTemp = 61.5f;
        model->channels[0].sensorIndex = 2;
        model->channels[0].relevantTemp = 61.5f;
        model->channels[0].tempWarn = 55;
        model->channels[0].mode = cmAuto;
        model->channels[0].outputLevel = 70;
        model->linkState = TLinkState::Connected;
    }

    const uint64_t before = application.Controller().State().LocksTaken();
    controller.Heartbeat();
    EXPECT_EQ(application.Controller().State().LocksTaken() - before, 1u) << "one locked copy per beat";

    const THistoryRing& ring = controller.HistoryRing();
    ASSERT_EQ(ring.Size(), 2u);
    EXPECT_EQ(ring.At(1).readings.levels[0], 70);
    EXPECT_FLOAT_EQ(ring.At(1).readings.temps[1], 61.5f);
    EXPECT_EQ(controller.Alarms().ActiveWords(), std::vector<std::string>{"overtemp:1"});
    EXPECT_EQ(notifications.sent.size(), 1u);
    auto* sensorBox = application.MainWindow().findChild<QLineEdit*>("Edit2");
    ASSERT_NE(sensorBox, nullptr);
    EXPECT_TRUE(sensorBox->text().contains("61.5")) << sensorBox->text().toStdString();
    auto* slider = application.MainWindow().findChild<QSlider*>("TrackBar1");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->value(), 70) << "an Auto channel's slider follows its level";

    const uint64_t afterBeat = application.Controller().State().LocksTaken();
    EXPECT_EQ(service.Alarms(), QStringList{"overtemp:1"});
    EXPECT_EQ(service.Levels().value(0), 70);
    EXPECT_EQ(service.Temperatures().value(1), 61.5);
    EXPECT_EQ(application.Controller().State().LocksTaken(), afterBeat)
        << "the properties answer from the snapshot";

    // A change through the operations outdates the snapshot: a script reads back what it set.
    ASSERT_TRUE(application.Control().SetMode(0, cmManual));
    EXPECT_EQ(service.Modes().value(0), "manual");
}

// ---- Exceptions in event handlers ------------------------------------------------------------------

TEST(GuardedApplicationTest, AnExceptionFromAHandlerIsShownAndTheProgramGoesOn) {
    auto* application = dynamic_cast<TGuardedApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr) << "the tests run on the program's own application class";
    TFakeMessageSink box;
    // The sink is a local object, so it is taken out again below before it goes out of scope. No
    // ASSERT stands between the two calls, because a failed one would return early and leave the
    // application with a dangling pointer.
    application->SetErrorSink(&box);
    QObject receiver;
    std::vector<int> ran;
    // Both calls are queued and run in this order once WaitUntil starts the event loop. The second
    // one can run only if the exception from the first has not ended the loop.
    QMetaObject::invokeMethod(
        &receiver, [&] { throw std::runtime_error("Something broke"); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        &receiver, [&] { ran.push_back(2); }, Qt::QueuedConnection);
    ::testing::internal::CaptureStderr();
    const bool done = WaitUntil([&] { return !ran.empty(); });
    const std::string stderrText = ::testing::internal::GetCapturedStderr();
    application->SetErrorSink(nullptr);

    EXPECT_TRUE(done) << "the next event still ran";
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].caption, "Error");
    EXPECT_EQ(box.shown[0].text, "Something broke");
    EXPECT_EQ(stderrText, "Something broke\n");
}

// ---- Stop signals ------------------------------------------------------------------------------------

TEST(SignalBridgeTest, StopSignalsArriveOnTheEventLoop) {
    TSignalBridge bridge(StopSignals);
    std::vector<int> received;
    QObject::connect(&bridge, &TSignalBridge::received, [&](int number) { received.push_back(number); });
    // Each signal is raised once, before the event loop runs. Pending standard signals of the same
    // number may merge into one, so raising one twice could not be counted reliably.
    for (const int number : StopSignals) {
        ASSERT_EQ(::raise(number), 0);
    }
    ASSERT_TRUE(WaitUntil([&] { return received.size() == StopSignals.size(); }));
    EXPECT_EQ(received, std::vector<int>(StopSignals.begin(), StopSignals.end()));
}

TEST(SignalBridgeTest, ThreadsStartedWhileBlockedNeverTakeStopSignals) {
    std::vector<int> blockedInThread;
    {
        TSignalsBlocked blocked(StopSignals);
        // A new thread inherits the signal mask of the thread that creates it, so it has to be
        // started while the block is in force. It is joined at once, so the list is complete and
        // no longer shared when it is compared.
        std::thread([&] {
            sigset_t mask;
            ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
            // With a null set the call above changes nothing and just reads the current mask, so
            // this loop sees what the thread inherited.
            for (const int number : StopSignals) {
                if (sigismember(&mask, number) == 1) {
                    blockedInThread.push_back(number);
                }
            }
        }).join();
    }
    EXPECT_EQ(blockedInThread, std::vector<int>(StopSignals.begin(), StopSignals.end()));
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_EQ(sigismember(&mask, SIGTERM), 0) << "the calling thread gets its mask back";
}

} // namespace
} // namespace kovarin::uitest
