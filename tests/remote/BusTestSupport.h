// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A second connection to the test's private session bus, so that calls to a service in this
// process really go through the bus, and the event processing that lets the service answer.

#include "tests/support/EventWait.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QObject>

#include <gtest/gtest.h>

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

// A property of the program's interface, read over the session bus as a script reads it. A failed
// call fails the test and gives an empty value. A property of a structured type (a list of numbers)
// arrives as a QDBusArgument and is taken apart into T.
template <typename T> T ProgramProperty(const QString& name) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kovarin.Controller"), QStringLiteral("/Controller"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.kovarin.Controller1") << name;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        ADD_FAILURE() << name.toStdString() << ": " << reply.errorMessage().toStdString();
        return {};
    }
    const QVariant value = reply.arguments().first().value<QDBusVariant>().variant();
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        T result;
        value.value<QDBusArgument>() >> result;
        return result;
    }
    return value.value<T>();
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
