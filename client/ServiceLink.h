// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>

#include <memory>

class TServiceProxy;

namespace kovarin {

// A client window's line to the running service: the generated proxy on the session bus, whether
// the service holds its name now, and which version of the interface it speaks. The watcher follows
// the name, so that a service that ends or restarts is seen as it happens, without polling.
class TServiceLink : public QObject {
    Q_OBJECT
public:
    explicit TServiceLink(const QDBusConnection& connection, QObject* parent = nullptr);
    ~TServiceLink() override;

    TServiceLink(const TServiceLink&) = delete;
    TServiceLink& operator=(const TServiceLink&) = delete;

    // Whether a service holds the name and has told its interface version.
    bool Up() const { return up; }
    // The version the service offers: 0 while it is down, 1 for a service without the property.
    uint ServiceVersion() const { return serviceVersion; }
    // The version this client speaks.
    static uint ClientVersion();
    // Up, and speaking the client's version: only then may the client change anything.
    bool Compatible() const { return up && serviceVersion == ClientVersion(); }
    // What the client says of a service of another version, naming both; empty when compatible.
    QString VersionMismatch() const;

    TServiceProxy& Proxy() { return *proxy; }
    const QDBusConnection& Connection() const { return connection; }

    // Looks again whether the service is there (at start, and when the name changes hands).
    void Probe();

signals:
    // The service is there (again); `ServiceVersion` says what it speaks.
    void serviceUp();
    // The service has ended, or given up its name.
    void serviceDown();

private:
    void OwnerChanged(const QString& oldOwner, const QString& newOwner);

    QDBusConnection connection;
    std::unique_ptr<TServiceProxy> proxy;
    QDBusServiceWatcher watcher;
    bool up = false;
    uint serviceVersion = 0;
};

} // namespace kovarin
