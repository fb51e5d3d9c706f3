// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Service.h"

#include "core/Controller.h"
#include "core/SignalBridge.h"
#include "device/SerialLink.h"
#include "remote/BusNames.h"
#include "remote/CommandLine.h"
#include "settings/Profiles.h"
#include "settings/SettingsLocation.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <cstdio>
#include <exception>

namespace kovarin {

namespace {

// Runs the controller without a window and sends its notifications to the desktop or to stderr.
// RunService sets up the stop-signal bridge, claims the session's single instance, fills the
// options and parts, then starts the controller and enters the event loop. From there a stop
// signal goes through the bridge to the controller, whose exitRequested ends the loop with its
// exit code. Notifications go through TServiceNotifications, which asks the session bus each time
// whether anything can show them and otherwise prints the text as one line.
constexpr const char* NotificationServiceName = "org.freedesktop.Notifications";

// A service that is not running but that the bus can start on demand counts as present too, so the
// first notification can bring it up. Without a session bus the answer is false, and the interface
// pointer is tested before it is used.
bool NotificationServiceOnTheBus() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr) {
        return false;
    }
    const QString name = QString::fromLatin1(NotificationServiceName);
    if (bus.interface()->isServiceRegistered(name).value()) {
        return true;
    }
    return bus.interface()->activatableServiceNames().value().contains(name);
}

// The controller reports on stderr itself before it shows a message; without a window there is
// nothing more to show.
class TNoMessageBoxes final : public IMessageSink {
public:
    void ShowError(const QString&, const QString&) override {}
};

void PrintLine(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

TServiceNotifications::TServiceNotifications() : desktop(std::make_unique<TDBusNotificationSender>()) {}

TServiceNotifications::~TServiceNotifications() = default;

void TServiceNotifications::Send(const TNotification& notification, TShown shown) {
    if (NotificationServiceOnTheBus()) {
        desktop->Send(notification, std::move(shown));
        return;
    }
    // On this path `shown` is dropped without being called, so the caller gets no word that the
    // notification was displayed.
    PrintLine(NotificationLine(notification));
}

void TServiceNotifications::Close(uint32_t id) {
    desktop->Close(id);
}

void TServiceNotifications::Flush() {
    desktop->Flush();
}

std::string TServiceNotifications::ServiceIdentity() {
    return NotificationServiceOnTheBus() ? desktop->ServiceIdentity() : std::string();
}

QString NotificationLine(const TNotification& notification) {
    QString body = notification.body;
    // The ampersand has to be undone last. A body holding "&amp;lt;" stands for the literal text
    // "&lt;"; with "&amp;" replaced first, the next step would turn it into "<".
    body.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    return QStringLiteral("kovarin-controller: %1: %2").arg(notification.summary, body);
}

int RunService(QCoreApplication& app, const std::string& metricsFile) {
    IgnoreFileSizeLimitSignal();
    // Stands before the controller, so it is destroyed after it. A stop signal that arrives during
    // the start-up below waits in the bridge until the event loop reads it.
    TSignalBridge stopSignals(StopSignals);

    // One instance per session bus, whatever face it has.
    auto service = std::make_unique<TControllerService>();
    service->SetWithoutWindow();
    // The claim comes before the settings are located and the port object is made, so a start that
    // gets no answer ends without touching either. A message alone does not end the program: it is
    // printed, and only NoAnswer returns.
    const TClaim claim = ClaimInstanceForService(*service, QDBusConnection::sessionBus());
    if (!claim.message.isEmpty()) {
        PrintLine(claim.message);
    }
    if (claim.outcome == TClaim::TOutcome::NoAnswer) {
        return ExitUsage;
    }

    TControllerOptions options;
    const TSettingsLocation location = LocateSettingsFile(
        CurrentSettingsEnvironment(QCoreApplication::applicationFilePath().toLocal8Bit().toStdString()));
    options.settingsPath = location.path;
    options.createSettingsDirectories = location.createDirectories;
    options.profilesFolder = ProfilesFolder(CurrentSettingsEnvironment(""));
    options.waitForDevice = true;
    options.metricsFile = metricsFile;

    TControllerParts parts;
    parts.port = std::make_unique<TSerialLink>();
    parts.clock = std::make_unique<TSteadyClock>();
    parts.beeper = std::make_unique<TSilentBeeper>();
    parts.messages = std::make_unique<TNoMessageBoxes>();
    parts.notifications = std::make_unique<TServiceNotifications>();
    parts.notificationIds = RealNotificationIdStore();
    // The object that made the claim is handed on, so `service` is null from here.
    parts.service = std::move(service);
    TController controller(std::move(options), std::move(parts));
    QObject::connect(&stopSignals, &TSignalBridge::received, &controller, &TController::OnStopSignal);
    // QCoreApplication::exit does nothing before exec() runs, which is why a failed Start below
    // returns the controller's exit code directly.
    QObject::connect(&controller, &TController::exitRequested, &app,
                     [](int exitCode) { QCoreApplication::exit(exitCode); });
    try {
        if (!controller.Start()) {
            return controller.ExitCode();
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return ExitFailed;
    }
    return app.exec();
}

} // namespace kovarin
