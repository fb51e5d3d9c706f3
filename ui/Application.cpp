// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Application.h"

#include "device/PortNames.h"
#include "device/PortScan.h"
#include "device/PortWatch.h"
#include "device/SerialLink.h"
#include "settings/Autostart.h"
#include "settings/ProfileOperations.h"
#include "settings/ProgramSettings.h"
#include "settings/SettingsLocation.h"
#include "ui/SignalBridge.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSessionManager>
#include <QSystemTrayIcon>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

namespace kovarin {

TAppParts RealParts() {
    TAppParts parts;
    parts.port = std::make_unique<TSerialLink>();
    parts.clock = std::make_unique<TSteadyClock>();
    parts.beeper = std::make_unique<TQtBeeper>();
    parts.urls = std::make_unique<TDesktopUrlOpener>();
    parts.messages = std::make_unique<TMessageBoxSink>();
    parts.notifications = std::make_unique<TDBusNotificationSender>();
    return parts;
}

namespace {

std::string ProfilesFolderFor(const TAppOptions& options) {
    if (!options.profilesFolder.empty()) {
        return options.profilesFolder;
    }
    const std::size_t slash = options.settingsPath.rfind('/');
    return (slash == std::string::npos ? std::string(".") : options.settingsPath.substr(0, slash)) +
           "/profiles";
}

// How long the end waits for a timed profile's return to reach the device before the handover.
constexpr std::chrono::seconds ReturnDrainLimit{5};

class TNoNotifications final : public INotificationSender {
public:
    void Send(const TNotification&, TShown) override {}
};

} // namespace

TApplication::TApplication(TAppOptions options, TAppParts parts)
    : options(std::move(options)), parts(std::move(parts)),
      settings(this->options.settingsPath, this->options.createSettingsDirectories),
      profiles(control, state, settings, TProfileStore(ProfilesFolderFor(this->options)), *this->parts.clock),
      context{state,    control, settings, *this->parts.beeper, *this->parts.urls, *this->parts.messages,
              &profiles} {
    // The window may live hidden in the tray; the program ends through Shutdown, not when the
    // last window disappears.
    QApplication::setQuitOnLastWindowClosed(false);
    if (!this->parts.notifications) {
        this->parts.notifications = std::make_unique<TNoNotifications>();
    }
    alarms = std::make_unique<TAlarmDesk>(*this->parts.notifications, *this->parts.clock);
    form1 = std::make_unique<TForm1>(context, this->options.tray);
    connect(form1.get(), &TForm1::shutdownRequested, this, &TApplication::Shutdown);
    form1->UseProfiles(profiles);
    // A timed profile's return, and its cancelling by a change by hand, follow the window's tick.
    connect(form1.get(), &TForm1::ticked, this, [this] { profiles.Tick(); });
}

TApplication::~TApplication() {
    // Normally the shutdown has joined the worker already; this covers an exception or a test
    // that ends early. The port stays open until the worker has ended.
    worker.reset();
}

bool TApplication::FormCreate() {
    // The settings file first: the scan takes its [Ports] keys from it. A file that cannot be used
    // is reported before anything else happens, and from then on reads as empty.
    settings.Snapshot();
    if (settings.Refused()) {
        ReportSettingsRefusal(settings.Refusal());
        if (stopRequested) {
            phase = TPhase::Finished;
            exitCode = 0;
            return false;
        }
    }

    // [Ports] COM<n> keys first, then the serial devices present.
    const std::vector<std::string> explicitPaths = ReadPortPaths(settings);
    const TScanOutcome outcome = ScanPorts(*parts.port, AssignPortPaths(explicitPaths));
    if (!outcome.found) {
        ReportScanFailure(outcome.message);
        exitCode = 1;
        return false;
    }

    control.SetPortPath(outcome.port);

    worker = std::make_unique<TRead>(state, queue, *parts.port, *parts.beeper, *parts.clock, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                form1->OnRefreshComplete();
                refreshShown = true;
            },
            Qt::QueuedConnection);
    });
    // A lost device is looked for on its own port and on the ports that appear meanwhile; the
    // serial devices in /dev count only while some port number is left to them.
    const auto named = std::count_if(explicitPaths.begin(), explicitPaths.end(),
                                     [](const std::string& path) { return !path.empty(); });
    worker->SetPortWatch(std::make_unique<TPortWatch>(TPortWatchPlaces{explicitPaths, named < PortCount}));
    worker->SetPortInUseObserver([](const std::string& path) {
        std::fprintf(stderr, "%s is in use by another program.\n", path.c_str());
        std::fflush(stderr);
    });
    worker->SetUnansweredBlockObserver([](int block) {
        std::fprintf(stderr,
                     "kovarin-controller: the device does not answer block %d in full; it is not fully "
                     "read and takes no changes.\n",
                     block);
        std::fflush(stderr);
    });
    worker->SetLinkObserver([this] {
        QMetaObject::invokeMethod(
            this, [this] { form1->ShowLinkState(); }, Qt::QueuedConnection);
    });
    // The mode lists and the dialogs' save buttons follow the refresh too.
    worker->SetRefreshStageObserver([this] {
        QMetaObject::invokeMethod(
            this, [this] { form1->ShowLinkState(); }, Qt::QueuedConnection);
    });
    {
        TSignalsBlocked blocked(StopSignals); // the worker thread inherits the mask
        worker->Start();
    }
    // OnRefreshComplete is queued to this thread, so it runs only after the settings are loaded.
    LoadSettings(state, settings);
    form1->UseAlarms(*alarms);
    form1->ShowNames();
    form1->ShowLinkState(); // the port's name under the tray's hint
    phase = TPhase::Running;
    return true;
}

void TApplication::ReportSettingsRefusal(const std::string& message) {
    phase = TPhase::ReportingSettings;
    // stderr first, as for the scan: an unattended start leaves a trace while the box waits.
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    parts.messages->ShowError(QCoreApplication::translate("kovarin::TApplication", "Settings file"),
                              QString::fromLocal8Bit(message.c_str()));
    phase = TPhase::Starting;
}

void TApplication::ReportScanFailure(const std::string& message) {
    phase = TPhase::Failed;
    // stderr first: an unattended start leaves a trace even while the box waits for a click.
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    parts.messages->ShowError(QCoreApplication::translate("kovarin::TApplication", "Error"),
                              QString::fromStdString(message));
    phase = TPhase::Finished;
}

void TApplication::ReportSaveFailure(const std::string& message) {
    // stderr first, as for the scan: the box waits for a click that an unattended shutdown (a
    // stop signal from a service manager) never gets; a further stop signal ends the box.
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    parts.messages->ShowError(QCoreApplication::translate("kovarin::TApplication", "Error"),
                              QString::fromStdString(message));
}

void TApplication::OnStopSignal() {
    switch (phase) {
    case TPhase::Running:
        form1->close(); // the same path as the close box
        break;
    case TPhase::ReportingSettings:
        stopRequested = true;
        emit exitRequested(0); // ends the box's loop; the program ends without starting
        break;
    case TPhase::Failed:
        emit exitRequested(1); // ends the failure box's loop
        break;
    case TPhase::ShuttingDown:
        emit exitRequested(0); // ends a box about a failed save; the shutdown then goes on
        break;
    case TPhase::Starting:
    case TPhase::Finished:
        break;
    }
}

void TApplication::Shutdown() {
    if (phase != TPhase::Running) {
        return;
    }
    phase = TPhase::ShuttingDown;
    StopDevice(true);
    phase = TPhase::Finished;
    emit exitRequested(0);
}

void TApplication::OnDisplayLost() {
    if (phase != TPhase::Running) {
        return;
    }
    phase = TPhase::ShuttingDown;
    StopDevice(false);
    phase = TPhase::Finished;
}

void TApplication::OnCommitData() {
    if (phase == TPhase::Running) {
        SaveModesIfKnown(false);
    }
}

void TApplication::StopDevice(bool boxesPossible) {
    // A timed profile's return goes to the device first, so that the handover hands over the
    // setup from before it.
    if (profiles.Finish()) {
        queue.WaitUntilEmpty(ReturnDrainLimit);
    }
    // The worker sees the request at the end of its pass and hands the channels to the device;
    // the fixed pause is all the time it gets. After the close the link is inert, so anything the
    // worker still sends goes nowhere.
    worker->Terminate();
    std::this_thread::sleep_for(options.handoverPause);
    parts.port->CloseForGood(); // and no port opens after this, should the worker be searching
    SaveModesIfKnown(boxesPossible);
    worker->Join(); // a worker in its reset pause wakes at once
}

void TApplication::SaveModesIfKnown(bool boxesPossible) {
    // The modes are saved only once they are known: the device's modes have been read and the
    // saved Effect modes applied to them. A save before that (during the scan or the first
    // refresh, or with a device that never answered) would write start values over the modes the
    // file holds, so the file keeps them.
    if (!control.ModesRead() || !refreshShown) {
        return;
    }
    try {
        SaveChannelModes(state, settings);
    } catch (const TSettingsWriteError& error) {
        if (boxesPossible) {
            ReportSaveFailure(error.what());
        } else {
            std::fprintf(stderr, "%s\n", error.what());
            std::fflush(stderr);
        }
    }
}

namespace {

// The application while RunProgram runs, for the exit handler below.
TApplication* runningApplication = nullptr;

// Qt has no hook for a display connection that breaks: the X11 and Wayland platform plugins
// print "The X11 connection broke ..." (or the Wayland equivalent) and call exit(1) from the event
// loop. exit() still runs the handlers registered with atexit, on the same thread, so the channels
// are handed over and the modes saved here. No Qt call is made: the display is gone.
void StopDeviceAtExit() {
    if (runningApplication != nullptr) {
        runningApplication->OnDisplayLost();
    }
}

} // namespace

void FollowSession(QApplication& app, TApplication& application) {
    // Qt's documentation: never end the program here. A logout may still be cancelled, and a
    // session save is no logout at all; the session ends the program with a quit or a signal.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &application,
                     [&application](QSessionManager& manager) {
                         manager.setRestartHint(QSessionManager::RestartNever);
                         application.OnCommitData();
                     });
    QObject::connect(&app, &QGuiApplication::saveStateRequest, &application,
                     [](QSessionManager& manager) { manager.setRestartHint(QSessionManager::RestartNever); });
    // The loop ends without our shutdown when the session manager makes the application quit.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &application,
                     [&application] { application.OnDisplayLost(); });
}

int RunProgram(QApplication& app, const std::function<void(TApplication&)>& built) {
    IgnoreFileSizeLimitSignal();
    TSignalBridge stopSignals(StopSignals);

    TAppOptions options;
    const TSettingsLocation location = LocateSettingsFile(
        CurrentSettingsEnvironment(QCoreApplication::applicationFilePath().toLocal8Bit().toStdString()));
    options.settingsPath = location.path;
    options.createSettingsDirectories = location.createDirectories;
    options.profilesFolder = ProfilesFolder(CurrentSettingsEnvironment(""));
    options.tray =
        QSystemTrayIcon::isSystemTrayAvailable() ? TTrayPresence::Available : TTrayPresence::Unavailable;

    TApplication application(std::move(options), RealParts());
    QObject::connect(&stopSignals, &TSignalBridge::received, &application, &TApplication::OnStopSignal);
    FollowSession(app, application);
    // The desktop's notification area may come and go while the program runs.
    application.MainWindow().SetTrayProbe([] {
        return QSystemTrayIcon::isSystemTrayAvailable() ? TTrayPresence::Available
                                                        : TTrayPresence::Unavailable;
    });
    const TSettingsEnvironment environment = CurrentSettingsEnvironment("");
    TAutostart autostart(AutostartEntryPath(environment),
                         QCoreApplication::applicationFilePath().toLocal8Bit().toStdString(),
                         FormerAutostartEntryPath(environment));
    application.MainWindow().UseAutostart(autostart);

    static const bool exitHandlerRegistered = std::atexit(StopDeviceAtExit) == 0;
    (void)exitHandlerRegistered;
    struct TRunning {
        explicit TRunning(TApplication& application) { runningApplication = &application; }
        ~TRunning() { runningApplication = nullptr; }
    } running(application);

    QObject::connect(&application, &TApplication::exitRequested, &app,
                     [](int exitCode) { QCoreApplication::exit(exitCode); });
    if (built) {
        built(application);
    }
    try {
        if (!application.FormCreate()) {
            return application.ExitCode();
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        TMessageBoxSink().ShowError(QCoreApplication::translate("kovarin::TApplication", "Error"),
                                    QString::fromLocal8Bit(error.what()));
        return 1;
    }
    return app.exec();
}

} // namespace kovarin
