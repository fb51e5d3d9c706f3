#include "remote/ControllerService.h"

#include "remote/BusNames.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace kovarin {

TControllerService::TControllerService(QObject* parent) : QObject(parent) {}

TControllerService::~TControllerService() {
    if (registered) {
        connection.unregisterObject(bus::ObjectPath);
        connection.interface()->unregisterService(bus::ServiceName);
    }
}

TControllerService::TRegistration TControllerService::Register(const QDBusConnection& bus, QString* error) {
    auto failed = [&](const QString& why) {
        if (error != nullptr) {
            *error = why;
        }
        return TRegistration::Failed;
    };
    QDBusConnection candidate = bus;
    if (!candidate.registerObject(bus::ObjectPath, this,
                                  QDBusConnection::ExportScriptableSlots |
                                      QDBusConnection::ExportScriptableProperties)) {
        return failed(QStringLiteral("the object path %1 is in use").arg(bus::ObjectPath));
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        candidate.interface()->registerService(bus::ServiceName, QDBusConnectionInterface::DontQueueService,
                                               QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        connection = candidate;
        registered = true;
        return TRegistration::Registered;
    }
    candidate.unregisterObject(bus::ObjectPath);
    if (!reply.isValid()) {
        return failed(reply.error().message());
    }
    return TRegistration::Taken;
}

void TControllerService::Attach(TTarget newTarget) {
    target = std::move(newTarget);
    published = Current();
}

TStatus TControllerService::Current() const {
    if (target.state == nullptr) {
        return {};
    }
    return TakeStatus(*target.state);
}

void TControllerService::PublishChanges() {
    const TStatus now = Current();
    const QVariantMap changed = ChangedProperties(published, now);
    if (changed.isEmpty()) {
        return;
    }
    published = now;
    if (!registered) {
        return;
    }
    QDBusMessage signal = QDBusMessage::createSignal(bus::ObjectPath, bus::PropertiesInterface,
                                                     QStringLiteral("PropertiesChanged"));
    signal << QString::fromLatin1(bus::InterfaceName) << changed << QStringList();
    connection.send(signal);
}

QStringList TControllerService::SensorNames() const {
    return Current().sensorNames;
}
QList<double> TControllerService::Temperatures() const {
    return Current().temperatures;
}
QStringList TControllerService::ChannelNames() const {
    return Current().channelNames;
}
QList<int> TControllerService::Levels() const {
    return Current().levels;
}
QStringList TControllerService::Modes() const {
    return Current().modes;
}
QList<double> TControllerService::ActiveTemperatures() const {
    return Current().activeTemperatures;
}
QString TControllerService::Link() const {
    return Current().link;
}
QString TControllerService::Port() const {
    return Current().port;
}

bool TControllerService::Refused(const QString& reason, const char* errorName) {
    if (reason.isEmpty()) {
        return false;
    }
    if (calledFromDBus()) {
        sendErrorReply(QString::fromLatin1(errorName), reason);
    }
    return true;
}

bool TControllerService::Unavailable() {
    const bool unavailable = target.control == nullptr || (target.running && !target.running());
    return Refused(unavailable
                       ? QStringLiteral("kovarin-controller is starting or ending and takes no changes now")
                       : QString(),
                   bus::UnavailableError);
}

void TControllerService::SetMode(uint channel, const QString& mode) {
    if (Refused(ChannelProblem(channel), bus::InvalidArgsError) ||
        Refused(ModeProblem(mode), bus::InvalidArgsError) || Unavailable()) {
        return;
    }
    const int channelIndex = static_cast<int>(channel) - 1;
    if (!target.control->SetMode(channelIndex, *ModeFromName(mode))) {
        Refused(QStringLiteral("channel %1 cannot be set to %2").arg(channel).arg(mode),
                bus::InvalidArgsError);
        return;
    }
    if (target.changedByScript) {
        target.changedByScript(channelIndex);
    }
}

void TControllerService::SetPower(uint channel, uint percent) {
    if (Refused(ChannelProblem(channel), bus::InvalidArgsError) ||
        Refused(PercentProblem(percent), bus::InvalidArgsError) || Unavailable()) {
        return;
    }
    // The operation itself refuses a channel that is not Manual, and queues nothing then.
    const int channelIndex = static_cast<int>(channel) - 1;
    if (!target.control->SetManualPower(channelIndex, static_cast<int>(percent))) {
        Refused(NotManualProblem(channel), bus::NotManualError);
        return;
    }
    if (target.changedByScript) {
        target.changedByScript(channelIndex);
    }
}

void TControllerService::Show() {
    if (Unavailable()) {
        return;
    }
    if (target.show) {
        target.show();
    }
}

void SettleBusThread(const QDBusConnection& connection) {
    connection.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
}

bool ShowRunningInstance(const QDBusConnection& connection, QString* error) {
    const QDBusMessage call = QDBusMessage::createMethodCall(bus::ServiceName, bus::ObjectPath,
                                                             bus::InterfaceName, QStringLiteral("Show"));
    const QDBusMessage reply = connection.call(call);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        return true;
    }
    SettleBusThread(connection);
    if (error != nullptr) {
        *error = reply.errorMessage();
    }
    return false;
}

} // namespace kovarin
