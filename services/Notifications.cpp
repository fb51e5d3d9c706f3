// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/Notifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QVariantMap>

#include <cstdio>

namespace kovarin {

namespace {

constexpr const char* Service = "org.freedesktop.Notifications";
constexpr const char* Path = "/org/freedesktop/Notifications";
constexpr const char* Interface = "org.freedesktop.Notifications";

// The installed icon's name and the menu entry's name (ui/resources).
constexpr const char* AppName = "Kovarin Controller";
constexpr const char* AppIcon = "kovarin-controller";
constexpr const char* DesktopEntry = "org.kovarin.Controller";

// The urgency hint: 1 normal, 2 critical.
constexpr uchar NormalUrgency = 1;
constexpr uchar CriticalUrgency = 2;

} // namespace

QString NotificationText(const QString& text) {
    return text.toHtmlEscaped();
}

void TDBusNotificationSender::Send(const TNotification& notification, TShown shown) {
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, "Notify");
    QVariantMap hints;
    hints.insert("urgency", QVariant::fromValue(notification.critical ? CriticalUrgency : NormalUrgency));
    hints.insert("desktop-entry", QString(DesktopEntry));
    call << QString(AppName) << notification.replacesId << QString(AppIcon) << notification.summary
         << notification.body << QStringList() << hints << int32_t{-1};
    // No service at all fails at once; one that never answers fails after the timeout, and an
    // answer after that is dropped by QtDBus.
    const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, ReplyTimeoutMs);
    auto* watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, shown = std::move(shown)](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<uint32_t> reply = *finished;
                finished->deleteLater();
                if (reply.isError()) {
                    if (!failureReported) {
                        failureReported = true;
                        std::fprintf(stderr,
                                     "No desktop notification service (%s): alarms show in the tray and "
                                     "the window only.\n",
                                     reply.error().name().toLocal8Bit().constData());
                        std::fflush(stderr);
                    }
                    return;
                }
                if (shown) {
                    shown(reply.value());
                }
            });
}

void TDBusNotificationSender::Close(uint32_t id) {
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, "CloseNotification");
    call << id;
    // Nothing waits for the answer: a notification already gone is an error the service may give.
    call.setAutoStartService(false);
    QDBusConnection::sessionBus().send(call);
}

void TDBusNotificationSender::Flush() {
    // The bus delivers a connection's messages in order: once the service has answered this
    // question, the calls before it have reached it.
    QDBusMessage ping = QDBusMessage::createMethodCall(Service, Path, Interface, "GetCapabilities");
    ping.setAutoStartService(false);
    QDBusConnection::sessionBus().call(ping, QDBus::Block, FlushTimeoutMs);
}

std::string TDBusNotificationSender::ServiceIdentity() {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (bus == nullptr) {
        return {};
    }
    if (busId.isEmpty()) {
        const QDBusReply<QString> id = bus->call(QStringLiteral("GetId"));
        busId = id.isValid() ? id.value() : QString();
    }
    const QDBusReply<QString> owner = bus->serviceOwner(Service);
    if (busId.isEmpty() || !owner.isValid() || owner.value().isEmpty()) {
        return {};
    }
    return (busId + QLatin1Char(' ') + owner.value()).toStdString();
}

} // namespace kovarin
