// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Controller.h"
#include "core/InProcessFace.h"
#include "services/DesktopServices.h"
#include "ui/MainWindow.h"
#include "ui/UiContext.h"
#include "ui/UiServices.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <string>

class QApplication;
class QDBusConnection;

namespace kovarin {

// The parts that talk to the outside world. The program uses the real ones; tests hand in fakes
// and keep plain pointers to them for inspection.
struct TAppParts {
    std::unique_ptr<ISerialPort> port;
    std::unique_ptr<IClock> clock;
    std::unique_ptr<IBeeper> beeper;
    std::unique_ptr<IUrlOpener> urls;
    std::unique_ptr<IMessageSink> messages;
    std::unique_ptr<INotificationSender> notifications;    // none: the alarms send nothing
    std::unique_ptr<INotificationIdStore> notificationIds; // none: the ids are not kept
    std::unique_ptr<TControllerService> service;           // none: no scripting interface
    std::unique_ptr<IHistoryClock> historyClock;           // none: the system's clocks
};

// The serial link, the machine's clock, the desktop's browser, message boxes, beep and notifications.
TAppParts RealParts();

struct TAppOptions {
    std::string settingsPath;
    std::string metricsFile;                // --metrics-file; empty: the settings file's key, if any
    bool createSettingsDirectories = false; // the file lives under the user's configuration directory
    TTrayPresence tray = TTrayPresence::Available;
    // The fixed time the worker gets to hand the channels over before the port is closed.
    std::chrono::milliseconds handoverPause{250};
    // The profiles folder; empty: "profiles" beside the settings file.
    std::string profilesFolder;
};

// The windows over a controller's face: the main window with its six dialogs and the tray icon,
// hearing the face's signals. The face may be the controller of this process or a service behind
// the bus; both programs build their windows here, so the windows cannot tell which they have.
// Whoever owns the frame decides what closing the main window ends (see TForm1::shutdownRequested).
class TWindowFrame : public QObject {
    Q_OBJECT
public:
    TWindowFrame(TUiContext& context, TTrayPresence tray);
    ~TWindowFrame() override;

    TWindowFrame(const TWindowFrame&) = delete;
    TWindowFrame& operator=(const TWindowFrame&) = delete;

    TForm1& MainWindow() { return *form1; }

private:
    void FollowFace();

    TUiContext& context;
    std::unique_ptr<TForm1> form1;
};

// The program with its windows: the controller, and hanging off it the main window with its six
// dialogs and the tray icon. The controller runs the start-up, the heartbeat and the shutdown;
// the window shows what it publishes, and closing it is the way the program ends.
class TApplication : public QObject {
    Q_OBJECT
public:
    using TPhase = TController::TPhase;

    TApplication(TAppOptions options, TAppParts parts);
    ~TApplication() override;

    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // The controller's start-up (TController::Start); the window then shows the names and the link.
    bool FormCreate() { return controller.Start(); }
    int ExitCode() const { return controller.ExitCode(); }

    void OnStopSignal() { controller.OnStopSignal(); }
    void OnCommitData() { controller.OnCommitData(); }
    void OnDisplayLost() { controller.OnDisplayLost(); }

    TPhase Phase() const { return controller.Phase(); }
    TController& Controller() { return controller; }
    TForm1& MainWindow() { return frame->MainWindow(); }
    TInProcessFace& Face() { return face; }
    TDeviceControl& Control() { return controller.Control(); }
    TProfileOperations& Profiles() { return controller.Profiles(); }
    TAlarmDesk& Alarms() { return controller.Alarms(); }

signals:
    // The event loop should end with this status (see TController::exitRequested).
    void exitRequested(int exitCode);

private:
    std::unique_ptr<IUrlOpener> urls;
    TController controller;
    TInProcessFace face{controller};
    TUiContext context;
    // Declared last: destroyed before the controller, whose worker posts only to the controller.
    std::unique_ptr<TWindowFrame> frame;
};

// What a client window needs of the desktop; it owns no port, clock, settings file or notifications.
struct TClientParts {
    std::unique_ptr<IBeeper> beeper;
    std::unique_ptr<IUrlOpener> urls;
    std::unique_ptr<IMessageSink> messages;
};

// The desktop's beep, browser and message boxes for a client window.
TClientParts RealClientParts();

// The windows as the client of a service that holds the bus name: the same frame, over the face that
// reaches the service. The service keeps the device, the settings and the alarms; closing the
// client's window ends the client alone.
class TClientApplication : public QObject {
    Q_OBJECT
public:
    TClientApplication(IControllerFace& face, TTrayPresence tray, TClientParts parts);
    ~TClientApplication() override;

    TClientApplication(const TClientApplication&) = delete;
    TClientApplication& operator=(const TClientApplication&) = delete;

    TForm1& MainWindow() { return frame->MainWindow(); }
    // A stop signal takes the path of the close box.
    void OnStopSignal();

signals:
    // The main window has been closed: the client's event loop ends with this status.
    void exitRequested(int exitCode);

private:
    TClientParts parts;
    TUiContext context;
    std::unique_ptr<TWindowFrame> frame;
};

// Ties the program to the desktop session: a request to save writes the modes and ends nothing;
// the session manager is told not to restart the program (its autostart entry starts it at login);
// and an event loop that ends without the program's own shutdown (the session ended the program)
// still gets the ordered shutdown.
void FollowSession(QApplication& app, TApplication& application);

// The whole program on an existing QApplication: the real parts, the settings file (beside the
// executable or under the user's configuration directory), the stop signals, the session, start-up
// and the event loop. `service`, when this process holds the bus name, becomes the controller's
// scripting interface. Returns the exit status.
int RunProgram(QApplication& app, std::unique_ptr<TControllerService> service = {},
               const std::string& metricsFile = {});

// The windows as a client of the service that holds the bus name on `connection`: no controller,
// port or settings file in this process. Returns the exit status when the window is closed or a
// stop signal arrives.
int RunClient(QApplication& app, const QDBusConnection& connection);

} // namespace kovarin
