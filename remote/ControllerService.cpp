// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/ControllerService.h"

#include "controlleradaptor.h"
#include "remote/BusNames.h"
#include "remote/CommandLine.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace kovarin {

namespace {

QString RefusalReason(TChangeRefusal refusal) {
    switch (refusal) {
    case TChangeRefusal::NotReady:
        return QStringLiteral("the device is not ready yet");
    case TChangeRefusal::NotResponding:
        return QStringLiteral("the device is not responding");
    case TChangeRefusal::Disconnected:
        return QStringLiteral("the device is disconnected");
    case TChangeRefusal::Ending:
        return QStringLiteral("kovarin-controller is ending");
    case TChangeRefusal::None:
        break;
    }
    return {};
}

} // namespace

TControllerService::TControllerService(QObject* parent) : QObject(parent) {
    new TControllerAdaptor(this); // owned by this object, and found by the bus as its child
}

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
    if (!candidate.registerObject(bus::ObjectPath, this, QDBusConnection::ExportAdaptors)) {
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
    if (fromSnapshot && !profileAppliedSinceSnapshot && target.control != nullptr &&
        target.control->ManualChanges() == changesAtSnapshot) {
        return published;
    }
    if (target.control == nullptr) {
        return {};
    }
    TStatus status = TakeStatus(*target.control);
    if (target.alarms) {
        status.alarms = target.alarms();
    }
    return status;
}

void TControllerService::PublishChanges() {
    Publish(Current());
}

void TControllerService::PublishChanges(const TDeviceSnapshot& snapshot, const QStringList& alarmWords) {
    TStatus now = TakeStatus(TDeviceReader(*snapshot));
    now.alarms = alarmWords;
    fromSnapshot = true;
    changesAtSnapshot = target.control != nullptr ? target.control->ManualChanges() : 0;
    profileAppliedSinceSnapshot = false;
    Publish(now);
}

void TControllerService::Publish(const TStatus& now) {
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
QList<bool> TControllerService::Rotating() const {
    return Current().rotating;
}
QStringList TControllerService::Alarms() const {
    return Current().alarms;
}
QList<int> TControllerService::Rpm() const {
    return Current().rpm;
}
QList<bool> TControllerService::RpmMonitored() const {
    return Current().rpmMonitored;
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

// A change the device could not keep is refused rather than reported done and then lost.
bool TControllerService::DeviceRefuses() {
    return Refused(RefusalReason(target.control->ChangeRefusal()), bus::DeviceNotReadyError);
}

void TControllerService::SetMode(uint channel, const QString& mode) {
    if (Refused(ChannelProblem(channel), bus::InvalidArgsError) ||
        Refused(ModeProblem(mode), bus::InvalidArgsError) || Unavailable() || DeviceRefuses()) {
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
        Refused(PercentProblem(percent), bus::InvalidArgsError) || Unavailable() || DeviceRefuses()) {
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

QString TControllerService::RunsAs() const {
    return withoutWindow ? QStringLiteral("service") : QStringLiteral("window");
}

void TControllerService::Show() {
    if (withoutWindow && Refused(QStringLiteral("kovarin-controller runs as a service, without a window"),
                                 bus::NoWindowError)) {
        return;
    }
    if (Unavailable()) {
        return;
    }
    if (target.show) {
        target.show();
    }
}

QStringList TControllerService::Profiles() const {
    QStringList names;
    if (target.profiles != nullptr) {
        for (const std::string& name : target.profiles->List()) {
            names.append(QString::fromStdString(name));
        }
    }
    return names;
}

QString TControllerService::ActiveProfile() const {
    if (target.profiles == nullptr) {
        return {};
    }
    return QString::fromStdString(target.profiles->Active().value_or(std::string()));
}

bool TControllerService::ProfilesUnavailable() {
    if (Unavailable()) {
        return true;
    }
    return Refused(target.profiles == nullptr ? QStringLiteral("profiles are unavailable") : QString(),
                   bus::UnavailableError);
}

// The profile operations' reason goes out with the error of its kind.
bool TControllerService::ProfileRefused(const TProfileResult& result) {
    const QString reason = QString::fromStdString(result.reason);
    switch (result.error) {
    case TProfileError::None:
        return false;
    case TProfileError::BadName:
        return Refused(reason, bus::InvalidArgsError);
    case TProfileError::Missing:
        return Refused(reason, bus::NoSuchProfileError);
    case TProfileError::Refused:
        return Refused(reason, bus::ProfileRefusedError);
    case TProfileError::WriteFailed:
        break;
    }
    return Refused(reason, bus::FailedError);
}

void TControllerService::ApplyProfile(const QString& name, uint minutes) {
    if (Refused(ProfileNameProblem(name), bus::InvalidArgsError) || MinutesRefused(minutes) ||
        ProfilesUnavailable() || DeviceRefuses()) {
        return;
    }
    profileAppliedSinceSnapshot = true;
    Applied(target.profiles->Apply(name.toStdString(), std::chrono::minutes(minutes)));
}

void TControllerService::FullSpeed(uint minutes) {
    if (MinutesRefused(minutes) || ProfilesUnavailable() || DeviceRefuses()) {
        return;
    }
    profileAppliedSinceSnapshot = true;
    Applied(target.profiles->ApplyFullSpeed(std::chrono::minutes(minutes)));
}

bool TControllerService::MinutesRefused(uint minutes) {
    return Refused(
        minutes > MaxProfileMinutes
            ? QStringLiteral("minutes must be from 0 to %1, not %2").arg(MaxProfileMinutes).arg(minutes)
            : QString(),
        bus::InvalidArgsError);
}

void TControllerService::Applied(const TProfileApplyResult& result) {
    if (result.refusal != TChangeRefusal::None) {
        Refused(RefusalReason(result.refusal), bus::DeviceNotReadyError);
        return;
    }
    ProfileRefused(result);
    if (target.profilesChanged) {
        target.profilesChanged();
    }
}

void TControllerService::SaveProfile(const QString& name) {
    if (Refused(ProfileNameProblem(name), bus::InvalidArgsError) || ProfilesUnavailable() ||
        DeviceRefuses()) {
        return;
    }
    if (!ProfileRefused(target.profiles->Save(name.toStdString())) && target.profilesChanged) {
        target.profilesChanged();
    }
}

void TControllerService::DeleteProfile(const QString& name) {
    if (Refused(ProfileNameProblem(name), bus::InvalidArgsError) || ProfilesUnavailable()) {
        return;
    }
    if (!ProfileRefused(target.profiles->Delete(name.toStdString())) && target.profilesChanged) {
        target.profilesChanged();
    }
}

void SettleBusThread(const QDBusConnection& connection) {
    connection.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
}

namespace {

bool NameHasOwner(const QDBusConnection& connection) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    call << QString::fromLatin1(bus::ServiceName);
    const QDBusMessage reply = connection.call(call);
    // When the bus cannot say, the holder counts as present: this start must not become a second one.
    return reply.type() != QDBusMessage::ReplyMessage || reply.arguments().value(0).toBool();
}

enum class TShowResult { Shown, Gone, NoAnswer, NoWindow };

TShowResult ShowRunningInstance(const QDBusConnection& connection, QString* error) {
    const QDBusMessage call = QDBusMessage::createMethodCall(bus::ServiceName, bus::ObjectPath,
                                                             bus::InterfaceName, QStringLiteral("Show"));
    const QDBusMessage reply = connection.call(call);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        return TShowResult::Shown;
    }
    SettleBusThread(connection);
    *error = reply.errorMessage();
    if (reply.errorName() == QLatin1String(bus::NoWindowError)) {
        return TShowResult::NoWindow;
    }
    return NameHasOwner(connection) ? TShowResult::NoAnswer : TShowResult::Gone;
}

} // namespace

TClaim ClaimInstance(TControllerService& service, const QDBusConnection& connection) {
    using TOutcome = TClaim::TOutcome;
    if (!connection.isConnected()) {
        return {TOutcome::Unavailable, QString::fromLatin1(bus::NoBusMessage)};
    }
    // A few tries: each one that fails found the name held and then free again.
    constexpr int Attempts = 5;
    QString error;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        switch (service.Register(connection, &error)) {
        case TControllerService::TRegistration::Registered:
            return {TOutcome::Claimed, {}};
        case TControllerService::TRegistration::Failed:
            return {TOutcome::Unavailable,
                    QStringLiteral("kovarin-controller: cannot offer the D-Bus interface (%1); scripting is "
                                   "unavailable.")
                        .arg(error)};
        case TControllerService::TRegistration::Taken:
            break;
        }
        switch (ShowRunningInstance(connection, &error)) {
        case TShowResult::Shown:
            return {TOutcome::HandedOver, QString::fromLatin1(bus::AlreadyRunningMessage)};
        case TShowResult::NoAnswer:
            return {TOutcome::NoAnswer,
                    QStringLiteral("kovarin-controller is already running, but it did not answer: %1")
                        .arg(error)};
        case TShowResult::NoWindow:
            return {TOutcome::ServiceRuns, QString::fromLatin1(bus::ServiceRunsMessage)};
        case TShowResult::Gone:
            break;
        }
    }
    return {TOutcome::NoAnswer,
            QStringLiteral("kovarin-controller: another copy keeps starting and ending; try again.")};
}

TClaim ClaimInstanceForService(TControllerService& service, const QDBusConnection& connection) {
    using TOutcome = TClaim::TOutcome;
    if (!connection.isConnected()) {
        return {TOutcome::Unavailable, QString::fromLatin1(bus::NoBusMessage)};
    }
    QString error;
    switch (service.Register(connection, &error)) {
    case TControllerService::TRegistration::Registered:
        return {TOutcome::Claimed, {}};
    case TControllerService::TRegistration::Failed:
        return {TOutcome::Unavailable,
                QStringLiteral("kovarin-controller: cannot offer the D-Bus interface (%1); scripting is "
                               "unavailable.")
                    .arg(error)};
    case TControllerService::TRegistration::Taken:
        break;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(bus::ServiceName, bus::ObjectPath,
                                                       bus::PropertiesInterface, QStringLiteral("Get"));
    call << QString::fromLatin1(bus::InterfaceName) << QStringLiteral("RunsAs");
    const QDBusMessage reply = connection.call(call);
    const bool serviceRuns =
        reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
        reply.arguments().first().value<QDBusVariant>().variant().toString() == QLatin1String("service");
    if (reply.type() != QDBusMessage::ReplyMessage) {
        SettleBusThread(connection);
    }
    return {TOutcome::NoAnswer, QString::fromLatin1(serviceRuns ? bus::ServiceRunsAlreadyMessage
                                                                : bus::WindowRunsAlreadyMessage)};
}

} // namespace kovarin
