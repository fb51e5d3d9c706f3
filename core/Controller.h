// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/AlarmDesk.h"
#include "core/CurveDriver.h"
#include "device/Beeper.h"
#include "device/Clock.h"
#include "device/CommandQueue.h"
#include "device/DeviceControl.h"
#include "device/DeviceState.h"
#include "device/SerialPort.h"
#include "device/Worker.h"
#include "history/HistoryClock.h"
#include "history/HistoryRing.h"
#include "remote/ControllerService.h"
#include "remote/MetricsFile.h"
#include "services/Notifications.h"
#include "services/ServiceInterfaces.h"
#include "settings/IniFile.h"
#include "settings/ProfileOperations.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kovarin {

// The parts that talk to the outside world. The program uses the real ones; tests hand in fakes
// and keep plain pointers to them for inspection.
struct TControllerParts {
    std::unique_ptr<ISerialPort> port;
    std::unique_ptr<IClock> clock;
    std::unique_ptr<IBeeper> beeper;
    std::unique_ptr<IMessageSink> messages;
    std::unique_ptr<INotificationSender> notifications;    // none: the alarms send nothing
    std::unique_ptr<INotificationIdStore> notificationIds; // none: the ids are not kept
    std::unique_ptr<IHistoryClock> historyClock;           // none: the system's clocks
    // The scripting interface, already on the bus when this process holds the name; none without.
    std::unique_ptr<TControllerService> service;
    // The software curves' host sensors; none: the host's hwmon files below /sys.
    TCurveSensorsFactory curveSensors;
};

struct TControllerOptions {
    std::string settingsPath;
    bool createSettingsDirectories = false; // the file lives under the user's configuration directory
    // The fixed time the worker gets to hand the channels over before the port is closed.
    std::chrono::milliseconds handoverPause{250};
    // The profiles folder; empty: "profiles" beside the settings file.
    std::string profilesFolder;
    // When no port answers the scan, say so once on stderr and wait for the device as after a loss
    // (the service, which often starts before its adapter is ready), instead of failing.
    bool waitForDevice = false;
    // Where each beat's Prometheus text goes (--metrics-file); empty: the settings file's
    // [Desktop] Metrics file key, if any.
    std::string metricsFile;
};

// The ring's samples with fromMs <= time < toMs as the bus sends them: twelve values per sample,
// zero for a gap.
THistoryAnswer HistorySamples(const THistoryRing& ring, qint64 fromMs, qint64 toMs);

// Writes `part` of the settings file from the model, as the dialog's save of it does in the
// window's own process; why that failed (the file's own message), or nothing. The service's saves
// write through it.
std::optional<QString> KeepSettingsPart(TSettingsPart part, TDeviceState& state, TIniFile& settings);

// The program below its faces. It owns the one model, the one queue, the one link, the settings
// file, the profiles, the alarms, the history's ring, the scripting interface and the worker, runs
// the start-up and the ordered shutdown, and beats once a second from the first completed refresh
// on: each beat takes one snapshot of the model and hands that same snapshot to the history, the
// alarms, the scripting interface and, through `heartbeat`, to the windows. It uses QtCore and
// QtDBus only; a window hangs off its signals.
//
// Life: construct -> Start (scan; when found the worker and the settings) -> event loop ->
// Shutdown (by a face, or by a stop signal without one) -> exitRequested(0).
class TController : public QObject {
    Q_OBJECT
public:
    enum class TPhase { Starting, ReportingSettings, Failed, Running, ShuttingDown, Finished };

    TController(TControllerOptions options, TControllerParts parts);
    ~TController() override; // stops a worker that is still running

    TController(const TController&) = delete;
    TController& operator=(const TController&) = delete;

    // A look at the settings file, the port scan and what follows it (the worker, the settings).
    // A settings file that cannot be used is reported first (stderr and the message sink), and the
    // program goes on with its defaults. Returns false when the program should end with
    // ExitCode(): no device answered (the failure has been written to stderr and shown, the
    // settings file was not touched; status 1), or a stop signal came while the settings file's
    // message was shown (status 0).
    bool Start();
    int ExitCode() const { return exitCode; }

    // A stop signal (SIGTERM, SIGINT, SIGHUP) reached the controller's thread. While running, it
    // takes the stop route (a window closes itself, which ends in Shutdown), or without one shuts
    // down at once.
    void OnStopSignal();
    void SetStopRoute(std::function<void()> route) { stopRoute = std::move(route); }

    // The session manager asked for the data to be saved: the channel modes are written, once they
    // are known, and the program goes on. A failed save goes to stderr.
    void OnCommitData();

    // The ordered shutdown, with a failed save shown by the message sink.
    void Shutdown();
    // The same without any window: a failed save reported on stderr only (the display has gone).
    void OnDisplayLost();

    // One beat: one snapshot of the model for every consumer. The heartbeat's timer calls it.
    void Heartbeat();

    TPhase Phase() const { return phase; }
    TDeviceState& State() { return state; }
    TDeviceControl& Control() { return control; }
    TIniFile& Settings() { return settings; }
    TProfileOperations& Profiles() { return profiles; }
    TAlarmDesk& Alarms() { return *alarms; }
    TCurveDriver& Curves() { return *curves; }
    const THistoryRing& HistoryRing() const { return ring; }
    const IHistoryClock& HistoryClock() const { return *parts.historyClock; }
    IBeeper& Beeper() { return *parts.beeper; }
    IMessageSink& Messages() { return *parts.messages; }
    TControllerService* Service() { return parts.service.get(); }
    // The snapshot of the last beat; none before the first.
    const TDeviceSnapshot& LastSnapshot() const { return lastSnapshot; }

signals:
    // The event loop should end with this status: after the shutdown, or on a stop signal while a
    // failure or a failed save is being shown.
    void exitRequested(int exitCode);
    // The start-up is done: the worker runs and the settings are in the model.
    void started();
    // A full refresh has been read and taken in; `setup` is the channels' set-up as it stands now.
    // `alarmsChanged`: what the alarms show may have changed.
    void refreshCompleted(const kovarin::TChannelSetup& setup, bool alarmsChanged);
    // The link or the refresh stage changed (from the worker).
    void linkChanged();
    // Every beat, with its snapshot; the alarms have seen it already.
    void heartbeat(const kovarin::TDeviceSnapshot& snapshot, bool alarmsChanged);
    // Scripts: bring the window to the front; a profile applied, saved or deleted. (A channel a
    // script changed shows at the next beat, which follows the model.)
    void showRequested();
    void profilesChanged();

private:
    void OnRefreshComplete();
    void AttachService();
    // A save over the bus writes its part of the settings file as the dialog's save does.
    std::optional<QString> KeepSettings(TSettingsPart part);
    // The tray's "Notifications" switch from the bus; why the file could not be written, or nothing.
    std::optional<QString> KeepNotificationsOn(bool on);
    // The active alarms' words, as the bus names them.
    QStringList AlarmWords() const;
    void ReportSettingsRefusal(const std::string& message);
    void ReportScanFailure(const std::string& message);
    void ReportWaitingForDevice(const std::string& message);
    void ReportSaveFailure(const std::string& message);
    // Hands the channels over, closes the port and saves the modes when they are known.
    void StopDevice(bool boxesPossible);
    // Lets the worker send the commands queued so far, within a bound, and refuses new changes.
    void SendWhatIsQueued();
    // Writes the channel modes when they are known; a failure is shown or written to stderr.
    void SaveModesIfKnown(bool boxesPossible);

    TControllerOptions options;
    TControllerParts parts;
    TDeviceState state;
    TCommandQueue queue;
    TDeviceControl control{state, queue};
    TIniFile settings;
    TProfileOperations profiles;
    std::unique_ptr<TAlarmDesk> alarms;
    std::unique_ptr<TCurveDriver> curves;
    THistoryRing ring;
    QTimer heartbeatTimer;
    TDeviceSnapshot lastSnapshot;
    std::optional<TMetricsFile> metrics; // removes its file when the controller ends
    std::function<void()> stopRoute;
    TPhase phase = TPhase::Starting;
    int exitCode = 0;
    bool stopRequested = false; // a stop signal came while the settings file's message was shown
    // The first completed refresh has been taken in: the saved Effect modes are applied to the
    // device's modes from then on, so the channels' modes are what the shutdown should save.
    bool refreshShown = false;

    // Declared last: destroyed first, so the worker has ended before what it posts to goes.
    std::unique_ptr<TRead> worker;
};

// A sender for a controller whose alarms notify nobody.
class TNoNotifications final : public INotificationSender {
public:
    void Send(const TNotification&, TShown) override {}
    void Close(uint32_t) override {}
    std::string ServiceIdentity() override { return {}; }
};

} // namespace kovarin
