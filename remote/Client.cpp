// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/Client.h"

#include "controllerproxy.h"
#include "remote/BusNames.h"
#include "remote/ControllerService.h"
#include "remote/Status.h"
#include "remote/StatusFormat.h"
#include "settings/Profiles.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <cstdio>
#include <memory>
#include <optional>

namespace kovarin {

namespace {

// Carries out one command-line action as a D-Bus client and turns the outcome into an exit status
// with text for stdout and stderr. RunCommandLine hands the session bus to RunClient, which checks
// the connection and the service's presence and then dispatches: changes go through the generated
// proxy and Change, status and profile lists through Call to the properties interface. Error
// replies meet in FromError, which picks the exit status. The result is printed only at the end,
// by RunCommandLine.
TClientResult Failure(int status, const QString& message) {
    return {status, {}, message.toUtf8() + '\n'};
}

TClientResult NotRunning() {
    return Failure(ExitNotRunning, QString::fromLatin1(bus::NotRunningMessage));
}

// A reply that is an error: a refusal of the program is bad usage, a vanished program is "not
// running", anything else a failure.
TClientResult FromError(const QDBusMessage& reply) {
    const QString name = reply.errorName();
    if (name == QLatin1String(bus::InvalidArgsError) || name == QLatin1String(bus::NotManualError) ||
        name == QLatin1String(bus::DeviceNotReadyError) || name == QLatin1String(bus::NoSuchProfileError) ||
        name == QLatin1String(bus::ProfileRefusedError)) {
        return Failure(ExitUsage, QStringLiteral("kovarin-controller: ") + reply.errorMessage());
    }
    // RunClient has already checked that the service is there, but the program can end between
    // that check and the call; such a loss shows up here.
    if (name == QDBusError::errorString(QDBusError::ServiceUnknown) ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
        return NotRunning();
    }
    if (name == QLatin1String(bus::FailedError)) {
        return Failure(ExitFailed, QStringLiteral("kovarin-controller: ") + reply.errorMessage());
    }
    // UnavailableError also ends here, so a program that is starting or ending gives ExitFailed,
    // with the error's name in parentheses.
    return Failure(ExitFailed, QStringLiteral("kovarin-controller: %1 (%2)").arg(reply.errorMessage(), name));
}

QDBusMessage Call(const QDBusConnection& connection, const char* interface, const char* method,
                  const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(bus::ServiceName, bus::ObjectPath, interface,
                                                       QString::fromLatin1(method));
    call.setArguments(arguments);
    const QDBusMessage reply = connection.call(call);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        SettleBusThread(connection);
    }
    return reply;
}

TClientResult Status(const TCommandLine& command, const QDBusConnection& connection) {
    const QDBusMessage reply = Call(connection, bus::PropertiesInterface, "GetAll",
                                    {QString::fromLatin1(TControllerProxy::staticInterfaceName())});
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return FromError(reply);
    }
    const QVariantList arguments = reply.arguments();
    std::optional<TStatus> status;
    // GetAll answers with one map, which QtDBus hands over still marshalled as a QDBusArgument. A
    // reply of another shape leaves `status` empty and ends in the message below.
    if (arguments.size() == 1 && arguments.first().canConvert<QDBusArgument>()) {
        status = StatusFromProperties(qdbus_cast<QVariantMap>(arguments.first()));
    }
    if (!status) {
        return Failure(
            ExitFailed,
            QStringLiteral("kovarin-controller: the running program sent a status that cannot be read"));
    }
    switch (command.format) {
    case TStatusFormat::Json:
        return {ExitOk, FormatJson(*status), {}};
    case TStatusFormat::Prometheus:
        return {ExitOk, FormatPrometheus(*status), {}};
    case TStatusFormat::Table:
        break;
    }
    return {ExitOk, FormatTable(*status), {}};
}

// The running program's interface, as the proxy generated from its description reaches it.
std::unique_ptr<TControllerProxy> Controller(const QDBusConnection& connection) {
    return std::make_unique<TControllerProxy>(QString::fromLatin1(bus::ServiceName),
                                              QString::fromLatin1(bus::ObjectPath), connection);
}

// Waits for the reply of a call made through the proxy.
TClientResult Change(QDBusPendingReply<> reply, const QDBusConnection& connection) {
    // An error can be seen only once the reply has arrived, so the wait must come before isError.
    reply.waitForFinished();
    if (reply.isError()) {
        SettleBusThread(connection);
        return FromError(reply.reply());
    }
    // The default result is ExitOk without any text: a successful change prints nothing.
    return {};
}

// One property of the running program's interface.
std::optional<QVariant> Property(const QDBusConnection& connection, const char* property,
                                 QDBusMessage& reply) {
    // The reply goes out through the parameter, so that a caller left without a value can pass it
    // to FromError.
    reply = Call(connection, bus::PropertiesInterface, "Get",
                 {QString::fromLatin1(bus::InterfaceName), QString::fromLatin1(property)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        return std::nullopt;
    }
    // Get wraps the value in a D-Bus variant; this takes it out again.
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
}

// One profile a line in name order, "* " before the one the device matches, two blanks otherwise.
TClientResult ListProfiles(const QDBusConnection& connection) {
    QDBusMessage reply;
    const std::optional<QVariant> names = Property(connection, "Profiles", reply);
    if (!names) {
        return FromError(reply);
    }
    // The two properties come in separate calls. If the active profile changes to a newly saved
    // one in between, its name is not in `names` and no line gets the mark.
    const std::optional<QVariant> active = Property(connection, "ActiveProfile", reply);
    if (!active) {
        return FromError(reply);
    }
    QByteArray out;
    for (const QString& name : names->toStringList()) {
        // Profiles "Quiet" and "Work" with "Work" active give "  Quiet" and "* Work".
        out += (name == active->toString() ? "* " : "  ") + name.toUtf8() + '\n';
    }
    // Files in the profiles folder whose names no profile may have are named, never applied.
    QByteArray err;
    for (const TProfileStore::TRefusedFile& refused :
         TProfileStore(ProfilesFolder(CurrentSettingsEnvironment(""))).RefusedFiles()) {
        err += "kovarin-controller: " + QByteArray::fromStdString(refused.reason) + '\n';
    }
    // Refused files are read from the local folder, not over the bus, and do not change the exit
    // status: the list itself succeeded.
    return {ExitOk, out, err};
}

bool WriteAll(std::FILE* stream, const QByteArray& bytes) {
    // fwrite may only fill the stream's buffer, so a full disk can show as late as fflush; both
    // have to succeed. Empty bytes pass, as 0 equals 0.
    return std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream) ==
               static_cast<std::size_t>(bytes.size()) &&
           std::fflush(stream) == 0;
}

} // namespace

TClientResult RunClient(const TCommandLine& command, const QDBusConnection& connection) {
    if (!connection.isConnected()) {
        return Failure(ExitNotRunning, QString::fromLatin1(bus::NoBusMessage));
    }
    const QDBusReply<bool> present = connection.interface()->isServiceRegistered(bus::ServiceName);
    // Only a clear "not registered" ends here. If the query itself fails, the action is still
    // tried and its own reply decides.
    if (present.isValid() && !present.value()) {
        return NotRunning();
    }
    switch (command.action) {
    case TCliAction::Status:
        return Status(command, connection);
    case TCliAction::SetMode:
        // The temporary proxy lives until the end of the full expression, so it is still there
        // while Change waits for the reply.
        return Change(Controller(connection)->SetMode(command.channel, command.mode), connection);
    case TCliAction::SetPower:
        return Change(Controller(connection)->SetPower(command.channel, command.percent), connection);
    case TCliAction::ApplyProfile:
        return Change(Controller(connection)->ApplyProfile(command.profile, command.minutes), connection);
    case TCliAction::FullSpeed:
        return Change(Controller(connection)->FullSpeed(command.minutes), connection);
    case TCliAction::SaveProfile:
        return Change(Controller(connection)->SaveProfile(command.profile), connection);
    case TCliAction::DeleteProfile:
        return Change(Controller(connection)->DeleteProfile(command.profile), connection);
    case TCliAction::ListProfiles:
        return ListProfiles(connection);
    // These actions ask nothing of a running program. They are named instead of covered by a
    // default, so that a compiler can warn about an action left out.
    case TCliAction::Window:
    case TCliAction::Help:
    case TCliAction::Version:
    case TCliAction::ListSensors:
        break;
    }
    return Failure(ExitUsage, QStringLiteral("kovarin-controller: nothing to ask the running program"));
}

int RunCommandLine(const TCommandLine& command) {
    const TClientResult result = RunClient(command, QDBusConnection::sessionBus());
    WriteAll(stderr, result.err);
    // Lost output overrides the result, so a script does not take a cut-off status for a complete
    // one. A failed write to stderr is ignored, as there is nowhere left to report it.
    if (!WriteAll(stdout, result.out)) {
        std::fprintf(stderr, "kovarin-controller: cannot write the output\n");
        return ExitFailed;
    }
    return result.exitStatus;
}

} // namespace kovarin
