// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/PropertiesWatch.h"

#include "remote/BusNames.h"

#include <utility>

namespace kovarin {

TPropertiesWatch::TPropertiesWatch(const QDBusConnection& busConnection, THandler changed)
    : connection(busConnection), handler(std::move(changed)) {}

TPropertiesWatch::~TPropertiesWatch() {
    Stop();
}

bool TPropertiesWatch::Start() {
    if (!started) {
        started = Connect(true);
    }
    return started;
}

void TPropertiesWatch::Stop() {
    if (started) {
        Connect(false);
        started = false;
    }
}

// The bus itself leaves out the other interfaces' announcements: the match names ours as the
// signal's first argument.
bool TPropertiesWatch::Connect(bool on) {
    const QString service = QString::fromLatin1(bus::ServiceName);
    const QString path = QString::fromLatin1(bus::ObjectPath);
    const QString interface = QString::fromLatin1(bus::PropertiesInterface);
    const QString member = QStringLiteral("PropertiesChanged");
    const QStringList ours{QString::fromLatin1(bus::InterfaceName)};
    const char* slot = SLOT(Receive(QString, QVariantMap, QStringList));
    return on ? connection.connect(service, path, interface, member, ours, QString(), this, slot)
              : connection.disconnect(service, path, interface, member, ours, QString(), this, slot);
}

void TPropertiesWatch::Receive(const QString& interfaceName, const QVariantMap& changed,
                               const QStringList& invalidated) {
    Q_UNUSED(invalidated); // the service announces values, never a property without its value
    // Stop has removed the match: nothing comes here after it, so nothing is checked for it.
    if (interfaceName == QLatin1String(bus::InterfaceName)) {
        handler(changed);
    }
}

} // namespace kovarin
