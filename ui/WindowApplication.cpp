// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WindowApplication.h"

#include "client/BusFace.h"
#include "client/ServiceLink.h"
#include "core/SignalBridge.h"
#include "device/SerialLink.h"
#include "settings/Autostart.h"
#include "settings/SettingsLocation.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSessionManager>
#include <QSystemTrayIcon>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace kovarin {

TAppParts RealParts() {
    TAppParts parts;
    parts.port = std::make_unique<TSerialLink>();
    parts.clock = std::make_unique<TSteadyClock>();
    parts.beeper = std::make_unique<TQtBeeper>();
    parts.urls = std::make_unique<TDesktopUrlOpener>();
    parts.messages = std::make_unique<TMessageBoxSink>();
    parts.notifications = std::make_unique<TDBusNotificationSender>();
    parts.notificationIds = RealNotificationIdStore();
    return parts;
}

namespace {

TControllerOptions ControllerOptions(const TAppOptions& options) {
    TControllerOptions controllerOptions;
    controllerOptions.settingsPath = options.settingsPath;
    controllerOptions.createSettingsDirectories = options.createSettingsDirectories;
    controllerOptions.handoverPause = options.handoverPause;
    controllerOptions.profilesFolder = options.profilesFolder;
    controllerOptions.metricsFile = options.metricsFile;
    return controllerOptions;
}

TControllerParts ControllerParts(TAppParts& parts) {
    TControllerParts controllerParts;
    controllerParts.port = std::move(parts.port);
    controllerParts.clock = std::move(parts.clock);
    controllerParts.beeper = std::move(parts.beeper);
    controllerParts.messages = std::move(parts.messages);
    controllerParts.notifications = std::move(parts.notifications);
    controllerParts.notificationIds = std::move(parts.notificationIds);
    controllerParts.service = std::move(parts.service);
    controllerParts.historyClock = std::move(parts.historyClock);
    return controllerParts;
}

} // namespace

TWindowFrame::TWindowFrame(TUiContext& context, TTrayPresence tray)
    : context(context), form1(std::make_unique<TForm1>(context, tray)) {
    // The window may live hidden in the tray; the program ends through the owner's shutdown, not
    // when the last window disappears.
    QApplication::setQuitOnLastWindowClosed(false);
    TForm1& window = *form1;
    window.FollowHeartbeat();
    if (TProfileOperations* profiles = context.face.Profiles()) {
        window.UseProfiles(*profiles);
    }
    FollowFace();
    // A face over the bus may begin without its service; the window must not look as if it had one.
    if (context.face.Reach() != TFaceReach::Present) {
        window.ShowReach();
    }
}

TWindowFrame::~TWindowFrame() = default;

// The window hears the program through its face only, in this process as behind the bus.
void TWindowFrame::FollowFace() {
    TForm1& window = *form1;
    IControllerFace& face = context.face;
    TControllerFaceSignals& heard = face.Signals();
    connect(&heard, &TControllerFaceSignals::started, &window, [&face, &window] {
        if (TAlarmDesk* alarms = face.Alarms()) {
            window.UseAlarms(*alarms);
        }
        window.ShowNames();
        window.ShowLinkState(); // the port's name under the tray's hint
    });
    connect(&heard, &TControllerFaceSignals::refreshCompleted, &window, &TForm1::ShowRefreshComplete);
    connect(&heard, &TControllerFaceSignals::linkChanged, &window, &TForm1::ShowLinkState);
    connect(&heard, &TControllerFaceSignals::heartbeat, &window, &TForm1::ShowHeartbeat);
    connect(&heard, &TControllerFaceSignals::showRequested, &window, &TForm1::ShowAndRaise);
    connect(&heard, &TControllerFaceSignals::profilesChanged, &window, &TForm1::ShowTrayToolTip);
    connect(&heard, &TControllerFaceSignals::reachChanged, &window, &TForm1::ShowReach);
}

TApplication::TApplication(TAppOptions options, TAppParts parts)
    : urls(std::move(parts.urls)),
      controller(ControllerOptions(options), ControllerParts(parts)), context{face, controller.Beeper(),
                                                                              *urls, controller.Messages()},
      frame(std::make_unique<TWindowFrame>(context, options.tray)) {
    TForm1& window = frame->MainWindow();
    connect(&window, &TForm1::shutdownRequested, &controller, &TController::Shutdown);
    controller.SetStopRoute([&window] { window.close(); }); // the same path as the close box
    connect(&controller, &TController::exitRequested, this, &TApplication::exitRequested);
}

TApplication::~TApplication() = default;

TClientParts RealClientParts() {
    TClientParts parts;
    parts.beeper = std::make_unique<TQtBeeper>();
    parts.urls = std::make_unique<TDesktopUrlOpener>();
    parts.messages = std::make_unique<TMessageBoxSink>();
    return parts;
}

TClientApplication::TClientApplication(IControllerFace& face, TTrayPresence tray, TClientParts clientParts)
    : parts(std::move(clientParts)), context{face, *parts.beeper, *parts.urls, *parts.messages},
      frame(std::make_unique<TWindowFrame>(context, tray)) {
    // The service runs on without this window: closing it ends the client, nothing else.
    connect(&frame->MainWindow(), &TForm1::shutdownRequested, this, [this] { emit exitRequested(0); });
}

TClientApplication::~TClientApplication() = default;

void TClientApplication::OnStopSignal() {
    MainWindow().close();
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

// The program the user started: kovarin-controller, which starts this window's program in its
// place and names itself in the environment. The settings file lies beside it, and the autostart
// entry starts it.
QString ProgramPath() {
    static const QString path = [] {
        const QByteArray named = qgetenv("KOVARIN_CONTROLLER_PROGRAM");
        qunsetenv("KOVARIN_CONTROLLER_PROGRAM"); // not for the programs this one starts
        return named.isEmpty() ? QCoreApplication::applicationFilePath() : QString::fromLocal8Bit(named);
    }();
    return path;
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

int RunProgram(QApplication& app, std::unique_ptr<TControllerService> service,
               const std::string& metricsFile) {
    IgnoreFileSizeLimitSignal();
    TSignalBridge stopSignals(StopSignals);

    TAppOptions options;
    const TSettingsLocation location =
        LocateSettingsFile(CurrentSettingsEnvironment(ProgramPath().toLocal8Bit().toStdString()));
    options.settingsPath = location.path;
    options.createSettingsDirectories = location.createDirectories;
    options.profilesFolder = ProfilesFolder(CurrentSettingsEnvironment(""));
    options.metricsFile = metricsFile;
    options.tray =
        QSystemTrayIcon::isSystemTrayAvailable() ? TTrayPresence::Available : TTrayPresence::Unavailable;

    TAppParts parts = RealParts();
    parts.service = std::move(service);
    TApplication application(std::move(options), std::move(parts));
    QObject::connect(&stopSignals, &TSignalBridge::received, &application, &TApplication::OnStopSignal);
    FollowSession(app, application);
    // The desktop's notification area may come and go while the program runs.
    application.MainWindow().SetTrayProbe([] {
        return QSystemTrayIcon::isSystemTrayAvailable() ? TTrayPresence::Available
                                                        : TTrayPresence::Unavailable;
    });
    const TSettingsEnvironment environment = CurrentSettingsEnvironment("");
    TAutostart autostart(AutostartEntryPath(environment), ProgramPath().toLocal8Bit().toStdString(),
                         FormerAutostartEntryPath(environment));
    application.Face().UseAutostart(autostart);
    application.MainWindow().UseAutostart();

    static const bool exitHandlerRegistered = std::atexit(StopDeviceAtExit) == 0;
    (void)exitHandlerRegistered;
    struct TRunning {
        explicit TRunning(TApplication& application) { runningApplication = &application; }
        ~TRunning() { runningApplication = nullptr; }
    } running(application);

    QObject::connect(&application, &TApplication::exitRequested, &app,
                     [](int exitCode) { QCoreApplication::exit(exitCode); });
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

namespace {

TTrayPresence CurrentTrayPresence() {
    return QSystemTrayIcon::isSystemTrayAvailable() ? TTrayPresence::Available : TTrayPresence::Unavailable;
}

} // namespace

int RunClient(QApplication& app, const QDBusConnection& connection) {
    TSignalBridge stopSignals(StopSignals);
    TServiceLink link(connection);
    TBusFace face(link);
    TClientApplication client(face, CurrentTrayPresence(), RealClientParts());
    QObject::connect(&stopSignals, &TSignalBridge::received, &client, &TClientApplication::OnStopSignal);
    // The service is no part of the session's saving; the client has nothing to keep, and its
    // window is started by hand, never restored by the session manager.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &client,
                     [](QSessionManager& manager) { manager.setRestartHint(QSessionManager::RestartNever); });
    QObject::connect(&app, &QGuiApplication::saveStateRequest, &client,
                     [](QSessionManager& manager) { manager.setRestartHint(QSessionManager::RestartNever); });
    client.MainWindow().SetTrayProbe(CurrentTrayPresence);
    QObject::connect(&client, &TClientApplication::exitRequested, &app,
                     [](int exitCode) { QCoreApplication::exit(exitCode); });
    // The face hears the service's answer and the window shows its snapshot; then the window is shown
    // at once, whatever "Load hidden" says: that is for the program that starts at login, and this
    // one was started by hand to see the service.
    link.Probe();
    client.MainWindow().ShowAndRaise();
    return app.exec();
}

} // namespace kovarin
