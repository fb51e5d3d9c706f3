// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A second connection to the test's private session bus, so that calls to a service in this
// process really go through the bus, and the event processing that lets the service answer.

#include "tests/support/EventWait.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QObject>

#include <vector>

namespace kovarin::test {

inline QDBusConnection ClientConnection() {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("test-client"));
}

// Sends `call` over `client` and processes events until the reply is in; an error message when
// none came.
inline QDBusMessage CallThroughBus(const QDBusConnection& client, const QDBusMessage& call) {
    QDBusPendingCall pending = client.asyncCall(call);
    if (!WaitUntil([&] { return pending.isFinished(); })) {
        return call.createErrorReply(QStringLiteral("test.NoReply"), QStringLiteral("no reply"));
    }
    return pending.reply();
}

// Keeps every PropertiesChanged that reaches it.
class TSignalRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QDBusMessage> received;

public slots:
    void Receive(const QDBusMessage& message) { received.push_back(message); }
};

// Holds the program's name like an instance in its last moment: asked to show its window, it
// lets go of the name and answers with an error, as the bus does for a peer that has gone.
class TEndingInstance : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kovarin.Controller1")
public:
    explicit TEndingInstance(const QDBusConnection& connection) : connection(connection) {}
    int showCalls = 0;

public slots:
    Q_SCRIPTABLE void Show() {
        ++showCalls;
        connection.unregisterService(QStringLiteral("org.kovarin.Controller"));
        sendErrorReply(QDBusError::NoReply, QStringLiteral("the instance has ended"));
    }

private:
    QDBusConnection connection;
};

} // namespace kovarin::test
