// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/BusFace.h"

#include "client/BusAlarms.h"
#include "client/BusCall.h"
#include "client/BusHistory.h"
#include "client/BusProfiles.h"
#include "client/FirstProperties.h"
#include "client/PropertiesWatch.h"
#include "history/HistoryClock.h"
#include "remote/BusNames.h"
#include "remote/CurveMap.h"
#include "remote/FaceSnapshotCodec.h"
#include "remote/Status.h"
#include "serviceproxy.h"
#include "settings/IniFile.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <cstdio>
#include <utility>

namespace kovarin {
namespace {

// The texts of the service's DeviceNotReady refusals, back to what the in-process face says.
constexpr std::array<std::pair<const char*, TChangeRefusal>, 4> RefusalTexts{{
    {"the device is not ready yet", TChangeRefusal::NotReady},
    {"the device is not responding", TChangeRefusal::NotResponding},
    {"the device is disconnected", TChangeRefusal::Disconnected},
    {"kovarin-controller is ending", TChangeRefusal::Ending},
}};

std::optional<TChangeRefusal> RefusalFromText(const QString& text) {
    for (const auto& [said, refusal] : RefusalTexts) {
        if (text == QLatin1String(said)) {
            return refusal;
        }
    }
    return std::nullopt;
}

// The path a failed write names: the service sends the settings file's own message.
std::string PathOfFailure(const QString& message) {
    static const QString prefix = QString::fromStdString(TSettingsWriteError("").what());
    return (message.startsWith(prefix) ? message.mid(prefix.size()) : message).toStdString();
}

template <typename TList, typename TElement, std::size_t Count>
TList ListOf(const std::array<TElement, Count>& values) {
    TList list;
    for (const TElement& value : values) {
        list.append(static_cast<typename TList::value_type>(value));
    }
    return list;
}

template <std::size_t Count> QStringList TextsOf(const std::array<std::string, Count>& texts) {
    QStringList list;
    for (const std::string& text : texts) {
        list.append(QString::fromStdString(text));
    }
    return list;
}

// A channel index as the bus counts channels, from 1; a negative one stays out of range there.
uint BusChannel(int channelIndex) {
    return channelIndex < 0 ? 0u : static_cast<uint>(channelIndex) + 1;
}

// A value for an unsigned argument: a negative one wraps to a large one, which the service then
// refuses by its range, as the in-process operation refuses the negative one.
uint Unsigned(int value) {
    return static_cast<uint>(value);
}

bool ValidChannelIndex(int channelIndex) {
    return channelIndex >= 0 && channelIndex < ChannelCount;
}

// The service's properties in one GetAll; none when it gave no map. Read by hand, as the version
// is: the generated proxy is of this window's version.
QVariantMap AllProperties(const QDBusConnection& connection) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(bus::ServiceName), QString::fromLatin1(bus::ObjectPath),
        QString::fromLatin1(bus::PropertiesInterface), QStringLiteral("GetAll"));
    call << QString::fromLatin1(bus::InterfaceName);
    const QDBusMessage reply = connection.call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        return {};
    }
    const QVariant all = reply.arguments().first();
    if (all.metaType() == QMetaType::fromType<QVariantMap>()) {
        return all.toMap();
    }
    if (all.metaType() == QMetaType::fromType<QDBusArgument>() &&
        all.value<QDBusArgument>().currentSignature() == QLatin1String("a{sv}")) {
        return qdbus_cast<QVariantMap>(all);
    }
    return {};
}

} // namespace

// What the face holds of the service: the last snapshot, and what the readers last read.
struct TBusFace::TState {
    TFaceSnapshot snapshot;
    QStringList alarms;
    TFaceReach reach = TFaceReach::Stopped;
    std::string readOnlyReason;
    // What the service said when it last refused a change as DeviceNotReady; it stands until the
    // next snapshot, which then says the same or better.
    std::optional<TChangeRefusal> refusedAs;
    // The readers' last answers, shown while the service cannot be asked.
    TSensorView sensors;
    TEffectSettings effects;
    std::array<std::optional<TChannelSettings>, ChannelCount> channels{};
    bool notificationsOn = false;
    std::string settingsPath;
    // The profiles, alarms and history as the service has them.
    TBusProfiles profiles;
    TBusAlarms alarmFace;
    TSystemHistoryClock localClock;
    TBusHistory history;
    // What the software curves do, as the last beat said.
    std::array<TCurveStatus, ChannelCount> curves{};
    // A service of another version: its PropertiesChanged, and whether it has shown anything yet.
    TPropertiesWatch propertiesWatch;
    bool readOnlyShown = false;

    TState(TServiceLink& link, TPropertiesWatch::THandler propertiesChanged)
        : profiles(link), history(link, localClock),
          propertiesWatch(link.Connection(), std::move(propertiesChanged)) {}
};

TBusFace::TBusFace(TServiceLink& serviceLink)
    : link(serviceLink), state(std::make_unique<TState>(serviceLink, [this](const QVariantMap& changed) {
          OnPropertiesChanged(changed);
      })) {
    // Neither asks a service whose version is not known to be this window's: the window reads its
    // history and its tray's timed profile before the link has looked, and a service of another
    // version may not take them.
    state->history.AskOnlyWhile([this] { return link.Compatible(); });
    state->profiles.AskLaterVersionsOnlyWhile([this] { return link.Compatible(); });
    TServiceProxy& proxy = link.Proxy();
    QObject::connect(&link, &TServiceLink::serviceUp, &carrier, [this] { OnServiceUp(); });
    QObject::connect(&link, &TServiceLink::serviceDown, &carrier, [this] { OnServiceDown(); });
    QObject::connect(&proxy, &TServiceProxy::Beat, &carrier,
                     [this](const QVariantMap& snapshot, const QStringList& alarms, bool alarmsChanged) {
                         OnBeat(snapshot, alarms, alarmsChanged);
                     });
    QObject::connect(&proxy, &TServiceProxy::RefreshCompleted, &carrier,
                     [this](const QVariantMap& snapshot, const QStringList& alarms, bool alarmsChanged) {
                         OnRefreshCompleted(snapshot, alarms, alarmsChanged);
                     });
    QObject::connect(&proxy, &TServiceProxy::Started, &carrier, [this] {
        if (state->reach == TFaceReach::Present) {
            emit carrier.started();
        }
    });
    QObject::connect(&proxy, &TServiceProxy::ProfilesChanged, &carrier, [this] {
        if (state->reach == TFaceReach::Present) {
            emit carrier.profilesChanged();
        }
    });
    if (link.Up()) {
        OnServiceUp();
    }
}

TBusFace::~TBusFace() = default;

TFaceReach TBusFace::Reach() const {
    return state->reach;
}

std::string TBusFace::ReadOnlyReason() const {
    return state->readOnlyReason;
}

// ---- The service comes and goes -------------------------------------------------------------------

void TBusFace::OnServiceUp() {
    if (!link.Compatible()) {
        state->readOnlyReason = link.VersionMismatch().toStdString();
        FollowProperties();
        return;
    }
    state->propertiesWatch.Stop(); // from here on the beats bring everything
    QStringList alarms;
    bool started = false;
    const QDBusReply<QVariantMap> reply = link.Proxy().Subscribe(alarms, started);
    if (!reply.isValid()) {
        return; // gone again already: the link says so next
    }
    const TDecoded<TFaceSnapshot> decoded = DecodeFaceSnapshot(reply.value());
    if (!decoded.value) {
        state->readOnlyReason =
            QCoreApplication::translate("kovarin::TBusFace",
                                        "The service sends a snapshot that this window cannot read: %1")
                .arg(decoded.problem)
                .toStdString();
        SetReach(TFaceReach::ReadOnly);
        return;
    }
    state->readOnlyReason.clear();
    const bool linkMoved = TakeIn(*decoded.value, alarms);
    state->alarmFace.Feed(decoded.value->alarmInputs, alarms);
    TakeExtras(reply.value());
    state->settingsPath.clear(); // a new service may keep its file elsewhere
    SetReach(TFaceReach::Present);
    if (started) {
        emit carrier.started();
    }
    if (linkMoved) {
        emit carrier.linkChanged();
    }
    // A service found after its full refresh (the window starts later, or the service came back)
    // sends no RefreshCompleted for it: the window sets itself up from the snapshot as after one.
    if (RefreshDone()) {
        emit carrier.refreshCompleted(SetupOf(state->snapshot.overview), true);
    }
}

void TBusFace::OnServiceDown() {
    state->propertiesWatch.Stop();
    state->readOnlyReason.clear();
    SetReach(TFaceReach::Stopped);
}

void TBusFace::SetReach(TFaceReach reach) {
    if (state->reach == reach) {
        return;
    }
    state->reach = reach;
    emit carrier.reachChanged();
}

// ---- A service of another version ------------------------------------------------------------------

// A service of another version may lack Subscribe and Beat, or have changed them; what every
// version has are the first version's properties, which it announces as they change. The face reads
// them once and then follows the announcements. The watch is on the bus before the read, so that no
// change falls between the two; one that was announced just before the read's answer may arrive
// after it, and the service's next announcement then brings the newer value, as it announces each
// property that differs from what it announced last.
void TBusFace::FollowProperties() {
    // Another service: of what it does not tell, the window shows nothing of the one before.
    state->snapshot = TFaceSnapshot{};
    state->alarms.clear();
    state->curves = {};
    state->readOnlyShown = false;
    state->propertiesWatch.Start();
    const TFirstPropertiesTaken taken =
        TakeFirstProperties(AllProperties(link.Connection()), state->snapshot);
    SetReach(TFaceReach::ReadOnly);
    // A face that was ReadOnly already (the link looked again) hears no reachChanged: the window
    // repaints from these.
    ShowReadOnly(taken);
}

void TBusFace::OnPropertiesChanged(const QVariantMap& changed) {
    if (state->reach != TFaceReach::ReadOnly) {
        return;
    }
    const TFirstPropertiesTaken taken = TakeFirstProperties(changed, state->snapshot);
    if (!taken.any) {
        return; // nothing this window shows, or nothing readable: the window keeps what it shows
    }
    ShowReadOnly(taken);
}

void TBusFace::ShowReadOnly(const TFirstPropertiesTaken& taken) {
    const bool alarmsMoved = FeedReadOnlyAlarms(taken);
    // A service still starting, without a device model yet, answers empty lists and no link word.
    // Once it tells its link, the window takes it as started: it shows the names, the link and the
    // service's alarms.
    if (taken.linkTold && !state->readOnlyShown) {
        state->readOnlyShown = true;
        emit carrier.started();
    }
    if (taken.linkMoved) {
        emit carrier.linkChanged();
    }
    emit carrier.heartbeat(state->snapshot, alarmsMoved);
}

bool TBusFace::FeedReadOnlyAlarms(const TFirstPropertiesTaken& taken) {
    if (taken.alarms) {
        state->alarms = *taken.alarms;
    }
    return state->alarmFace.Feed(state->snapshot.alarmInputs, state->alarms);
}

// ---- Snapshots ------------------------------------------------------------------------------------

bool TBusFace::TakeIn(const TFaceSnapshot& snapshot, const QStringList& alarms) {
    const TDeviceOverview& before = state->snapshot.overview;
    const TDeviceOverview& after = snapshot.overview;
    const bool linkMoved = before.linkState != after.linkState || before.refreshStage != after.refreshStage ||
                           before.resetting != after.resetting || before.portPath != after.portPath;
    state->snapshot = snapshot;
    state->alarms = alarms;
    state->refusedAs.reset();
    return linkMoved;
}

std::pair<int64_t, int64_t> TBusFace::TakeExtras(const QVariantMap& map) {
    const TDecoded<TBeatExtras> extras = DecodeBeatExtras(map);
    if (!extras.value) {
        return {-1, -1}; // the curves show as they did, and the history asks for what it lacks
    }
    for (int c = 0; c < ChannelCount; ++c) {
        TCurveStatus& status = state->curves[c];
        const std::string& word = extras.value->curveStates[c];
        status.state = word == "active"     ? TCurveRunState::Active
                       : word == "failsafe" ? TCurveRunState::Failsafe
                                            : TCurveRunState::Off;
        // 0 stands for none: a valid reading lies above it.
        const float mixed = extras.value->curveInputs[c];
        status.mixed =
            status.state != TCurveRunState::Off && mixed > 0 ? std::optional<double>(mixed) : std::nullopt;
    }
    return {extras.value->historyNewestMs, extras.value->historyBeforeNewestMs};
}

// A snapshot that cannot be read is left out: the window goes on showing the last good one.
std::optional<TFaceSnapshot> TBusFace::Readable(const QVariantMap& map) const {
    TDecoded<TFaceSnapshot> decoded = DecodeFaceSnapshot(map);
    if (!decoded.value) {
        std::fprintf(stderr, "kovarin-controller: a snapshot from the service was left out: %s\n",
                     decoded.problem.toLocal8Bit().constData());
        std::fflush(stderr);
    }
    return std::move(decoded.value);
}

std::optional<TBusFace::TTaken> TBusFace::TakeSignal(const QVariantMap& map, const QStringList& alarms,
                                                     bool alarmsChanged) {
    if (state->reach != TFaceReach::Present) {
        return std::nullopt;
    }
    const std::optional<TFaceSnapshot> snapshot = Readable(map);
    if (!snapshot) {
        return std::nullopt;
    }
    const bool linkMoved = TakeIn(*snapshot, alarms);
    const bool alarmsMoved = state->alarmFace.Feed(snapshot->alarmInputs, alarms);
    const auto [sampleMs, beforeMs] = TakeExtras(map);
    if (linkMoved) {
        emit carrier.linkChanged();
    }
    return TTaken{alarmsChanged || alarmsMoved, sampleMs, beforeMs};
}

void TBusFace::OnBeat(const QVariantMap& map, const QStringList& alarms, bool alarmsChanged) {
    const std::optional<TTaken> taken = TakeSignal(map, alarms, alarmsChanged);
    if (!taken) {
        return;
    }
    state->history.TakeBeat(taken->historySampleMs, taken->historyBeforeMs, state->snapshot.overview);
    state->profiles.TakeBeat(map.value(QStringLiteral("profile.timed")));
    emit carrier.heartbeat(state->snapshot, taken->alarmsChanged);
}

void TBusFace::OnRefreshCompleted(const QVariantMap& map, const QStringList& alarms, bool alarmsChanged) {
    // No history sample: a refresh is not a beat, and the service's ring took none for it.
    if (const std::optional<TTaken> taken = TakeSignal(map, alarms, alarmsChanged)) {
        emit carrier.refreshCompleted(SetupOf(state->snapshot.overview), taken->alarmsChanged);
    }
}

// ---- Calls ----------------------------------------------------------------------------------------

bool TBusFace::Present() const {
    return state->reach == TFaceReach::Present;
}

bool TBusFace::Answered(QDBusPendingCall call, const TSettingsFailure& failed) {
    call.waitForFinished();
    if (!call.isError()) {
        return true;
    }
    const QDBusError error = call.error();
    if (error.name() == QLatin1String(bus::DeviceNotReadyError)) {
        state->refusedAs = RefusalFromText(error.message());
    } else if (error.name() == QLatin1String(bus::FailedError) && failed) {
        failed(TSettingsWriteError(PathOfFailure(error.message())));
    }
    return false;
}

std::optional<QVariant> TBusFace::Property(const char* name) const {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(bus::ServiceName), QString::fromLatin1(bus::ObjectPath),
        QString::fromLatin1(bus::PropertiesInterface), QStringLiteral("Get"));
    call << QString::fromLatin1(bus::InterfaceName) << QString::fromLatin1(name);
    const QDBusMessage reply = link.Connection().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// ---- Readers --------------------------------------------------------------------------------------

namespace {

// A dialog's values as the service answers them, into `kept` when the answer can be read; `kept`
// stays as it was otherwise, so a dialog opened while the service cannot answer shows the last.
template <typename TValue>
bool KeepAnswer(QDBusPendingReply<QVariantMap> reply, TDecoded<TValue> (*decode)(const QVariantMap&),
                TValue& kept) {
    reply.waitForFinished();
    if (!reply.isValid()) {
        return false;
    }
    TDecoded<TValue> decoded = decode(reply.value());
    if (!decoded.value) {
        return false;
    }
    kept = std::move(*decoded.value);
    return true;
}

} // namespace

TSensorView TBusFace::Sensors() const {
    if (Present()) {
        KeepAnswer(link.Proxy().SensorSettings(), &DecodeSensorView, state->sensors);
    }
    return state->sensors;
}

TFanView TBusFace::Fans() const {
    return state->snapshot.fans;
}

TGeneralSettings TBusFace::GeneralSettings() const {
    return state->snapshot.general;
}

TEffectSettings TBusFace::EffectSettings() const {
    if (Present()) {
        KeepAnswer(link.Proxy().EffectSettings(), &DecodeEffectSettings, state->effects);
    }
    return state->effects;
}

TDeviceOverview TBusFace::Overview() const {
    return state->snapshot.overview;
}

std::optional<TChannelSettings> TBusFace::ChannelSettings(int channelIndex) const {
    if (!ValidChannelIndex(channelIndex)) {
        return std::nullopt;
    }
    std::optional<TChannelSettings>& last = state->channels[channelIndex];
    if (Present()) {
        TChannelSettings answer;
        if (KeepAnswer(link.Proxy().ChannelSettings(BusChannel(channelIndex)), &DecodeChannelSettings,
                       answer)) {
            last = answer;
        }
    }
    // Before the first answer, the dialog starts from the model's defaults, as in one process.
    return last.value_or(TChannelSettings{});
}

TAlarmInputs TBusFace::AlarmInputs() const {
    return state->snapshot.alarmInputs;
}

TChangeRefusal TBusFace::ChangeRefusal() const {
    return state->refusedAs.value_or(RefusalOf(state->snapshot.overview));
}

bool TBusFace::RefreshDone() const {
    const TDeviceOverview& overview = state->snapshot.overview;
    return overview.refreshStage == TRefreshStage::Done && !overview.resetting;
}

// ---- The main window's controls -------------------------------------------------------------------

bool TBusFace::SetMode(int channelIndex, TChannelMode mode) {
    if (!Present() || mode < cmAuto || mode > cmCurve) {
        return false;
    }
    if (!Answered(link.Proxy().SetMode(BusChannel(channelIndex), ModeName(mode)))) {
        return false;
    }
    // The service's model has the mode now, as the model does in one process; until its next beat
    // says so, the power control of a channel just put in Manual must reach the service too.
    state->snapshot.overview.readings.modes[channelIndex] = mode;
    return true;
}

bool TBusFace::MovePowerControl(int channelIndex, int percent) {
    if (!Present() || !ValidChannelIndex(channelIndex) || percent < 0 || percent > 100) {
        return false;
    }
    // As in one process: a channel that is not Manual only shows the position until the next
    // readings, and nothing goes to the service.
    if (state->snapshot.overview.readings.modes[channelIndex] != cmManual) {
        state->snapshot.overview.readings.shownPower[channelIndex] = static_cast<int16_t>(percent);
        return false;
    }
    return Answered(link.Proxy().SetPower(BusChannel(channelIndex), static_cast<uint>(percent)));
}

// The service beats for the window: what a window on its own would take, the last beat holds.
TReadings TBusFace::TakeReadings() {
    return state->snapshot.overview.readings;
}

TFaceSnapshot TBusFace::TakeSnapshot() {
    return state->snapshot;
}

TChannelSetup TBusFace::RestoreChannelSetup() {
    return SetupOf(state->snapshot.overview);
}

TChannelSetup TBusFace::CompleteRefresh() {
    return SetupOf(state->snapshot.overview);
}

// ---- The dialogs' saves ---------------------------------------------------------------------------

bool TBusFace::SaveChannelSettings(int channelIndex, const TChannelSettings& settings) {
    if (!Present()) {
        return false;
    }
    return Answered(link.Proxy().SaveChannelSettings(
        BusChannel(channelIndex), ListOf<QList<int>>(settings.curveTemp),
        ListOf<QList<int>>(settings.curvePower), settings.fullPowerTemp, settings.alarmTemp,
        settings.hysteresis, Unsigned(settings.sensorIndex)));
}

bool TBusFace::SaveSensors(const TSensorSettings& settings, const TSettingsFailure& failed) {
    if (!Present()) {
        return false;
    }
    QList<uint> factors;
    for (const int factor : settings.scaleFactors) {
        factors.append(Unsigned(factor));
    }
    return Answered(link.Proxy().SaveSensors(TextsOf(settings.names), factors), failed);
}

namespace {

// An empty step field goes as 0, which falls back as the empty field does.
uint StepValue(const std::optional<int>& value) {
    return value ? Unsigned(*value) : 0u;
}

} // namespace

bool TBusFace::SaveFanSetup(const TFanSetup& setup, const TSettingsFailure& failed) {
    if (!Present()) {
        return false;
    }
    return Answered(link.Proxy().SaveFanSetup(TextsOf(setup.names), ListOf<QList<bool>>(setup.monitorRpm),
                                              StepValue(setup.stepLimit), StepValue(setup.stepUp),
                                              StepValue(setup.stepDown)),
                    failed);
}

bool TBusFace::SaveGeneralSettings(const TGeneralSettings& settings, const TSettingsFailure& failed) {
    if (!Present()) {
        return false;
    }
    return Answered(link.Proxy().SaveGeneralSettings(settings.visualAlarm, settings.audibleAlarm,
                                                     Unsigned(settings.pwmFrequency), settings.loadHidden),
                    failed);
}

void TBusFace::ResetHardware() {
    if (Present()) {
        Answered(link.Proxy().ResetHardware());
    }
}

// ---- The effects dialog ---------------------------------------------------------------------------

void TBusFace::ChooseEffectKinds(const std::array<int, ChannelCount>& kinds) {
    if (Present()) {
        Answered(link.Proxy().ChooseEffectKinds(ListOf<QList<int>>(kinds)));
    }
}

bool TBusFace::SetEffectRandomness(int channelIndex, int randomness) {
    if (!Present()) {
        return false;
    }
    return Answered(link.Proxy().SetEffectRandomness(BusChannel(channelIndex), Unsigned(randomness)));
}

bool TBusFace::SetEffectSetting(int32_t TEffectData::*setting, const std::array<int, ChannelCount>& values) {
    const auto named = std::find_if(EffectSettingNames.begin(), EffectSettingNames.end(),
                                    [&](const TEffectSettingName& entry) { return entry.field == setting; });
    if (!Present() || named == EffectSettingNames.end()) {
        return false; // as in one process: only the six tick settings are edited this way
    }
    QList<uint> perChannel;
    for (const int value : values) {
        perChannel.append(Unsigned(value));
    }
    return Answered(link.Proxy().SetEffectSetting(QString::fromLatin1(named->name), perChannel));
}

bool TBusFace::SaveEffects(const TSettingsFailure& failed) {
    if (!Present()) {
        return false;
    }
    return Answered(link.Proxy().SaveEffects(), failed);
}

// ---- Live values, the tray's switches, the settings' place -----------------------------------------

void TBusFace::RequestRawTemperatures() {
    if (Present()) {
        Answered(link.Proxy().RequestRawTemperatures());
    }
}

void TBusFace::RequestFanFeedback() {
    if (Present()) {
        Answered(link.Proxy().RequestFanFeedback());
    }
}

bool TBusFace::NotificationsOn() const {
    if (Present()) {
        if (const std::optional<QVariant> on = Property("NotificationsOn");
            on && on->metaType() == QMetaType::fromType<bool>()) {
            state->notificationsOn = on->toBool();
        }
    }
    return state->notificationsOn;
}

void TBusFace::SaveNotificationsOn(bool on) {
    if (!Present()) {
        return;
    }
    std::optional<TSettingsWriteError> failure;
    Answered(link.Proxy().SetNotificationsOn(on),
             [&failure](const TSettingsWriteError& error) { failure = error; });
    if (failure) {
        throw *failure;
    }
    state->notificationsOn = on;
}

// The service starts with the session; the window has no entry of its own to manage.
std::optional<bool> TBusFace::StartsOnLogin() const {
    return std::nullopt;
}

void TBusFace::SetStartOnLogin(bool) {}

std::string TBusFace::SettingsPath() const {
    if (state->settingsPath.empty() && Present()) {
        if (const std::optional<QVariant> path = Property("SettingsPath");
            path && path->metaType() == QMetaType::fromType<QString>()) {
            state->settingsPath = path->toString().toStdString();
        }
    }
    return state->settingsPath;
}

IProfileFace* TBusFace::Profiles() {
    return &state->profiles;
}

IAlarmFace* TBusFace::Alarms() {
    return &state->alarmFace;
}

const THistoryRing* TBusFace::HistoryRing() {
    return &state->history.Ring();
}

const IHistoryClock* TBusFace::HistoryClock() {
    return &state->history.Clock();
}

// ---- Software curves --------------------------------------------------------------------------------

std::optional<TSoftwareCurve> TBusFace::SoftwareCurve(int channelIndex) const {
    // A method of a later version than the first: a service of another version may not take it.
    if (!Present() || channelIndex < 0 || channelIndex >= ChannelCount) {
        return std::nullopt;
    }
    QDBusPendingReply<QVariantMap> call = link.Proxy().SoftwareCurve(static_cast<uint>(channelIndex + 1));
    if (AwaitReply(call).type() != QDBusMessage::ReplyMessage || call.isError() || call.value().isEmpty()) {
        return std::nullopt;
    }
    return CurveFromMap(call.value()).curve;
}

TCurveSaveResult TBusFace::SaveSoftwareCurve(int channelIndex, const TSoftwareCurve& curve) {
    TCurveSaveResult result;
    if (!Present()) {
        result.error = TCurveSaveError::NotTaken;
        result.refusal = ChangeRefusal();
        return result;
    }
    QDBusPendingCall call =
        link.Proxy().SaveSoftwareCurve(static_cast<uint>(channelIndex + 1), CurveToMap(curve));
    const QDBusMessage reply = AwaitReply(call);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        return result;
    }
    const QString name = reply.errorName();
    result.reason = reply.errorMessage().toStdString();
    if (name == QLatin1String(bus::DeviceNotReadyError)) {
        result.error = TCurveSaveError::NotTaken;
        result.refusal = RefusalFromText(reply.errorMessage()).value_or(TChangeRefusal::NotReady);
        state->refusedAs = result.refusal;
    } else if (name == QLatin1String(bus::FailedError)) {
        result.error = TCurveSaveError::WriteFailed;
    } else {
        result.error = TCurveSaveError::Invalid;
    }
    return result;
}

TCurveStatus TBusFace::CurveStatus(int channelIndex) const {
    TCurveStatus status;
    if (channelIndex >= 0 && channelIndex < ChannelCount) {
        status = state->curves[channelIndex];
    }
    return status;
}

} // namespace kovarin
