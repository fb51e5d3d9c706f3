// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/Clock.h"
#include "device/CommandQueue.h"
#include "device/DeviceControl.h"
#include "device/DeviceState.h"
#include "device/SerialPort.h"
#include "device/Worker.h"
#include "services/Notifications.h"
#include "settings/IniFile.h"
#include "settings/ProfileOperations.h"
#include "ui/AlarmDesk.h"
#include "ui/MainWindow.h"
#include "ui/UiContext.h"
#include "ui/UiServices.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QApplication;

namespace kovarin {

// The parts that talk to the outside world. The program uses the real ones; tests hand in fakes
// and keep plain pointers to them for inspection.
struct TAppParts {
    std::unique_ptr<ISerialPort> port;
    std::unique_ptr<IClock> clock;
    std::unique_ptr<IBeeper> beeper;
    std::unique_ptr<IUrlOpener> urls;
    std::unique_ptr<IMessageSink> messages;
    std::unique_ptr<INotificationSender> notifications; // none: the alarms send nothing
    std::unique_ptr<INotificationIdStore> notificationIds; // none: the ids are not kept
};

// The serial link, the machine's clock, the desktop's browser, message boxes, beep and notifications.
TAppParts RealParts();

struct TAppOptions {
    std::string settingsPath;
    bool createSettingsDirectories = false; // the file lives under the user's configuration directory
    TTrayPresence tray = TTrayPresence::Available;
    // The fixed time the worker gets to hand the channels over before the port is closed.
    std::chrono::milliseconds handoverPause{250};
    // The profiles folder; empty: "profiles" beside the settings file.
    std::string profilesFolder;
};

// The program's frame. It owns the one model, the one queue, the one link, the settings file, the
// services, the seven windows (the main window and, as its children, the six dialogs) and the
// worker, and runs the start-up and the ordered shutdown.
//
// Life: construct (windows created, all hidden, tray icon in place) -> FormCreate (scan; when found
// the worker, the settings and the names) -> event loop -> the main window is closed -> Shutdown
// -> exitRequested(0).
class TApplication : public QObject {
    Q_OBJECT
public:
    enum class TPhase { Starting, ReportingSettings, Failed, Running, ShuttingDown, Finished };

    TApplication(TAppOptions options, TAppParts parts);
    ~TApplication() override; // stops a worker that is still running before the windows go

    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // The main window's creation steps: a look at the settings file, the port scan and what
    // follows it (the worker, the settings, the name boxes). A settings file that cannot be used is
    // reported first (stderr and a message box), and the program goes on with its defaults.
    // Returns false when the program should end with ExitCode(): no device answered (the failure
    // has been written to stderr and shown in a message box, the settings file was not touched;
    // status 1), or a stop signal came while the settings file's message was shown (status 0).
    bool FormCreate();
    int ExitCode() const { return exitCode; }

    // A stop signal (SIGTERM, SIGINT, SIGHUP) reached the user-interface thread.
    void OnStopSignal();

    // The session manager asked for the data to be saved (before a logout, which the user may still
    // cancel, or for a session save): the channel modes are written, once they are known, and the
    // program goes on. A failed save goes to stderr.
    void OnCommitData();

    // The display connection broke and the process is exiting (see RunProgram), or the event loop
    // ended without the program's own shutdown (the session manager ended the program): the ordered
    // shutdown without any window, a failed save reported on stderr only.
    void OnDisplayLost();

    TPhase Phase() const { return phase; }
    TForm1& MainWindow() { return *form1; }
    TDeviceState& State() { return state; }
    TDeviceControl& Control() { return control; }
    TProfileOperations& Profiles() { return profiles; }
    TAlarmDesk& Alarms() { return *alarms; }

signals:
    // The event loop should end with this status: after the shutdown, or on a stop signal while a
    // failure or a failed save is being shown.
    void exitRequested(int exitCode);

private:
    void ReportSettingsRefusal(const std::string& message);
    void ReportScanFailure(const std::string& message);
    void ReportSaveFailure(const std::string& message);
    void Shutdown();
    // Hands the channels over, closes the port and saves the modes when they are known.
    void StopDevice(bool boxesPossible);
    // Writes the channel modes when they are known; a failure is shown or written to stderr.
    void SaveModesIfKnown(bool boxesPossible);

    TAppOptions options;
    TAppParts parts;
    TDeviceState state;
    TCommandQueue queue;
    TDeviceControl control{state, queue};
    TIniFile settings;
    TProfileOperations profiles;
    TUiContext context;
    std::unique_ptr<TAlarmDesk> alarms;
    TPhase phase = TPhase::Starting;
    int exitCode = 0;
    bool stopRequested = false; // a stop signal came while the settings file's message was shown
    // The first completed refresh has been shown: the saved Effect modes are applied to the
    // device's modes from then on, so the channels' modes are what the shutdown should save.
    bool refreshShown = false;

    // Declared last: destroyed first, so the worker has ended before the windows it posts to go.
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TRead> worker;
};

// Ties the program to the desktop session: a request to save writes the modes and ends nothing;
// the session manager is told not to restart the program (its autostart entry starts it at login);
// and an event loop that ends without the program's own shutdown (the session ended the program)
// still gets the ordered shutdown.
void FollowSession(QApplication& app, TApplication& application);

// The whole program on an existing QApplication: the real parts, the settings file (beside the
// executable or under the user's configuration directory), the stop signals, the session, start-up
// and the event loop. `built` runs once the application exists, before the port scan; other faces attach
// to its model there. Returns the exit status.
int RunProgram(QApplication& app, const std::function<void(TApplication&)>& built = {});

} // namespace kovarin
