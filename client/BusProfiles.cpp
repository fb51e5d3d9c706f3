// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/BusProfiles.h"

#include "client/BusCall.h"
#include "remote/BusNames.h"
#include "remote/ControllerService.h"
#include "serviceproxy.h"

#include <QDBusArgument>
#include <QDBusMetaType>

#include <array>

namespace kovarin {

namespace {

// The refusal the service names in a DeviceNotReady error (ChangeRefusalReason's words); NotReady
// for words of a newer service.
TChangeRefusal RefusalNamed(const QString& reason) {
    constexpr std::array Refusals{TChangeRefusal::NotReady, TChangeRefusal::NotResponding,
                                  TChangeRefusal::Disconnected, TChangeRefusal::Ending};
    for (const TChangeRefusal refusal : Refusals) {
        if (ChangeRefusalReason(refusal) == reason) {
            return refusal;
        }
    }
    return TChangeRefusal::NotReady;
}

// The error kinds of the profile operations, by the error the service answers them with
// (TControllerService::ProfileRefused).
TProfileError ErrorNamed(const QString& name) {
    if (name == QLatin1String(bus::InvalidArgsError)) {
        return TProfileError::BadName;
    }
    if (name == QLatin1String(bus::NoSuchProfileError)) {
        return TProfileError::Missing;
    }
    if (name == QLatin1String(bus::ProfileRefusedError)) {
        return TProfileError::Refused;
    }
    // Error.Failed, and a service that has gone or does not answer: nothing was changed that the
    // window knows of, as when a file could not be written.
    return TProfileError::WriteFailed;
}

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QVariantMap MapOf(const std::optional<QVariant>& value) {
    if (!value) {
        return {};
    }
    if (value->metaType() == QMetaType::fromType<QDBusArgument>()) {
        return qdbus_cast<QVariantMap>(value->value<QDBusArgument>());
    }
    return value->toMap();
}

// The TimedProfile property's map as the tray shows it.
std::optional<TTimedProfileView> TimedFrom(const QVariantMap& timed) {
    if (timed.isEmpty()) {
        return std::nullopt;
    }
    return TTimedProfileView{timed.value(QStringLiteral("name")).toString().toStdString(),
                             std::chrono::seconds(timed.value(QStringLiteral("secondsLeft")).toLongLong()),
                             timed.value(QStringLiteral("resumed")).toBool()};
}

} // namespace

TProfileApplyResult TBusProfiles::ResultOf(const QDBusMessage& reply) {
    TProfileApplyResult result;
    if (reply.type() == QDBusMessage::ReplyMessage) {
        return result;
    }
    if (reply.errorName() == QLatin1String(bus::DeviceNotReadyError)) {
        // As TProfileOperations says it: the refusal tells the user why.
        result.error = TProfileError::Refused;
        result.reason = std::string(DeviceTakesNoChangeReason);
        result.refusal = RefusalNamed(reply.errorMessage());
        return result;
    }
    result.error = ErrorNamed(reply.errorName());
    result.reason = reply.errorMessage().toStdString();
    return result;
}

std::vector<std::string> TBusProfiles::List() const {
    std::vector<std::string> names;
    if (const std::optional<QVariant> value = ReadServiceProperty(link, "Profiles")) {
        for (const QString& name : value->toStringList()) {
            names.push_back(name.toStdString());
        }
    }
    return names;
}

std::optional<std::string> TBusProfiles::Active() const {
    const std::optional<QVariant> value = ReadServiceProperty(link, "ActiveProfile");
    // No profile has an empty name: empty says that none matches.
    if (!value || value->toString().isEmpty()) {
        return std::nullopt;
    }
    return value->toString().toStdString();
}

std::vector<TProfileStore::TRefusedFile> TBusProfiles::RefusedFiles() const {
    std::vector<TProfileStore::TRefusedFile> refused;
    if (OtherVersion()) {
        return refused;
    }
    const QVariantMap files = MapOf(ReadServiceProperty(link, "RefusedProfiles"));
    // The map is in path order, as the store lists them.
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        refused.push_back({it.key().toStdString(), it.value().toString().toStdString()});
    }
    return refused;
}

TProfileResult TBusProfiles::Save(std::string_view name) {
    return ResultOf(AwaitReply(link.Proxy().SaveProfile(Text(name))));
}

TProfileResult TBusProfiles::Delete(std::string_view name) {
    return ResultOf(AwaitReply(link.Proxy().DeleteProfile(Text(name))));
}

TProfileApplyResult TBusProfiles::Apply(std::string_view name, std::chrono::minutes duration) {
    return ResultOf(AwaitReply(link.Proxy().ApplyProfile(Text(name), static_cast<uint>(duration.count()))));
}

TProfileApplyResult TBusProfiles::ApplyFullSpeed(std::chrono::minutes duration) {
    return ResultOf(AwaitReply(link.Proxy().FullSpeed(static_cast<uint>(duration.count()))));
}

std::optional<TTimedProfileView> TBusProfiles::Timed() const {
    if (OtherVersion()) {
        return std::nullopt;
    }
    return beatTimed ? *beatTimed : TimedFrom(MapOf(ReadServiceProperty(link, "TimedProfile")));
}

void TBusProfiles::TakeBeat(const QVariant& timed) {
    beatTimed = TimedFrom(MapOf(timed));
}

TResetBackup TBusProfiles::ResetWithBackup() {
    const QDBusMessage reply = AwaitReply(link.Proxy().ResetHardware());
    TResetBackup backup;
    if (reply.type() == QDBusMessage::ReplyMessage) {
        backup.name = reply.arguments().value(0).toString().toStdString();
        return backup;
    }
    const TProfileApplyResult result = ResultOf(reply);
    backup.refusal = result.refusal;
    backup.saved = result;
    // The service puts its sentence before the backup's own reason; the window has its own.
    const QString prefix = QString::fromLatin1(ResetBackupFailedPrefix);
    if (reply.errorMessage().startsWith(prefix)) {
        backup.saved.reason = reply.errorMessage().mid(prefix.size()).toStdString();
    }
    return backup;
}

} // namespace kovarin
