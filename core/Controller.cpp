// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Controller.h"

#include "core/SignalBridge.h"
#include "device/Alarms.h"
#include "device/PortNames.h"
#include "device/PortScan.h"
#include "device/PortWatch.h"
#include "history/HistorySample.h"
#include "settings/CurveOperations.h"
#include "settings/ProfileOperations.h"
#include "settings/ProgramSettings.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

namespace kovarin {

namespace {

std::string ProfilesFolderFor(const TControllerOptions& options) {
    if (!options.profilesFolder.empty()) {
        return options.profilesFolder;
    }
    const std::size_t slash = options.settingsPath.rfind('/');
    return (slash == std::string::npos ? std::string(".") : options.settingsPath.substr(0, slash)) +
           "/profiles";
}

// How long the end waits for the queued commands (a timed profile's return, the changes accepted
// last) to reach the device before the handover: a full queue goes out in about four seconds.
constexpr std::chrono::seconds DrainLimit{5};

} // namespace

TController::TController(TControllerOptions options, TControllerParts parts)
    : options(std::move(options)), parts(std::move(parts)),
      settings(this->options.settingsPath, this->options.createSettingsDirectories),
      profiles(control, state, settings, TProfileStore(ProfilesFolderFor(this->options)),
               *this->parts.clock) {
    if (!this->parts.notifications) {
        this->parts.notifications = std::make_unique<TNoNotifications>();
    }
    if (!this->parts.historyClock) {
        this->parts.historyClock = std::make_unique<TSystemHistoryClock>();
    }
    alarms = std::make_unique<TAlarmDesk>(*this->parts.notifications, *this->parts.clock,
                                          this->parts.notificationIds.get());
    curves = std::make_unique<TCurveDriver>(control, this->parts.curveSensors ? this->parts.curveSensors
                                                                              : HostCurveSensors());
    profiles.AttachCurves(*curves);
    heartbeatTimer.setObjectName("Heartbeat");
    heartbeatTimer.setInterval(std::chrono::seconds(1));
    connect(&heartbeatTimer, &QTimer::timeout, this, &TController::Heartbeat);
    AttachService();
}

void TController::AttachService() {
    if (!parts.service) {
        return;
    }
    TControllerService::TTarget target;
    target.control = &control;
    target.show = [this] { emit showRequested(); };
    target.running = [this] { return phase == TPhase::Running; };
    target.profiles = &profiles;
    target.profilesChanged = [this] { emit profilesChanged(); };
    target.curves = [this](TStatus& status) { curves->AddTo(status); };
    target.softwareCurve = [this](int channelIndex) { return curves->Curve(channelIndex); };
    target.saveSoftwareCurve = [this](int channelIndex, const TSoftwareCurve& curve) {
        return SaveSoftwareCurve(*curves, control, settings, channelIndex, curve);
    };
    target.keepSettings = [this](TSettingsPart part) { return KeepSettings(part); };
    target.historySamples = [this](qint64 fromMs, qint64 toMs) { return HistorySamples(ring, fromMs, toMs); };
    target.historyNewest = [this] { return static_cast<qint64>(ring.NewestTime().value_or(-1)); };
    target.historyBeforeNewest = [this] {
        return ring.Size() >= 2 ? static_cast<qint64>(ring.TimeAt(ring.Size() - 2)) : qint64{-1};
    };
    target.notificationsOn = [this] { return ReadDesktopNotifications(settings); };
    target.setNotificationsOn = [this](bool on) { return KeepNotificationsOn(on); };
    target.settingsPath = QString::fromStdString(settings.Path());
    parts.service->Attach(std::move(target));
}

THistoryAnswer HistorySamples(const THistoryRing& ring, qint64 fromMs, qint64 toMs) {
    const THistoryRing::TIndexRange range = ring.Range(fromMs, toMs);
    THistoryAnswer answer;
    answer.timesMs.reserve(static_cast<qsizetype>(range.Size()));
    answer.gaps.reserve(static_cast<qsizetype>(range.Size()));
    answer.values.reserve(static_cast<qsizetype>(range.Size()) * HistorySeriesCount);
    for (std::size_t i = range.first; i < range.last; ++i) {
        const THistorySample sample = ring.At(i);
        answer.timesMs.append(sample.timeMs);
        answer.gaps.append(sample.gap);
        for (int series = 0; series < HistorySeriesCount; ++series) {
            answer.values.append(sample.gap ? 0.0 : static_cast<double>(sample.Value(series)));
        }
    }
    return answer;
}

std::optional<QString> TController::KeepSettings(TSettingsPart part) {
    return KeepSettingsPart(part, state, settings);
}

std::optional<QString> KeepSettingsPart(TSettingsPart part, TDeviceState& state, TIniFile& settings) {
    try {
        switch (part) {
        case TSettingsPart::SensorNames:
            SaveSensorDescriptions(state, settings);
            break;
        case TSettingsPart::FanNames:
            SaveFanDescriptions(state, settings);
            break;
        case TSettingsPart::LoadHidden:
            SaveLoadHidden(TDeviceReader(state).GeneralSettings().loadHidden, settings);
            break;
        case TSettingsPart::Effects:
            SaveEffects(state, settings);
            break;
        }
    } catch (const TSettingsWriteError& error) {
        return QString::fromStdString(error.what());
    }
    return std::nullopt;
}

// As the tray's switch does in the window's own process: the alarms follow at once, and the file
// keeps it when it can.
std::optional<QString> TController::KeepNotificationsOn(bool on) {
    alarms->SetNotificationsOn(on);
    try {
        SaveDesktopNotifications(on, settings);
    } catch (const TSettingsWriteError& error) {
        return QString::fromStdString(error.what());
    }
    return std::nullopt;
}

QStringList TController::AlarmWords() const {
    QStringList words;
    for (const std::string& word : alarms->ActiveWords()) {
        words.append(QString::fromStdString(word));
    }
    return words;
}

TController::~TController() {
    // Normally the shutdown has joined the worker already; this covers an exception or a test
    // that ends early. The port stays open until the worker has ended.
    worker.reset();
}

bool TController::Start() {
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

    // The metrics file of --metrics-file, or else of the [Desktop] key.
    if (const std::string path =
            options.metricsFile.empty() ? ReadMetricsFilePath(settings) : options.metricsFile;
        !path.empty()) {
        metrics.emplace(path);
    }

    // [Ports] COM<n> keys first, then the serial devices present.
    const std::vector<std::string> explicitPaths = ReadPortPaths(settings);
    const TScanOutcome outcome = ScanPorts(*parts.port, AssignPortPaths(explicitPaths));
    if (!outcome.found && !options.waitForDevice) {
        ReportScanFailure(outcome.message);
        exitCode = 1;
        return false;
    }
    if (outcome.found) {
        control.SetPortPath(outcome.port);
    } else {
        ReportWaitingForDevice(outcome.message);
    }

    worker = std::make_unique<TRead>(state, queue, *parts.port, *parts.beeper, *parts.clock, [this] {
        QMetaObject::invokeMethod(
            this, [this] { OnRefreshComplete(); }, Qt::QueuedConnection);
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
            this, [this] { emit linkChanged(); }, Qt::QueuedConnection);
    });
    // The mode lists and the dialogs' save buttons follow the refresh too.
    worker->SetRefreshStageObserver([this] {
        QMetaObject::invokeMethod(
            this, [this] { emit linkChanged(); }, Qt::QueuedConnection);
    });
    if (!outcome.found) {
        worker->StartWithoutDevice();
    }
    {
        TSignalsBlocked blocked(StopSignals); // the worker thread inherits the mask
        worker->Start();
    }
    // OnRefreshComplete is queued to this thread, so it runs only after the settings are loaded.
    LoadSettings(state, settings);
    curves->Load(ReadCurvesAtStart(settings.Snapshot()));
    alarms->SetNotificationsOn(ReadDesktopNotifications(settings));
    // A return that a run which ended without its shutdown left pending goes out once the device
    // has been read; the tray's tooltip shows it meanwhile.
    if (const std::optional<std::string> resumed = profiles.ResumePendingReturn()) {
        std::fprintf(stderr, "kovarin-controller: %s\n", resumed->c_str());
        std::fflush(stderr);
    }
    phase = TPhase::Running;
    if (parts.service) {
        parts.service->AnnounceStarted();
    }
    emit started();
    return true;
}

void TController::OnRefreshComplete() {
    if (phase != TPhase::Running) {
        return; // a refresh that completed while the program is ending
    }
    // From here on the device takes changes again; the saved Effect modes are back.
    const TChannelSetup setup = control.CompleteRefresh();
    refreshShown = true;
    curves->OnRefreshComplete();
    if (!heartbeatTimer.isActive()) { // after a hardware reset the rhythm stays as it is
        heartbeatTimer.start();
    }
    const bool alarmsChanged = alarms->Update(curves->WithAlarms(ReadAlarmInputs(state)));
    if (parts.service) {
        parts.service->AnnounceRefreshCompleted(AlarmWords(), alarmsChanged);
    }
    emit refreshCompleted(setup, alarmsChanged);
}

void TController::Heartbeat() {
    if (phase == TPhase::ShuttingDown || phase == TPhase::Finished) {
        return; // the timer has stopped; a beat already queued finds nothing to do
    }
    // The one copy of the model this beat takes; everything below reads it, not the model.
    lastSnapshot = control.TakeSnapshot();
    const TDeviceReader snapshot(*lastSnapshot);
    RecordSample(ring, *parts.historyClock, snapshot.Overview());
    curves->OnBeat(lastSnapshot);
    const bool alarmsChanged = alarms->Update(curves->WithAlarms(ReadAlarmInputs(*lastSnapshot)));
    if (parts.service) {
        parts.service->PublishChanges(lastSnapshot, AlarmWords(), alarmsChanged);
        if (metrics) {
            metrics->Publish(parts.service->Published()); // the status the bus has just announced
        }
    }
    // A timed profile's return, and its cancelling by a change by hand. The return is a desktop
    // notification too, when notifications are on.
    if (const std::optional<std::string> ended = profiles.Tick(); ended && alarms->NotificationsOn()) {
        parts.notifications->Send(TimedReturnNotification(*ended), {});
    }
    emit heartbeat(lastSnapshot, alarmsChanged);
}

void TController::ReportSettingsRefusal(const std::string& message) {
    phase = TPhase::ReportingSettings;
    // stderr first, as for the scan: an unattended start leaves a trace while the box waits.
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    parts.messages->ShowError(QCoreApplication::translate("kovarin::TApplication", "Settings file"),
                              QString::fromLocal8Bit(message.c_str()));
    phase = TPhase::Starting;
}

void TController::ReportWaitingForDevice(const std::string& message) {
    // The scan's own lines (ports held by other programs) stay; its verdict becomes the wait.
    const std::size_t firstLineEnd = message.find('\n');
    if (firstLineEnd != std::string::npos) {
        std::fprintf(stderr, "%s\n", message.substr(firstLineEnd + 1).c_str());
    }
    std::fprintf(stderr, "No device answered; waiting for one to be plugged in.\n");
    std::fflush(stderr);
}

void TController::ReportScanFailure(const std::string& message) {
    phase = TPhase::Failed;
    // stderr first: an unattended start leaves a trace even while the box waits for a click.
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    parts.messages->ShowError(QCoreApplication::translate("kovarin::TApplication", "Error"),
                              QString::fromStdString(message));
    phase = TPhase::Finished;
}

void TController::ReportSaveFailure(const std::string& message) {
    // stderr first, as for the scan: the box waits for a click that an unattended shutdown (a
    // stop signal from a service manager) never gets; a further stop signal ends the box.
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    parts.messages->ShowError(QCoreApplication::translate("kovarin::TApplication", "Error"),
                              QString::fromStdString(message));
}

void TController::OnStopSignal() {
    switch (phase) {
    case TPhase::Running:
        if (stopRoute) {
            stopRoute(); // a window closes, the same path as its close box
        } else {
            Shutdown();
        }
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

void TController::Shutdown() {
    if (phase != TPhase::Running) {
        return;
    }
    phase = TPhase::ShuttingDown;
    heartbeatTimer.stop();
    StopDevice(true);
    // Nothing the program said stays on the screen after it; a crash leaves the ids in their file
    // for the next start to close.
    alarms->CloseAll();
    phase = TPhase::Finished;
    emit exitRequested(0);
}

void TController::OnDisplayLost() {
    if (phase != TPhase::Running) {
        return;
    }
    phase = TPhase::ShuttingDown;
    heartbeatTimer.stop();
    StopDevice(false);
    phase = TPhase::Finished;
}

void TController::OnCommitData() {
    if (phase == TPhase::Running) {
        SaveModesIfKnown(false);
    }
}

void TController::StopDevice(bool boxesPossible) {
    // A timed profile's return goes to the device first, so that the handover hands over the
    // setup from before it.
    profiles.Finish();
    curves->Stop(); // the worker hands the Curve channels over to their failsafes
    SendWhatIsQueued();
    // The worker sees the request at the end of its pass and hands the channels to the device;
    // the fixed pause is all the time it gets. After the close the link is inert, so anything the
    // worker still sends goes nowhere.
    worker->Terminate();
    std::this_thread::sleep_for(options.handoverPause);
    parts.port->CloseForGood(); // and no port opens after this, should the worker be searching
    SaveModesIfKnown(boxesPossible);
    worker->Join(); // a worker in its reset pause wakes at once
}

void TController::SendWhatIsQueued() {
    // What was accepted (a script told exit 0, a dialog saved) goes out before the handover, and
    // from here on changes are refused. A device that is gone takes nothing: no wait for it.
    const bool deviceGone = control.ChangeRefusal() == TChangeRefusal::Disconnected;
    control.RefuseChangesForTheEnd();
    if (!deviceGone) {
        queue.WaitUntilEmpty(DrainLimit);
    }
}

void TController::SaveModesIfKnown(bool boxesPossible) {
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

} // namespace kovarin
