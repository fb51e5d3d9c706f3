#include "ui/Application.h"

#include "device/PortNames.h"
#include "device/PortScan.h"
#include "device/SerialLink.h"
#include "settings/ProgramSettings.h"
#include "ui/SignalBridge.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include <cstdio>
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
    return parts;
}

TApplication::TApplication(TAppOptions options, TAppParts parts)
    : options(std::move(options)), parts(std::move(parts)), settings(this->options.settingsPath),
      context{state, control, settings, *this->parts.beeper, *this->parts.urls, *this->parts.messages} {
    // The window may live hidden in the tray; the program ends through Shutdown, not when the
    // last window disappears.
    QApplication::setQuitOnLastWindowClosed(false);
    form1 = std::make_unique<TForm1>(context, this->options.tray);
    connect(form1.get(), &TForm1::shutdownRequested, this, &TApplication::Shutdown);
}

TApplication::~TApplication() {
    // Normally the shutdown has joined the worker already; this covers an exception or a test
    // that ends early. The port stays open until the worker has ended.
    worker.reset();
}

bool TApplication::FormCreate() {
    // [Ports] COM<n> keys first, then the serial devices present.
    const std::vector<std::string> explicitPaths = ReadPortPaths(settings);
    const TScanOutcome outcome = ScanPorts(*parts.port, AssignPortPaths(explicitPaths));
    if (!outcome.found) {
        ReportScanFailure(outcome.message);
        return false;
    }

    {
        std::scoped_lock guard(state.lock);
        state.portPath = outcome.port;
    }

    TForm1* window = form1.get();
    worker = std::make_unique<TRead>(state, queue, *parts.port, *parts.beeper, *parts.clock, [window] {
        QMetaObject::invokeMethod(window, &TForm1::OnRefreshComplete, Qt::QueuedConnection);
    });
    // A lost device is looked for in the same order as at start, with the devices present then.
    worker->SetPortSearch([explicitPaths] { return AssignPortPaths(explicitPaths); });
    worker->SetLinkObserver(
        [window] { QMetaObject::invokeMethod(window, &TForm1::ShowLinkState, Qt::QueuedConnection); });
    {
        TSignalsBlocked blocked(StopSignals); // the worker thread inherits the mask
        worker->Start();
    }
    // OnRefreshComplete is queued to this thread, so it runs only after the settings are loaded.
    LoadSettings(state, settings);
    form1->ShowNames();
    form1->ShowLinkState(); // the port's name under the tray's hint
    phase = TPhase::Running;
    return true;
}

void TApplication::ReportScanFailure(const std::string& message) {
    phase = TPhase::Failed;
    // stderr first: an unattended start leaves a trace even while the box waits for a click.
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    parts.messages->ShowError("Error", QString::fromStdString(message));
    phase = TPhase::Finished;
}

void TApplication::ReportSaveFailure(const std::string& message) {
    // stderr first, as for the scan: the box waits for a click that an unattended shutdown (a
    // stop signal from a service manager) never gets; a further stop signal ends the box.
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    parts.messages->ShowError("Error", QString::fromStdString(message));
}

void TApplication::OnStopSignal() {
    switch (phase) {
    case TPhase::Running:
        form1->close(); // the same path as the close box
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

    // The worker sees the request at the end of its pass and hands the channels to the device;
    // the fixed pause is all the time it gets. After the close the link is inert, so anything the
    // worker still sends goes nowhere.
    worker->Terminate();
    std::this_thread::sleep_for(options.handoverPause);
    parts.port->CloseForGood(); // and no port opens after this, should the worker be searching

    try {
        SaveChannelModes(state, settings);
    } catch (const TSettingsWriteError& error) {
        ReportSaveFailure(error.what());
    }

    worker->Join(); // a worker in its reset pause wakes at once
    phase = TPhase::Finished;
    emit exitRequested(0);
}

int RunProgram(QApplication& app) {
    IgnoreFileSizeLimitSignal();
    TSignalBridge stopSignals(StopSignals);

    TAppOptions options;
    options.settingsPath = SettingsPathForExecutable(QCoreApplication::applicationFilePath().toStdString());
    options.tray =
        QSystemTrayIcon::isSystemTrayAvailable() ? TTrayPresence::Available : TTrayPresence::Unavailable;

    TApplication application(std::move(options), RealParts());
    QObject::connect(&stopSignals, &TSignalBridge::received, &application, &TApplication::OnStopSignal);
    QObject::connect(&application, &TApplication::exitRequested, &app,
                     [](int exitCode) { QCoreApplication::exit(exitCode); });
    try {
        if (!application.FormCreate()) {
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        TMessageBoxSink().ShowError("Error", QString::fromLocal8Bit(error.what()));
        return 1;
    }
    return app.exec();
}

} // namespace kovarin
