// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/ControllerService.h"

#include "controlleradaptor.h"
#include "remote/BusNames.h"
#include "remote/CommandLine.h"
#include "remote/CurveMap.h"
#include "remote/FaceSnapshotCodec.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

#include <algorithm>
#include <type_traits>

namespace kovarin {

// The empty text that None falls through to is what Refused takes for "nothing refused", so
// DeviceRefuses can hand this function's result straight on. Leaving out a default label lets a
// compiler warn when the enumeration gains a value that has no text here.
QString ChangeRefusalReason(TChangeRefusal refusal) {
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

TControllerService::TControllerService(QObject* parent) : QObject(parent) {
    new TControllerAdaptor(this); // owned by this object, and found by the bus as its child
    // Only a client's leaving matters here, not its arrival. The watcher gets its bus connection
    // later, in Register, and its names in AddSubscriber.
    subscriberWatcher.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(&subscriberWatcher, &QDBusServiceWatcher::serviceUnregistered, this,
            &TControllerService::DropSubscriber);
}

TControllerService::~TControllerService() {
    // The connection member is assigned only when Register succeeds, so without this flag there is
    // no object and no name to give back. The name goes last, because from that moment another
    // start can claim it.
    if (registered) {
        connection.unregisterObject(bus::ObjectPath);
        connection.interface()->unregisterService(bus::ServiceName);
    }
}

// The object is exported before the name is asked for, so whoever sees the name appear already
// finds an object that answers. Failed comes with a text in `error`, Taken leaves `error` alone.
// After either, the object path is free again and the caller may try once more, as ClaimInstance
// does.
TControllerService::TRegistration TControllerService::Register(const QDBusConnection& bus, QString* error) {
    auto failed = [&](const QString& why) {
        if (error != nullptr) {
            *error = why;
        }
        return TRegistration::Failed;
    };
    // Registering an object needs a non-const connection, and a copy stands for the same
    // underlying one. The parameter `bus` does not hide the namespace in bus::ObjectPath, because
    // a name before :: is looked up only among namespaces and types.
    QDBusConnection candidate = bus;
    if (!candidate.registerObject(bus::ObjectPath, this, QDBusConnection::ExportAdaptors)) {
        return failed(QStringLiteral("the object path %1 is in use").arg(bus::ObjectPath));
    }
    // DontQueueService makes a held name come back at once as a refusal instead of putting this
    // process in line for it. DontAllowReplacement keeps a later start from taking the name away
    // from this one.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        candidate.interface()->registerService(bus::ServiceName, QDBusConnectionInterface::DontQueueService,
                                               QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        connection = candidate;
        registered = true;
        subscriberWatcher.setConnection(connection);
        return TRegistration::Registered;
    }
    // Without this the path would stay occupied by this object, and the next attempt's
    // registerObject would fail instead of trying for the name again.
    candidate.unregisterObject(bus::ObjectPath);
    if (!reply.isValid()) {
        return failed(reply.error().message());
    }
    return TRegistration::Taken;
}

// The state found at attaching becomes the baseline, so the first PublishChanges signals only what
// has changed since then.
void TControllerService::Attach(TTarget newTarget) {
    target = std::move(newTarget);
    published = Current();
}

// Answers from one of two sources. While the last published status came from a snapshot and
// nothing was changed since, that status is returned, so a property read agrees with the last
// signal. Otherwise the status is built from the live control, and the optional callbacks add
// alarms and curves.
TStatus TControllerService::Current() const {
    // ManualChanges works as a counter to compare with. If it stood at 7 when the snapshot was
    // published and is still 7, the published status holds; at 8 the live control is read.
    // Profiles applied through this service are tracked by their own flag beside it.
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
    if (target.curves) {
        target.curves(status);
    }
    return status;
}

// While the last snapshot still holds, Current() returns `published` itself. The comparison in
// Publish is then empty and nothing is sent, so calling this more often than needed costs no
// signals.
void TControllerService::PublishChanges() {
    Publish(Current());
}

void TControllerService::PublishChanges(const TDeviceSnapshot& snapshot, const QStringList& alarmWords,
                                        bool alarmsChanged) {
    // The status comes from the given snapshot and alarm words rather than from the live control,
    // so the beat and the properties published below describe the same moment.
    TStatus now = TakeStatus(TDeviceReader(*snapshot));
    now.alarms = alarmWords;
    if (target.curves) {
        target.curves(now);
    }
    // SendToSubscribers makes the same test, but its arguments would be built by then. Testing
    // here avoids encoding a snapshot that nobody listens to.
    if (!subscribers.empty()) {
        SendToSubscribers("Beat", {ClientSnapshot(snapshot), alarmWords, alarmsChanged});
    }
    // These three fields are what Current() checks. They are renewed at each snapshot even when
    // Publish then finds no difference, so that a change counted before this snapshot no longer
    // sends readers to the live control.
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
    // The baseline moves on even when the object is not on the bus, so the differences are always
    // taken against the latest known status.
    published = now;
    if (!registered) {
        return;
    }
    QDBusMessage signal = QDBusMessage::createSignal(bus::ObjectPath, bus::PropertiesInterface,
                                                     QStringLiteral("PropertiesChanged"));
    // PropertiesChanged carries the interface, the changed values and a list of names whose values
    // are not included. That list is empty because each changed value is sent in full.
    signal << QString::fromLatin1(bus::InterfaceName) << changed << QStringList();
    connection.send(signal);
}

// Each of these property reads calls Current() anew and picks one field. Two properties read one
// after the other can therefore come from different moments, and lists that must match index by
// index are only certain to do so within one status.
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
QList<double> TControllerService::CurveInputs() const {
    return Current().curveInputs;
}
QStringList TControllerService::CurveStates() const {
    return Current().curveStates;
}

// Returns true when there is a reason, so callers chain checks with || and stop at the first that
// fails. That also keeps it to one error reply per call. Called from within the program, it sends
// nothing and the caller just sees true. After sendErrorReply QtDBus sends no ordinary reply, so
// the empty value a method then returns does not reach the client.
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
    // A target without a `running` callback counts as running. A false result guarantees that
    // target.control is not null, which the methods below rely on when they use it without a
    // further test.
    const bool unavailable = target.control == nullptr || (target.running && !target.running());
    return Refused(unavailable
                       ? QStringLiteral("kovarin-controller is starting or ending and takes no changes now")
                       : QString(),
                   bus::UnavailableError);
}

// A change the device could not keep is refused rather than reported done and then lost.
bool TControllerService::DeviceRefuses() {
    // The control is used without a null test, so Unavailable() has to come first in each chain of
    // checks.
    return Refused(ChangeRefusalReason(target.control->ChangeRefusal()), bus::DeviceNotReadyError);
}

void TControllerService::SetMode(uint channel, const QString& mode) {
    // Bad arguments are reported before the program's or the device's state, so a wrong call gets
    // the same answer whether or not the device is ready. ModeFromName is dereferenced below only
    // because ModeProblem has accepted the word.
    if (Refused(ChannelProblem(channel), bus::InvalidArgsError) ||
        Refused(ModeProblem(mode), bus::InvalidArgsError) || Unavailable() || DeviceRefuses()) {
        return;
    }
    // Channels count from 1 on the bus and from 0 inside: channel 1 is index 0, channel 4 is index
    // 3. The changedByScript callback gets the index, not the channel number.
    const int channelIndex = static_cast<int>(channel) - 1;
    const TChannelMode wanted = *ModeFromName(mode);
    // The control can still decline a valid mode. For cmCurve the answer says that the channel has
    // no curve, for other modes it repeats the request. The script callback runs only after a
    // change that was taken.
    if (!target.control->SetMode(channelIndex, wanted)) {
        Refused(wanted == cmCurve ? NoCurveProblem(channel)
                                  : QStringLiteral("channel %1 cannot be set to %2").arg(channel).arg(mode),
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
    // This comes before Unavailable(), so a service names its missing window even while it starts
    // or ends. ShowRunningInstance recognises this error by its name and reports that a service
    // runs.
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

// An empty string means either that no profile is active or that there are no profiles at all; the
// two cannot be told apart here.
QString TControllerService::ActiveProfile() const {
    if (target.profiles == nullptr) {
        return {};
    }
    return QString::fromStdString(target.profiles->Active().value_or(std::string()));
}

// When this returns false, both target.control and target.profiles are set, and the callers use
// them without testing again.
bool TControllerService::ProfilesUnavailable() {
    if (Unavailable()) {
        return true;
    }
    return Refused(target.profiles == nullptr ? QStringLiteral("profiles are unavailable") : QString(),
                   bus::UnavailableError);
}

// The profile operations' reason goes out with the error of its kind.
bool TControllerService::ProfileRefused(const TProfileResult& result) {
    // Refused treats an empty reason as no refusal, so a failed result must bring a text for this
    // method to return true. WriteFailed leaves the switch and goes out under the general error
    // name.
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
    // The flag is set before Apply, so whatever reads a property while the profile is being
    // applied already gets the live state. It stays set when Apply is refused, which only means
    // live reads until the next snapshot.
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

// The limit itself is allowed: 7 * 24 * 60 is 10080, so 10080 passes and 10081 is refused. The
// type is unsigned, so there is no lower bound to test.
bool TControllerService::MinutesRefused(uint minutes) {
    return Refused(
        minutes > MaxProfileMinutes
            ? QStringLiteral("minutes must be from 0 to %1, not %2").arg(MaxProfileMinutes).arg(minutes)
            : QString(),
        bus::InvalidArgsError);
}

// A refusal by the device ends here and announces nothing. For other results ProfileRefused is
// called only to send its error, and its answer is ignored: the change is announced even after a
// profile error, unlike in SaveProfile and DeleteProfile.
void TControllerService::Applied(const TProfileApplyResult& result) {
    if (result.refusal != TChangeRefusal::None) {
        Refused(ChangeRefusalReason(result.refusal), bus::DeviceNotReadyError);
        return;
    }
    ProfileRefused(result);
    ProfilesChangedHere();
}

// An empty map means that no timed profile runs. ClientSnapshot puts the same map into each beat,
// so a key added here reaches the subscribers too.
QVariantMap TControllerService::TimedProfile() const {
    if (target.profiles == nullptr || !target.profiles->Timed()) {
        return {};
    }
    const TTimedProfile& timed = *target.profiles->Timed();
    return {{QStringLiteral("name"), QString::fromStdString(timed.name)},
            {QStringLiteral("secondsLeft"), static_cast<qlonglong>(target.profiles->TimeLeft().count())},
            {QStringLiteral("resumed"), timed.resumed}};
}

// The map is keyed by the file's path; if a path were listed twice, the later reason would replace
// the earlier one.
QVariantMap TControllerService::RefusedProfiles() const {
    QVariantMap refused;
    if (target.profiles != nullptr) {
        for (const TProfileStore::TRefusedFile& file : target.profiles->Store().RefusedFiles()) {
            refused.insert(QString::fromStdString(file.path), QString::fromStdString(file.reason));
        }
    }
    return refused;
}

void TControllerService::SaveProfile(const QString& name) {
    if (Refused(ProfileNameProblem(name), bus::InvalidArgsError) || ProfilesUnavailable() ||
        DeviceRefuses()) {
        return;
    }
    if (!ProfileRefused(target.profiles->Save(name.toStdString()))) {
        ProfilesChangedHere();
    }
}

void TControllerService::DeleteProfile(const QString& name) {
    // Unlike SaveProfile, this does not ask DeviceRefuses, so a profile can be deleted while the
    // device is not ready or disconnected.
    if (Refused(ProfileNameProblem(name), bus::InvalidArgsError) || ProfilesUnavailable()) {
        return;
    }
    if (!ProfileRefused(target.profiles->Delete(name.toStdString()))) {
        ProfilesChangedHere();
    }
}

// ---- What the windows read and change ------------------------------------------------------------

namespace {

// Both bounds are allowed values. The 64-bit parameters take int and uint arguments without
// wrapping: a uint of 4294967295 is compared and reported as that number, not as -1.
QString RangeProblem(const QString& name, qint64 value, qint64 minimum, qint64 maximum) {
    if (value >= minimum && value <= maximum) {
        return {};
    }
    return QStringLiteral("%1 must be %2 to %3, not %4").arg(name).arg(minimum).arg(maximum).arg(value);
}

QString CountProblem(const QString& name, qsizetype count, int expected) {
    if (count == expected) {
        return {};
    }
    return QStringLiteral("%1 must hold %2 values, not %3").arg(name).arg(expected).arg(count);
}

// The first value of `values` outside minimum..maximum, named with its index; or the wrong count.
template <typename TValue>
QString ListProblem(const QString& name, const QList<TValue>& values, int expected, qint64 minimum,
                    qint64 maximum) {
    // The count is checked first, and the loop stops at the first value out of range. With five
    // values expected within 0 to 100, the list 0, 20, 120, 130, 100 gives "curvePowers[2] must be
    // 0 to 100, not 120". An empty result also promises the expected length, which the callers
    // need to copy into fixed arrays.
    QString problem = CountProblem(name, values.size(), expected);
    for (qsizetype i = 0; problem.isEmpty() && i < values.size(); ++i) {
        problem = RangeProblem(QStringLiteral("%1[%2]").arg(name).arg(i), values[i], minimum, maximum);
    }
    return problem;
}

QString NamesProblem(const QString& name, const QStringList& names, int expected) {
    QString problem = CountProblem(name, names.size(), expected);
    for (qsizetype i = 0; problem.isEmpty() && i < names.size(); ++i) {
        // The length counts UTF-16 units, not the bytes that toStdString later makes of them. Ten
        // letters "é" count as 10 here and become 20 bytes of UTF-8.
        if (names[i].size() > MaxTypedNameLength) {
            problem = QStringLiteral("%1[%2] must be at most %3 characters, not %4")
                          .arg(name)
                          .arg(i)
                          .arg(MaxTypedNameLength)
                          .arg(names[i].size());
        }
    }
    return problem;
}

// The rules between the channel dialog's fields, for values each within its own range.
QString ChannelCheckProblem(TChannelCheck check) {
    switch (check) {
    case TChannelCheck::AlarmOutOfRange:
        return QStringLiteral("alarmTemperature must be above fullPowerTemperature");
    case TChannelCheck::HysteresisOutOfRange:
        return QStringLiteral("hysteresis must not be above alarmTemperature");
    case TChannelCheck::CurveOutOfOrder:
        return QStringLiteral(
            "curveTemperatures and curvePowers must not fall, up to fullPowerTemperature at 100");
    case TChannelCheck::FullPowerTempOutOfRange:
        return QStringLiteral("fullPowerTemperature must be 0 to %1").arg(MaxWholeDegrees);
    case TChannelCheck::SensorOutOfRange:
        return QStringLiteral("sensor must be 0 to %1").arg(SensorCount);
    case TChannelCheck::Valid:
        break;
    }
    return {};
}

// The array as the bus's list; `TWire` the list's element where the bus spells it otherwise (a
// temperature as a double, a count as an int).
template <typename TWire = void, typename TValue, std::size_t Count>
auto ListOf(const std::array<TValue, Count>& values) {
    using TElement = std::conditional_t<std::is_void_v<TWire>, TValue, TWire>;
    return QList<TElement>(values.begin(), values.end());
}

// The two overloads differ only in the size of the array. If SensorCount and ChannelCount were
// ever made equal, they would be the same function defined twice and the file would not compile.
QStringList NamesOf(const std::array<std::string, SensorCount>& names) {
    QStringList list;
    for (const std::string& name : names) {
        list.append(QString::fromStdString(name));
    }
    return list;
}

QStringList NamesOf(const std::array<std::string, ChannelCount>& names) {
    QStringList list;
    for (const std::string& name : names) {
        list.append(QString::fromStdString(name));
    }
    return list;
}

} // namespace

// A query that sends no error. The text is empty when a change would be taken, and also when there
// is no control yet.
QString TControllerService::ChangeRefusal() const {
    return target.control != nullptr ? ChangeRefusalReason(target.control->ChangeRefusal()) : QString();
}

bool TControllerService::InvalidArgument(const QString& problem) {
    return Refused(problem, bus::InvalidArgsError);
}

// The order matters: DeviceRefuses uses the control that Unavailable() has just found to be there.
// Methods that change the device ask this last, after their arguments have passed.
bool TControllerService::ChangeUnavailable() {
    return Unavailable() || DeviceRefuses();
}

// Builds the callback that the control can call to have one part of the settings kept. Without a
// keepSettings target the result is an empty function, so whoever receives it has to test it
// before calling.
TKeepSettings TControllerService::Keeper(TSettingsPart part) {
    if (!target.keepSettings) {
        return {};
    }
    // The callback captures this object and answers a failure through Refused, which replies to
    // the D-Bus call being handled at that moment. It therefore has to run within the call it was
    // made for and must not be stored for later.
    return [this, part] {
        const std::optional<QString> failure = target.keepSettings(part);
        if (failure) {
            Refused(*failure, bus::FailedError);
        }
        return !failure;
    };
}

QVariantMap TControllerService::ChannelSettings(uint channel) {
    if (InvalidArgument(ChannelProblem(channel)) || Unavailable()) {
        return {};
    }
    // The result is dereferenced without a test because ChannelProblem has already accepted the
    // channel number.
    const TChannelSettings settings = *target.control->ChannelSettings(static_cast<int>(channel) - 1);
    // A QVariant cannot be constructed directly from a QList<int>, so the lists go through
    // fromValue, while plain numbers convert by themselves.
    return {
        {QStringLiteral("curveTemperatures"), QVariant::fromValue(ListOf(settings.curveTemp))},
        {QStringLiteral("curvePowers"), QVariant::fromValue(ListOf(settings.curvePower))},
        {QStringLiteral("fullPowerTemperature"), settings.fullPowerTemp},
        {QStringLiteral("alarmTemperature"), settings.alarmTemp},
        {QStringLiteral("hysteresis"), settings.hysteresis},
        {QStringLiteral("sensor"), static_cast<uint>(settings.sensorIndex)},
    };
}

void TControllerService::SaveChannelSettings(uint channel, const QList<int>& curveTemperatures,
                                             const QList<int>& curvePowers, int fullPowerTemperature,
                                             int alarmTemperature, int hysteresis, uint sensor) {
    // All messages are built before the first is looked at, so each expression must cope with
    // input that another one rejects. That is why value(0) is used: it gives 0 for an empty list,
    // where [0] would read past its end. The first text that is not empty goes to the caller, so
    // the order here decides which problem is named.
    const QString problems[] = {
        ChannelProblem(channel),
        ListProblem(QStringLiteral("curveTemperatures"), curveTemperatures, CurvePointCount, 0,
                    MaxWholeDegrees),
        curveTemperatures.value(0) != 0
            ? QStringLiteral("curveTemperatures[0] must be 0, not %1").arg(curveTemperatures.value(0))
            : QString(),
        ListProblem(QStringLiteral("curvePowers"), curvePowers, CurvePointCount, 0, 100),
        RangeProblem(QStringLiteral("fullPowerTemperature"), fullPowerTemperature, 0, MaxWholeDegrees),
        RangeProblem(QStringLiteral("alarmTemperature"), alarmTemperature, 0, MaxWholeDegrees),
        RangeProblem(QStringLiteral("hysteresis"), hysteresis, 0, MaxWholeDegrees),
        RangeProblem(QStringLiteral("sensor"), sensor, 0, SensorCount),
    };
    for (const QString& problem : problems) {
        if (InvalidArgument(problem)) {
            return;
        }
    }
    TChannelSettings settings;
    // std::copy does not check the size of its destination. Only the count check in ListProblem
    // above keeps a longer list from writing past these arrays.
    std::copy(curveTemperatures.begin(), curveTemperatures.end(), settings.curveTemp.begin());
    std::copy(curvePowers.begin(), curvePowers.end(), settings.curvePower.begin());
    settings.fullPowerTemp = fullPowerTemperature;
    settings.alarmTemp = alarmTemperature;
    settings.hysteresis = hysteresis;
    settings.sensorIndex = static_cast<int32_t>(sensor);
    // A second stage for the rules between fields, which make sense only once each value is within
    // its own range. An alarmTemperature equal to fullPowerTemperature, for instance, can pass
    // above and is a matter for this check.
    if (InvalidArgument(ChannelCheckProblem(CheckChannelSettings(settings))) || ChangeUnavailable()) {
        return;
    }
    const int channelIndex = static_cast<int>(channel) - 1;
    target.control->SaveChannelSettings(channelIndex, settings);
    // As after the dialog's save: a channel saved in Effect mode stays Effect, a Manual channel's
    // control follows its level.
    target.control->RestoreChannelSetup();
    if (target.changedByScript) {
        target.changedByScript(channelIndex);
    }
}

QVariantMap TControllerService::SensorSettings() {
    if (Unavailable()) {
        return {};
    }
    const TSensorView sensors = target.control->Sensors();
    QList<uint> scaleFactors;
    for (const int factor : sensors.settings.scaleFactors) {
        // A negative factor would wrap when made unsigned, -1 turning into 4294967295, so it is
        // reported as 0 instead.
        scaleFactors.append(static_cast<uint>(std::max(factor, 0)));
    }
    return {
        {QStringLiteral("names"), NamesOf(sensors.settings.names)},
        {QStringLiteral("scaleFactors"), QVariant::fromValue(scaleFactors)},
        {QStringLiteral("rawTemperatures"), QVariant::fromValue(ListOf<double>(sensors.rawTemps))},
    };
}

void TControllerService::SaveSensors(const QStringList& names, const QList<uint>& scaleFactors) {
    if (InvalidArgument(NamesProblem(QStringLiteral("names"), names, SensorCount)) ||
        InvalidArgument(
            ListProblem(QStringLiteral("scaleFactors"), scaleFactors, SensorCount, 0, MaxScaleFactor)) ||
        ChangeUnavailable()) {
        return;
    }
    TSensorSettings settings;
    // Indexing both lists up to SensorCount relies on the checks above having fixed their lengths.
    // The same holds for ChannelCount in SaveFanSetup.
    for (int s = 0; s < SensorCount; ++s) {
        settings.names[s] = names[s].toStdString();
        settings.scaleFactors[s] = static_cast<int>(scaleFactors[s]);
    }
    target.control->SaveSensors(settings, Keeper(TSettingsPart::SensorNames));
}

QVariantMap TControllerService::FanSetup() {
    if (Unavailable()) {
        return {};
    }
    const TFanView fans = target.control->Fans();
    return {
        {QStringLiteral("names"), NamesOf(fans.setup.names)},
        {QStringLiteral("monitorRpm"), QVariant::fromValue(ListOf(fans.setup.monitorRpm))},
        {QStringLiteral("stepLimit"), static_cast<uint>(std::max(fans.setup.stepLimit.value_or(0), 0))},
        {QStringLiteral("stepUp"), static_cast<uint>(std::max(fans.setup.stepUp.value_or(0), 0))},
        {QStringLiteral("stepDown"), static_cast<uint>(std::max(fans.setup.stepDown.value_or(0), 0))},
        {QStringLiteral("feedbackLevels"), QVariant::fromValue(ListOf<int>(fans.feedbackLevels))},
        {QStringLiteral("rpm"), QVariant::fromValue(ListOf<int>(fans.rpm))},
    };
}

void TControllerService::SaveFanSetup(const QStringList& names, const QList<bool>& monitorRpm, uint stepLimit,
                                      uint stepUp, uint stepDown) {
    if (InvalidArgument(NamesProblem(QStringLiteral("names"), names, ChannelCount)) ||
        InvalidArgument(CountProblem(QStringLiteral("monitorRpm"), monitorRpm.size(), ChannelCount)) ||
        InvalidArgument(RangeProblem(QStringLiteral("stepLimit"), stepLimit, 0, MaxTypedStepValue)) ||
        InvalidArgument(RangeProblem(QStringLiteral("stepUp"), stepUp, 0, MaxTypedStepValue)) ||
        InvalidArgument(RangeProblem(QStringLiteral("stepDown"), stepDown, 0, MaxTypedStepValue)) ||
        ChangeUnavailable()) {
        return;
    }
    TFanSetup setup;
    for (int c = 0; c < ChannelCount; ++c) {
        setup.names[c] = names[c].toStdString();
        setup.monitorRpm[c] = monitorRpm[c];
    }
    // A value below its minimum falls back as the dialog's field does (the operation's rule).
    setup.stepLimit = static_cast<int>(stepLimit);
    setup.stepUp = static_cast<int>(stepUp);
    setup.stepDown = static_cast<int>(stepDown);
    target.control->SaveFanSetup(setup, Keeper(TSettingsPart::FanNames));
}

QVariantMap TControllerService::GeneralSettings() {
    if (Unavailable()) {
        return {};
    }
    const TGeneralSettings settings = target.control->GeneralSettings();
    return {
        {QStringLiteral("visualAlarm"), settings.visualAlarm},
        {QStringLiteral("audibleAlarm"), settings.audibleAlarm},
        {QStringLiteral("pwmFrequency"), static_cast<uint>(std::max(settings.pwmFrequency, 0))},
        {QStringLiteral("loadHidden"), settings.loadHidden},
    };
}

void TControllerService::SaveGeneralSettings(bool visualAlarm, bool audibleAlarm, uint pwmFrequency,
                                             bool loadHidden) {
    if (InvalidArgument(
            RangeProblem(QStringLiteral("pwmFrequency"), pwmFrequency, MinPwmFrequency, MaxPwmFrequency)) ||
        ChangeUnavailable()) {
        return;
    }
    // The values are matched to the members by position alone. Three of the four are bool, so
    // changing the order of those members in TGeneralSettings would still compile and silently
    // swap settings.
    const TGeneralSettings settings{visualAlarm, audibleAlarm, static_cast<int>(pwmFrequency), loadHidden};
    target.control->SaveGeneralSettings(settings, Keeper(TSettingsPart::LoadHidden));
}

QVariantMap TControllerService::EffectSettings() {
    if (Unavailable()) {
        return {};
    }
    const TEffectSettings settings = target.control->EffectSettings();
    QVariantMap values{{QStringLiteral("kinds"),
                        QVariant::fromValue(QList<int>(settings.kinds.begin(), settings.kinds.end()))}};
    QList<int> randomness;
    for (const TEffectData& effect : settings.effects) {
        randomness.append(effect.randomness);
    }
    values.insert(QStringLiteral("randomness"), QVariant::fromValue(randomness));
    // The control holds one record per channel, while the bus gets one list per setting. Each
    // table entry pairs a bus name with a pointer to a member, and the inner loop collects that
    // member from each channel's record: element 2 of a list belongs to channel 3.
    for (const TEffectSettingName& setting : EffectSettingNames) {
        QList<int> perChannel;
        for (const TEffectData& effect : settings.effects) {
            perChannel.append(effect.*setting.field);
        }
        values.insert(QString::fromLatin1(setting.name), QVariant::fromValue(perChannel));
    }
    return values;
}

// The effects dialog edits live and is not held back while the device takes no change: the
// effects are played by the program, not by the device.
void TControllerService::ChooseEffectKinds(const QList<int>& kinds) {
    if (InvalidArgument(ListProblem(QStringLiteral("kinds"), kinds, ChannelCount, -1, ekUpDown)) ||
        Unavailable()) {
        return;
    }
    std::array<int, ChannelCount> chosen{};
    std::copy(kinds.begin(), kinds.end(), chosen.begin());
    target.control->ChooseEffectKinds(chosen);
}

void TControllerService::SetEffectRandomness(uint channel, uint randomness) {
    if (InvalidArgument(ChannelProblem(channel)) ||
        InvalidArgument(RangeProblem(QStringLiteral("randomness"), randomness, 0, MaxEffectRandomness)) ||
        Unavailable()) {
        return;
    }
    target.control->SetEffectRandomness(static_cast<int>(channel) - 1, static_cast<int>(randomness));
}

void TControllerService::SetEffectSetting(const QString& setting, const QList<uint>& values) {
    // The name must match a table entry exactly, including case. EffectSettings reads through the
    // same table, so a new entry can be read and set at once; only the list of names in the
    // message below has to be extended by hand.
    const auto named =
        std::find_if(EffectSettingNames.begin(), EffectSettingNames.end(),
                     [&](const TEffectSettingName& entry) { return setting == QLatin1String(entry.name); });
    if (InvalidArgument(named == EffectSettingNames.end()
                            ? QStringLiteral("setting must be ticksHigh, ticksLow, increment, decrement, "
                                             "ticksPerIncrement or ticksPerDecrement, not \"%1\"")
                                  .arg(setting)
                            : QString()) ||
        InvalidArgument(
            ListProblem(QStringLiteral("values"), values, ChannelCount, MinEffectTicks, MaxEffectTicks)) ||
        Unavailable()) {
        return;
    }
    std::array<int, ChannelCount> perChannel{};
    std::copy(values.begin(), values.end(), perChannel.begin());
    // `named` can be dereferenced here because the first check has returned for a name that was
    // not found. The values replace the setting for all channels together.
    target.control->SetEffectSetting(named->field, perChannel);
}

void TControllerService::SaveEffects() {
    if (Unavailable()) {
        return;
    }
    const TKeepSettings keep = Keeper(TSettingsPart::Effects);
    // The call brings no values of its own; it asks for the effects part of the settings to be
    // kept. The result of keep() can be ignored because the callback sends its own error.
    if (keep) {
        keep();
    }
}

// The present setup is saved as a profile before the reset, and if that fails nothing is reset.
// The returned name tells the client which profile holds the old setup; it is empty when there are
// no profiles to save to.
QString TControllerService::ResetHardware() {
    if (ChangeUnavailable()) {
        return {};
    }
    QString backupName;
    if (target.profiles != nullptr) {
        std::tm when{};
        // A clock given by the target takes precedence over the system's. localtime_r writes into
        // `when` itself rather than into a buffer shared by the whole process, as localtime does.
        if (target.now) {
            when = target.now();
        } else {
            const std::time_t now = std::time(nullptr);
            localtime_r(&now, &when);
        }
        const TResetBackup backup = SaveResetBackup(*target.profiles, when);
        if (!backup.saved.Ok()) {
            // A setup that no profile keeps is refused as such, so a client can tell it from a
            // file that could not be written.
            Refused(
                QString::fromLatin1(ResetBackupFailedPrefix) + QString::fromStdString(backup.saved.reason),
                backup.saved.error == TProfileError::Refused ? bus::ProfileRefusedError : bus::FailedError);
            return {};
        }
        backupName = QString::fromStdString(backup.name);
        // Announced before the reset, since the new profile exists from here on whatever the reset
        // does.
        ProfilesChangedHere();
    }
    target.control->ResetHardware();
    return backupName;
}

qlonglong TControllerService::HistoryNewest() const {
    // -1 stands for no history source; callers have to test for it before using the result as a
    // time.
    return target.historyNewest ? target.historyNewest() : -1;
}

QList<qlonglong> TControllerService::HistorySamples(qlonglong fromMs, qlonglong toMs, QList<bool>& gaps,
                                                    QList<double>& values) {
    // Equal ends are allowed and ask for a single moment. A missing history source is not an
    // error: the answer is then an empty list with `gaps` and `values` left as they came.
    if (InvalidArgument(
            fromMs > toMs
                ? QStringLiteral("fromMs must not be after toMs, not %1 after %2").arg(fromMs).arg(toMs)
                : QString()) ||
        !target.historySamples) {
        return {};
    }
    THistoryAnswer answer = target.historySamples(fromMs, toMs);
    // The two reference parameters travel as further return values of the same D-Bus reply, after
    // the list of times.
    gaps = std::move(answer.gaps);
    values = std::move(answer.values);
    return answer.timesMs;
}

// ---- A window that runs as a client -------------------------------------------------------------

QVariantMap TControllerService::Subscribe(QStringList& alarms, bool& started) {
    // Only a missing control is refused, not a program that is still starting. Such a client is
    // taken on with `started` false and hears of the start through AnnounceStarted. Unavailable()
    // is called here just to send its error.
    if (target.control == nullptr) {
        Unavailable();
        return {};
    }
    // Only a call from the bus has a message whose sender can be watched; a call from within the
    // program gets the data without becoming a subscriber.
    if (calledFromDBus()) {
        AddSubscriber(message().service());
    }
    // The newest copy rather than the last beat's: a client that comes back after a while sees
    // the changes made meanwhile at once.
    const TDeviceSnapshot now = target.control->TakeSnapshot();
    // After a beat its alarm words are returned, so a new client shows the same alarms as those
    // already subscribed. Before the first one the callback is asked, if there is one.
    alarms = fromSnapshot || !target.alarms ? published.alarms : target.alarms();
    started = !target.running || target.running();
    return ClientSnapshot(now);
}

QVariantMap TControllerService::ClientSnapshot(const TDeviceSnapshot& snapshot) const {
    QVariantMap map = EncodeFaceSnapshot(ReadFaceSnapshot(*snapshot));
    TBeatExtras extras;
    if (target.curves) {
        // The curves callback fills a whole TStatus, of which only two lists are used. A list
        // shorter than the channel count is padded: with two entries, channels 3 and 4 get "off"
        // and 0.
        TStatus curves;
        target.curves(curves);
        for (int c = 0; c < ChannelCount; ++c) {
            extras.curveStates[c] = curves.curveStates.value(c, QStringLiteral("off")).toStdString();
            extras.curveInputs[c] = static_cast<float>(curves.curveInputs.value(c, 0.0));
        }
    }
    if (target.historyNewest) {
        extras.historyNewestMs = target.historyNewest();
    }
    if (target.historyBeforeNewest) {
        extras.historyBeforeNewestMs = target.historyBeforeNewest();
    }
    // The extras join the face snapshot in the same map, so their keys must stay distinct from the
    // snapshot's and from "profile.timed".
    EncodeBeatExtras(extras, map);
    // The tray shows the timed profile at every beat: a client reads it here, not by a call.
    map.insert(QStringLiteral("profile.timed"), TimedProfile());
    return map;
}

void TControllerService::AddSubscriber(const QString& uniqueName) {
    // A client that subscribes again is already in the set, so it gets no second watch and no
    // second question to the bus.
    if (!subscribers.insert(uniqueName).second) {
        return;
    }
    subscriberWatcher.addWatchedService(uniqueName);
    // A client that left before the watch was in place would never be heard leaving. The bus
    // answers this call after it has taken the watch, so a client gone by now is seen gone here.
    if (connection.interface() != nullptr && !connection.interface()->isServiceRegistered(uniqueName)) {
        DropSubscriber(uniqueName);
    }
}

// Reached from the watcher when a client leaves and from AddSubscriber when it had already left.
// Once the last name is gone, SendToSubscribers stops sending.
void TControllerService::DropSubscriber(const QString& uniqueName) {
    subscriberWatcher.removeWatchedService(uniqueName);
    subscribers.erase(uniqueName);
}

void TControllerService::SendToSubscribers(const char* name, const QVariantList& arguments) {
    if (!registered || subscribers.empty()) {
        return;
    }
    // The signal has no destination and is broadcast. The set of subscribers decides only whether
    // it is sent at all, not who receives it.
    QDBusMessage signal =
        QDBusMessage::createSignal(bus::ObjectPath, bus::InterfaceName, QString::fromLatin1(name));
    signal.setArguments(arguments);
    connection.send(signal);
}

void TControllerService::AnnounceStarted() {
    SendToSubscribers("Started", {});
}

void TControllerService::AnnounceRefreshCompleted(const QStringList& alarmWords, bool alarmsChanged) {
    if (subscribers.empty() || target.control == nullptr) {
        return;
    }
    // A fresh snapshot goes out, but the published status and the snapshot fields stay as they
    // were. Property reads and PropertiesChanged are therefore not affected by this signal.
    const TDeviceSnapshot now = target.control->TakeSnapshot();
    SendToSubscribers("RefreshCompleted", {ClientSnapshot(now), alarmWords, alarmsChanged});
}

// The program's own callback comes first, then the subscribers. The signal carries no data, so a
// client that wants the new list has to ask for it.
void TControllerService::ProfilesChangedHere() {
    if (target.profilesChanged) {
        target.profilesChanged();
    }
    SendToSubscribers("ProfilesChanged", {});
}

// An open dialog's live values, as in the window's own process: the requests are queued even while
// the device takes no change, and are answered once it does.
void TControllerService::RequestRawTemperatures() {
    if (!Unavailable()) {
        target.control->RequestRawTemperatures();
    }
}

void TControllerService::RequestFanFeedback() {
    if (!Unavailable()) {
        target.control->RequestFanFeedback();
    }
}

bool TControllerService::NotificationsOn() const {
    // Without a callback the answer is false, while SetNotificationsOn reports the missing
    // callback as an error. Neither asks for the control or the device, so both also work while
    // the program starts.
    return target.notificationsOn && target.notificationsOn();
}

void TControllerService::SetNotificationsOn(bool on) {
    if (Refused(!target.setNotificationsOn ? QStringLiteral("notifications are unavailable") : QString(),
                bus::UnavailableError)) {
        return;
    }
    if (const std::optional<QString> failure = target.setNotificationsOn(on)) {
        Refused(*failure, bus::FailedError);
    }
}

void SettleBusThread(const QDBusConnection& connection) {
    // A blocking Ping to the bus daemon itself, whose reply is ignored. The call returns after one
    // more round trip on this connection, or once it has failed.
    connection.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
}

namespace {

// Asks the bus daemon, not the other program, so it can tell a holder that does not answer from
// one that has ended.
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

// Sends the same Show call a client would. `error` is filled for each result but Shown. The name
// and text of the error are read from the reply itself, so the Ping in between does not disturb
// them.
TShowResult ShowRunningInstance(const QDBusConnection& connection, QString* error) {
    const QDBusMessage call = QDBusMessage::createMethodCall(bus::ServiceName, bus::ObjectPath,
                                                             bus::InterfaceName, QStringLiteral("Show"));
    const QDBusMessage reply = connection.call(call);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        return TShowResult::Shown;
    }
    SettleBusThread(connection);
    *error = reply.errorMessage();
    // Tested before the owner of the name is looked up: an instance that answers with this error
    // is plainly there, it only has no window to show.
    if (reply.errorName() == QLatin1String(bus::NoWindowError)) {
        return TShowResult::NoWindow;
    }
    return NameHasOwner(connection) ? TShowResult::NoAnswer : TShowResult::Gone;
}

} // namespace

namespace {

// The bus is there but refused the object or the name: the program runs without scripting.
TClaim RegistrationFailed(const QString& error) {
    return {TClaim::TOutcome::Unavailable,
            QStringLiteral("kovarin-controller: cannot offer the D-Bus interface (%1); scripting is "
                           "unavailable.")
                .arg(error)};
}

} // namespace

// Either this process gets the name or the running instance is asked to show its window. Only
// Taken followed by Gone leads to another round: the holder ended between the two steps, so the
// next Register will probably find the name free. A failed registration ends the loop at once, as
// repeating it would not help.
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
            return RegistrationFailed(error);
        case TControllerService::TRegistration::Taken:
            // These breaks leave only their switch. From here control goes on to ask the holder,
            // and after Gone it goes back to the head of the loop.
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
    // Reached when each of the five attempts found the name held and its holder gone a moment
    // later.
    return {TOutcome::NoAnswer,
            QStringLiteral("kovarin-controller: another copy keeps starting and ending; try again.")};
}

// Unlike ClaimInstance, this makes one attempt and does not ask a running instance to show its
// window. A held name ends in NoAnswer; the question to the holder only chooses the message.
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
        return RegistrationFailed(error);
    case TControllerService::TRegistration::Taken:
        break;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(bus::ServiceName, bus::ObjectPath,
                                                       bus::PropertiesInterface, QStringLiteral("Get"));
    call << QString::fromLatin1(bus::InterfaceName) << QStringLiteral("RunsAs");
    const QDBusMessage reply = connection.call(call);
    // Properties.Get wraps its value in a D-Bus variant, so it is unpacked through QDBusVariant
    // before the text is compared. "service" is the word that RunsAs returns without a window;
    // another word or a failed call selects the message about a window.
    const bool serviceRuns =
        reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
        reply.arguments().first().value<QDBusVariant>().variant().toString() == QLatin1String("service");
    if (reply.type() != QDBusMessage::ReplyMessage) {
        SettleBusThread(connection);
    }
    return {TOutcome::NoAnswer, QString::fromLatin1(serviceRuns ? bus::ServiceRunsAlreadyMessage
                                                                : bus::WindowRunsAlreadyMessage)};
}

// ---- The software curves ------------------------------------------------------------------------

bool TControllerService::CurvesUnavailable() {
    // Both callbacks must be there even for reading, so a client that can read a curve does not
    // find saving unsupported afterwards.
    return Unavailable() || Refused(!target.softwareCurve || !target.saveSoftwareCurve
                                        ? QStringLiteral("software curves are unavailable")
                                        : QString(),
                                    bus::UnavailableError);
}

QVariantMap TControllerService::SoftwareCurve(uint channel) {
    if (InvalidArgument(ChannelProblem(channel)) || CurvesUnavailable()) {
        return {};
    }
    const std::optional<TSoftwareCurve> curve = target.softwareCurve(static_cast<int>(channel) - 1);
    // An empty map without an error means that the channel has no software curve; a refused call
    // gets an error reply instead.
    return curve ? CurveToMap(*curve) : QVariantMap{};
}

void TControllerService::SaveSoftwareCurve(uint channel, const QVariantMap& curve) {
    if (InvalidArgument(ChannelProblem(channel))) {
        return;
    }
    // The map is read before the program's state is asked, so a malformed curve is reported as
    // such even while the device is not ready. read.curve is used only after `problem` has proved
    // empty.
    const TCurveFromMap read = CurveFromMap(curve);
    if (InvalidArgument(read.problem) || CurvesUnavailable() || DeviceRefuses()) {
        return;
    }
    const int channelIndex = static_cast<int>(channel) - 1;
    const TCurveSaveResult result = target.saveSoftwareCurve(channelIndex, *read.curve);
    // Invalid and NotTaken return, because nothing changed and the script callback must not run.
    // WriteFailed goes on to that callback although its error has been sent, as the channel
    // already follows the new curve.
    switch (result.error) {
    case TCurveSaveError::Invalid:
        InvalidArgument(QString::fromStdString(result.reason));
        return;
    case TCurveSaveError::NotTaken:
        Refused(ChangeRefusalReason(result.refusal), bus::DeviceNotReadyError);
        return;
    case TCurveSaveError::WriteFailed:
        // As the other saves: the channel runs its curve, and the caller learns that the file
        // does not keep it.
        Refused(QString::fromStdString(result.reason), bus::FailedError);
        break;
    case TCurveSaveError::None:
        break;
    }
    if (target.changedByScript) {
        target.changedByScript(channelIndex);
    }
}

} // namespace kovarin
