// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace kovarin {

// The service's PropertiesChanged for its own interface, while started. The service announces its
// properties' changes at most once a second, so a window that cannot subscribe to its beats (a
// service of another version) follows it without polling. The match lives on the bus only while
// started: a face that subscribes again must not hear each change twice.
class TPropertiesWatch final : public QObject {
    Q_OBJECT
public:
    using THandler = std::function<void(const QVariantMap& changed)>;

    TPropertiesWatch(const QDBusConnection& connection, THandler handler);
    ~TPropertiesWatch() override;

    TPropertiesWatch(const TPropertiesWatch&) = delete;
    TPropertiesWatch& operator=(const TPropertiesWatch&) = delete;

    // Whether the match was added; a second Start changes nothing.
    bool Start();
    void Stop();
    bool Started() const { return started; }

private slots:
    // The signal's arguments as the standard interface has them; a signal of another signature
    // never reaches this slot.
    void Receive(const QString& interfaceName, const QVariantMap& changed, const QStringList& invalidated);

private:
    bool Connect(bool on);

    QDBusConnection connection;
    THandler handler;
    bool started = false;
};

} // namespace kovarin
