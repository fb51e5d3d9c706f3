// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/ServiceLink.h"

#include "remote/BusNames.h"
#include "remote/ControllerService.h"
#include "serviceproxy.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

namespace kovarin {
namespace {

// The service's InterfaceVersion, read by hand: a service of version 1 has no such property, and
// its error is the answer "1". Nothing else of the proxy is touched before the version is known.
uint ReadVersion(const QDBusConnection& connection) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(bus::ServiceName), QString::fromLatin1(bus::ObjectPath),
        QString::fromLatin1(bus::PropertiesInterface), QStringLiteral("Get"));
    call << QString::fromLatin1(bus::InterfaceName) << QStringLiteral("InterfaceVersion");
    // Blocks until the reply or the timeout; a failure comes back as an error message, not as an
    // exception.
    const QDBusMessage reply = connection.call(call);
    // Just these two errors mean version 1. Another one, such as a timeout, gives 0, which Probe
    // treats as a service that is down.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownProperty") ||
                       reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.InvalidArgs")
                   ? 1
                   : 0;
    }
    // A reply without arguments, or with another type inside, ends as an invalid variant here and
    // so as 0.
    const QVariant value = reply.arguments().value(0).value<QDBusVariant>().variant();
    return value.canConvert<uint>() ? value.toUInt() : 0;
}

} // namespace

TServiceLink::TServiceLink(const QDBusConnection& busConnection, QObject* parent)
    : QObject(parent), connection(busConnection),
      proxy(std::make_unique<TServiceProxy>(QString::fromLatin1(bus::ServiceName),
                                            QString::fromLatin1(bus::ObjectPath), connection)),
      watcher(QString::fromLatin1(bus::ServiceName), connection, QDBusServiceWatcher::WatchForOwnerChange) {
    connect(&watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                OwnerChanged(oldOwner, newOwner);
            });
}

// Defined here because the header only forward-declares TServiceProxy, and unique_ptr needs the
// complete type to delete it.
TServiceLink::~TServiceLink() = default;

uint TServiceLink::ClientVersion() {
    return ControllerInterfaceVersion;
}

// While down the version is 0 and would differ from the client's, so `up` is tested first.
QString TServiceLink::VersionMismatch() const {
    if (!up || serviceVersion == ClientVersion()) {
        return {};
    }
    return QStringLiteral("The service speaks version %1 of its interface, and this window version %2.")
        .arg(serviceVersion)
        .arg(ClientVersion());
}

// Emits serviceUp on each successful probe, even if the link was up already, but serviceDown only
// on the change from up to down.
void TServiceLink::Probe() {
    const bool wasUp = up;
    // Asked before ReadVersion, since a call to an unowned name could make the bus start the
    // service.
    const bool owned = connection.interface() != nullptr &&
                       connection.interface()->isServiceRegistered(QString::fromLatin1(bus::ServiceName));
    serviceVersion = owned ? ReadVersion(connection) : 0;
    up = serviceVersion != 0;
    if (up) {
        emit serviceUp();
    } else if (wasUp) {
        emit serviceDown();
    }
}

// On a direct handover both branches run: serviceDown for the old owner, then Probe for the new
// one. The state is cleared before the signal, so its receivers already see the link down.
void TServiceLink::OwnerChanged(const QString& oldOwner, const QString& newOwner) {
    if (!oldOwner.isEmpty() && up) {
        up = false;
        serviceVersion = 0;
        emit serviceDown();
    }
    if (!newOwner.isEmpty()) {
        Probe();
    }
}

} // namespace kovarin
