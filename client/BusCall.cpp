// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/BusCall.h"

#include "remote/BusNames.h"

#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEventLoop>

namespace kovarin {

// Turns asynchronous D-Bus calls into waiting ones by running a nested event loop until the reply
// is in, and reads service properties that way.
QDBusMessage AwaitReply(const QDBusPendingCall& call) {
    if (!call.isFinished()) {
        // A call that ends before the watcher is made still gets its finished(), queued.
        QDBusPendingCallWatcher watcher(call);
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        if (!watcher.isFinished()) {
            // Timers and signals still run in here, so the caller's state may have changed on
            // return.
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    }
    // The watcher shares its state with this call, so the reply shows here too.
    return call.reply();
}

std::optional<QVariant> ReadServiceProperty(TServiceLink& link, const char* name) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        QString::fromLatin1(bus::ServiceName), QString::fromLatin1(bus::ObjectPath),
        QString::fromLatin1(bus::PropertiesInterface), QStringLiteral("Get"));
    get << QString::fromLatin1(bus::InterfaceName) << QString::fromLatin1(name);
    const QDBusMessage reply = AwaitReply(link.Connection().asyncCall(get));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        return std::nullopt;
    }
    // Get wraps the value in a D-Bus variant; the caller receives the inner one.
    return reply.arguments().first().value<QDBusVariant>().variant();
}

} // namespace kovarin
