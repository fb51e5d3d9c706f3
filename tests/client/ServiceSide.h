// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The service's side of a client test, in the test's process: a thread that answers the service's
// calls, and a stand-in that holds the service's name and records every call it gets.

#include "remote/BusNames.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace kovarin::test {

// The bus face waits for each reply on the test's thread, as a window does on its own; whatever
// answers it must therefore run on a thread of its own. Objects made in Run live on that thread.
class TServiceThread {
public:
    TServiceThread() {
        anchor.moveToThread(&thread);
        thread.start();
    }
    ~TServiceThread() {
        thread.quit();
        thread.wait();
    }
    TServiceThread(const TServiceThread&) = delete;
    TServiceThread& operator=(const TServiceThread&) = delete;

    // Runs `work` on the thread and returns when it is done.
    void Run(const std::function<void()>& work) {
        QMetaObject::invokeMethod(&anchor, work, Qt::BlockingQueuedConnection);
    }

private:
    QThread thread;
    QObject anchor;
};

// Holds org.kovarin.Controller and answers InterfaceVersion as `version` says: a number, or none
// (the property unknown, as a service of version 1 answers), or an error (a service that cannot
// say yet). GetAll of the interface answers `properties` (a service of any version has its first
// version's); every other call is recorded and refused, so that a test sees what a client sent.
class TRecordingService final : public QDBusVirtualObject {
public:
    enum class TAnswer { Version, NoProperty, Error };

    TRecordingService(TAnswer answer, uint version = 0, QVariantMap properties = {})
        : answer(answer), version(version), properties(std::move(properties)) {}

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const bool versionAsked =
            message.member() == QLatin1String("Get") &&
            message.arguments().value(1).toString() == QLatin1String("InterfaceVersion");
        const bool allAsked = message.interface() == QLatin1String(bus::PropertiesInterface) &&
                              message.member() == QLatin1String("GetAll") &&
                              message.arguments().value(0).toString() == QLatin1String(bus::InterfaceName);
        {
            const std::scoped_lock lock(mutex);
            if (versionAsked) {
                ++probes;
            } else {
                calls.push_back(NameOf(message));
            }
        }
        if (allAsked && !properties.isEmpty()) {
            connection.send(message.createReply(QVariant::fromValue(properties)));
        } else if (versionAsked && answer == TAnswer::Version) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(version))));
        } else if (versionAsked && answer == TAnswer::NoProperty) {
            connection.send(
                message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                                         QStringLiteral("no such property")));
        } else {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                     QStringLiteral("a stand-in answers nothing")));
        }
        return true;
    }

    QString introspect(const QString&) const override { return {}; }

    int Probes() const {
        const std::scoped_lock lock(mutex);
        return probes;
    }
    // Every call but the version's probes: "interface.member", and a property read with the
    // property's name, "org.freedesktop.DBus.Properties.Get(SettingsPath)".
    std::vector<QString> Calls() const {
        const std::scoped_lock lock(mutex);
        return calls;
    }

private:
    static QString NameOf(const QDBusMessage& message) {
        QString name = message.interface() + QLatin1Char('.') + message.member();
        if (message.interface() == QLatin1String(bus::PropertiesInterface) &&
            message.member() == QLatin1String("Get")) {
            name += QLatin1Char('(') + message.arguments().value(1).toString() + QLatin1Char(')');
        }
        return name;
    }

    const TAnswer answer;
    const uint version;
    const QVariantMap properties;
    mutable std::mutex mutex;
    int probes = 0;
    std::vector<QString> calls;
};

// A stand-in on a connection of its own, made and ended on the service's thread.
class TStandIn {
public:
    TStandIn(TServiceThread& thread, TRecordingService::TAnswer answer, uint version = 0,
             const QVariantMap& properties = {})
        : thread(thread) {
        thread.Run([&] {
            connection.emplace(
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stand-in")));
            service = std::make_unique<TRecordingService>(answer, version, properties);
            registered =
                connection->registerVirtualObject(QString::fromLatin1(bus::ObjectPath), service.get()) &&
                connection->registerService(QString::fromLatin1(bus::ServiceName));
        });
    }
    ~TStandIn() {
        thread.Run([&] {
            connection->unregisterService(QString::fromLatin1(bus::ServiceName));
            connection->unregisterObject(QString::fromLatin1(bus::ObjectPath));
            service.reset();
            connection.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("stand-in"));
        });
    }
    TStandIn(const TStandIn&) = delete;
    TStandIn& operator=(const TStandIn&) = delete;

    bool Registered() const { return registered; }
    const TRecordingService& Service() const { return *service; }

    // PropertiesChanged from the stand-in's connection, as a service announces its changes; the
    // arguments as they are, so that a test can send a malformed one too.
    void Announce(const QVariantList& arguments) {
        thread.Run([&] {
            QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(bus::ObjectPath),
                                                             QString::fromLatin1(bus::PropertiesInterface),
                                                             QStringLiteral("PropertiesChanged"));
            signal.setArguments(arguments);
            connection->send(signal);
        });
    }
    void Announce(const QVariantMap& changed) {
        Announce({QString::fromLatin1(bus::InterfaceName), changed, QStringList()});
    }

private:
    TServiceThread& thread;
    std::optional<QDBusConnection> connection;
    std::unique_ptr<TRecordingService> service;
    bool registered = false;
};

} // namespace kovarin::test
