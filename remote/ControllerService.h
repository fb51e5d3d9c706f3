// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/DeviceControl.h"
#include "device/SoftwareCurve.h"
#include "remote/Status.h"
#include "settings/CurveOperations.h"
#include "settings/ProfileOperations.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusServiceWatcher>
#include <QObject>

#include <ctime>
#include <functional>
#include <optional>
#include <set>

namespace kovarin {

// The program's scripting interface on the session bus: org.kovarin.Controller1 at /Controller,
// under the name org.kovarin.Controller, which also makes the program a single instance. The
// interface is written in remote/org.kovarin.Controller1.xml; the adaptor generated from it
// carries the calls and property reads to this object.
//
// Its properties are read from a copy of the model taken under the model's lock. Once a second, on
// the main window's tick, it compares the model with what it last published and sends one PropertiesChanged
// with the properties that changed, if any. Its methods go through the same device operations as the main
// window; values the program refuses get a D-Bus error and change nothing. It lives on the
// user-interface thread, like the windows. SetMode and SetPower are refused while the device takes
// no change (TDeviceControl::ChangeRefusal): before its state has been read, and while it is not
// connected.
// The parts of the settings file that a dialog's save writes, besides what it sends to the device.
enum class TSettingsPart { SensorNames, FanNames, LoadHidden, Effects };

// The history's samples of a range, as HistorySamples sends them: twelve values per sample.
struct THistoryAnswer {
    QList<qlonglong> timesMs;
    QList<bool> gaps;
    QList<double> values;
};

// The version of org.kovarin.Controller1 that this service offers (its property InterfaceVersion).
inline constexpr uint ControllerInterfaceVersion = 3;

// Why the device takes no change, as the interface words it (ChangeRefusal, DeviceNotReady);
// empty for none.
QString ChangeRefusalReason(TChangeRefusal refusal);

// The prefix of the message of a ResetHardware whose backup could not be saved; the backup's own
// reason follows it.
inline constexpr const char* ResetBackupFailedPrefix =
    "the current setup could not be saved as a profile, so the hardware was not reset: ";

class TControllerService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_PROPERTY(QStringList SensorNames READ SensorNames)
    Q_PROPERTY(QList<double> Temperatures READ Temperatures)
    Q_PROPERTY(QStringList ChannelNames READ ChannelNames)
    Q_PROPERTY(QList<int> Levels READ Levels)
    Q_PROPERTY(QStringList Modes READ Modes)
    Q_PROPERTY(QList<double> ActiveTemperatures READ ActiveTemperatures)
    Q_PROPERTY(QString Link READ Link)
    Q_PROPERTY(QString Port READ Port)
    Q_PROPERTY(QStringList Profiles READ Profiles)
    Q_PROPERTY(QString ActiveProfile READ ActiveProfile)
    Q_PROPERTY(QList<bool> Rotating READ Rotating)
    Q_PROPERTY(QStringList Alarms READ Alarms)
    Q_PROPERTY(QString RunsAs READ RunsAs)
    Q_PROPERTY(QList<int> Rpm READ Rpm)
    Q_PROPERTY(QList<bool> RpmMonitored READ RpmMonitored)
    Q_PROPERTY(QList<double> CurveInputs READ CurveInputs)
    Q_PROPERTY(QStringList CurveStates READ CurveStates)
    Q_PROPERTY(uint InterfaceVersion READ InterfaceVersion)
    Q_PROPERTY(QString ChangeRefusal READ ChangeRefusal)
    Q_PROPERTY(qlonglong HistoryNewest READ HistoryNewest)
    Q_PROPERTY(QVariantMap TimedProfile READ TimedProfile)
    Q_PROPERTY(QVariantMap RefusedProfiles READ RefusedProfiles)
    Q_PROPERTY(bool NotificationsOn READ NotificationsOn)
    Q_PROPERTY(QString SettingsPath READ SettingsPath)

public:
    // What the service acts on; handed in once the application has been built.
    struct TTarget {
        TDeviceControl* control = nullptr;
        std::function<void()> show; // bring the main window to the front
        // A script changed the mode or power of a channel (0..3); the window shows it at its tick.
        std::function<void(int channelIndex)> changedByScript;
        // Whether the program takes changes now: not while a failed start is being reported, not
        // once it is ending. SetMode, SetPower and Show are refused otherwise; the properties stay
        // readable. Empty: always.
        std::function<bool()> running;
        // The profile operations; the profile methods are refused as Unavailable without them.
        TProfileOperations* profiles = nullptr;
        // A script applied, saved or deleted a profile: the tray shows it.
        std::function<void()> profilesChanged;
        // The active alarms' words (AlarmWord). Empty: none.
        std::function<QStringList()> alarms;
        // Fills in the software curves' inputs and states. Empty: none runs.
        std::function<void(TStatus&)> curves;
        // A channel's (0..3) software curve, and the channel dialog's save of one
        // (SaveSoftwareCurve). Empty: the curve methods are refused as Unavailable.
        std::function<std::optional<TSoftwareCurve>(int channelIndex)> softwareCurve;
        std::function<TCurveSaveResult(int channelIndex, const TSoftwareCurve& curve)> saveSoftwareCurve;
        // Writes `part` of the settings file from the model, as the dialog's save of it does, and
        // returns why that failed (English), or nothing. Empty: nothing is kept, which counts as
        // success.
        std::function<std::optional<QString>(TSettingsPart part)> keepSettings;
        // The history's samples with fromMs <= time < toMs, and the newest sample's time (-1: none).
        // Empty: no history.
        std::function<THistoryAnswer(qint64 fromMs, qint64 toMs)> historySamples;
        std::function<qint64()> historyNewest;
        // The time of the sample before the newest, -1 with fewer than two: a client's mirror that
        // ends there takes the newest from the beat itself.
        std::function<qint64()> historyBeforeNewest;
        // The moment a reset's backup profile is named for. Empty: the local time now.
        std::function<std::tm()> now;
        // The tray's "Notifications" switch as the settings file keeps it, and its change: applied
        // to the alarms, then kept in the file; returns why the file could not be written
        // (English), or nothing. Empty: the switch is refused as Unavailable.
        std::function<bool()> notificationsOn;
        std::function<std::optional<QString>(bool on)> setNotificationsOn;
        // Where the settings file lives.
        QString settingsPath;
    };

    enum class TRegistration {
        Registered, // the name is ours: this is the one instance
        Taken,      // another instance holds the name
        Failed,     // the bus refused; `error` says why
    };

    explicit TControllerService(QObject* parent = nullptr);
    ~TControllerService() override; // gives the name back

    // Puts the object on `connection`, then asks for the name. The object comes first, so that
    // whoever finds the name also finds the object. Nothing is left behind unless Registered.
    TRegistration Register(const QDBusConnection& connection, QString* error = nullptr);

    // Starts answering for `target`.
    void Attach(TTarget target);
    // The program runs as a service: Show is refused with NoWindowError, RunsAs says "service".
    void SetWithoutWindow() { withoutWindow = true; }
    QString RunsAs() const;

    // One publishing tick: sends PropertiesChanged with what differs from the last one sent. The
    // main window's one-second tick calls it, so PropertiesChanged goes out at most once a second
    // and no timer of the service's own wakes the program.
    void PublishChanges();
    // The same from the controller's heartbeat: its snapshot of the model and the active alarms'
    // words. From then on the properties (and GetAll) answer from the last snapshot published,
    // without taking a copy of the model of their own.
    // To the subscribers (see Subscribe) it sends the beat's snapshot as Beat, with `alarmsChanged`.
    void PublishChanges(const TDeviceSnapshot& snapshot, const QStringList& alarmWords,
                        bool alarmsChanged = false);
    // The controller's start-up is done, and a full refresh has been taken in: the subscribers
    // hear it (Started, RefreshCompleted), and nobody else does.
    void AnnounceStarted();
    void AnnounceRefreshCompleted(const QStringList& alarmWords, bool alarmsChanged);
    // How many clients the service sends its beats to.
    std::size_t SubscriberCount() const { return subscribers.size(); }

    // The status of the last publishing tick, the alarms included: what the properties showed then.
    // The metrics file takes it from here, so that the tick copies the model once for both.
    const TStatus& Published() const { return published; }

    QStringList SensorNames() const;
    QList<double> Temperatures() const;
    QStringList ChannelNames() const;
    QList<int> Levels() const;
    QStringList Modes() const;
    QList<double> ActiveTemperatures() const;
    QString Link() const;
    QString Port() const;
    QList<bool> Rotating() const;
    QStringList Alarms() const;
    QList<int> Rpm() const;
    QList<bool> RpmMonitored() const;
    QList<double> CurveInputs() const;
    QStringList CurveStates() const;

    // Channel 1..4; "auto", "manual", "effect" or "curve" (with a software curve).
    void SetMode(uint channel, const QString& mode);
    // Channel 1..4, which must be Manual; 0..100 %.
    void SetPower(uint channel, uint percent);
    void Show();

    QStringList Profiles() const;
    QString ActiveProfile() const;
    // `minutes` 0: for good; otherwise the setup from before returns after that many minutes.
    void ApplyProfile(const QString& name, uint minutes);
    void SaveProfile(const QString& name);
    void DeleteProfile(const QString& name);
    // Every channel Manual at 100 %; `minutes` as for ApplyProfile.
    void FullSpeed(uint minutes);
    // The timed profile that runs (name, secondsLeft, resumed), empty while none does; and the
    // refused files of the profiles folder, path to reason (interface version 3).
    QVariantMap TimedProfile() const;
    QVariantMap RefusedProfiles() const;

    // What the windows read and change (interface version 2). Each value out of its dialog's range
    // is refused with InvalidArgs naming it, before anything reaches the model or the queue.
    uint InterfaceVersion() const { return ControllerInterfaceVersion; }
    QString ChangeRefusal() const;
    QVariantMap ChannelSettings(uint channel);
    void SaveChannelSettings(uint channel, const QList<int>& curveTemperatures, const QList<int>& curvePowers,
                             int fullPowerTemperature, int alarmTemperature, int hysteresis, uint sensor);
    QVariantMap SensorSettings();
    void SaveSensors(const QStringList& names, const QList<uint>& scaleFactors);
    QVariantMap FanSetup();
    void SaveFanSetup(const QStringList& names, const QList<bool>& monitorRpm, uint stepLimit, uint stepUp,
                      uint stepDown);
    QVariantMap GeneralSettings();
    void SaveGeneralSettings(bool visualAlarm, bool audibleAlarm, uint pwmFrequency, bool loadHidden);
    QVariantMap EffectSettings();
    void ChooseEffectKinds(const QList<int>& kinds);
    void SetEffectRandomness(uint channel, uint randomness);
    void SetEffectSetting(const QString& setting, const QList<uint>& values);
    void SaveEffects();
    // Keeps the current setup as a profile, then resets the device; the profile's name, empty
    // when there are no profiles.
    QString ResetHardware();
    qlonglong HistoryNewest() const;
    QList<qlonglong> HistorySamples(qlonglong fromMs, qlonglong toMs, QList<bool>& gaps,
                                    QList<double>& values);

    // A channel's software curve as a map (remote/CurveMap.h), empty for a channel without one, and
    // the channel dialog's save of one, which switches the channel to Curve (interface version 3).
    QVariantMap SoftwareCurve(uint channel);
    void SaveSoftwareCurve(uint channel, const QVariantMap& curve);
    // A window that runs as a client (interface version 3). Subscribe: the caller gets a Beat at
    // every heartbeat until its connection closes; it returns the snapshot and alarms of now, and
    // whether the start-up is done.
    QVariantMap Subscribe(QStringList& alarms, bool& started);
    void RequestRawTemperatures();
    void RequestFanFeedback();
    bool NotificationsOn() const;
    void SetNotificationsOn(bool on);
    QString SettingsPath() const { return target.settingsPath; }

private:
    bool ProfileRefused(const TProfileResult& result);
    bool MinutesRefused(uint minutes);
    // Replies to an applied profile: its refusal or failure, if any; the tray learns of it.
    void Applied(const TProfileApplyResult& result);
    bool ProfilesUnavailable();
    TStatus Current() const;
    void Publish(const TStatus& now);
    // Replies to the caller with `errorName` and `reason` when there is a reason; true then.
    bool Refused(const QString& reason, const char* errorName);
    bool Unavailable();
    bool DeviceRefuses();
    // Unavailable or DeviceRefuses: the checks before a change of the device's setup.
    bool ChangeUnavailable();
    bool InvalidArgument(const QString& problem);
    // Unavailable, or no software curves behind the service.
    bool CurvesUnavailable();
    // Keeps `part` of the settings file; replies with Error.Failed when that failed.
    TKeepSettings Keeper(TSettingsPart part);
    // A profile was applied, saved or deleted here: the tray and the subscribers learn of it.
    void ProfilesChangedHere();
    void AddSubscriber(const QString& uniqueName);
    void DropSubscriber(const QString& uniqueName);
    // A client's snapshot: the window's, with the curves' states and the history's newest time.
    QVariantMap ClientSnapshot(const TDeviceSnapshot& snapshot) const;
    // Sends `name` with `arguments` to the subscribers; with none, nothing goes on the bus.
    void SendToSubscribers(const char* name, const QVariantList& arguments);

    TTarget target;
    QDBusConnection connection{QString()};
    bool registered = false;
    TStatus published;
    bool withoutWindow = false;
    bool fromSnapshot = false; // the properties answer from `published`, the last snapshot's
    // A change through the device operations since the snapshot outdates it: until the next beat
    // the properties read the model again, so that a script reads back what it has just set.
    uint64_t changesAtSnapshot = 0;
    bool profileAppliedSinceSnapshot = false;
    // The unique names of the subscribed clients. The watcher hears when one leaves the bus, so
    // that the beats stop with the last of them, with no message of the client's needed.
    std::set<QString> subscribers;
    // A child, so that it moves with the service to the thread that answers its calls.
    QDBusServiceWatcher subscriberWatcher{this};
};

// After an error reply the bus thread still reports the error inside Qt for a moment after the
// call has returned; a program that ended right then would make Qt warn about invalid types. One
// more round trip to the bus lets that finish, since the bus thread handles replies in order.
void SettleBusThread(const QDBusConnection& connection);

// What a start without options does about the bus name, and what it says on stderr.
struct TClaim {
    enum class TOutcome {
        Claimed,     // this is the one instance, with its service on the bus
        HandedOver,  // another instance runs and has shown its window: end with status 0
        NoAnswer,    // another instance holds the name but does not answer: end with status 1
        Unavailable, // no session bus, or the bus refused: go on without scripting
        ServiceRuns, // the program runs as a service, without a window: end with status 2
    };
    TOutcome outcome = TOutcome::Unavailable;
    QString message; // for stderr; empty when Claimed
};

// Puts `service` on the bus under the program's name, or asks the instance that holds the name to
// show its window. An instance that has just ended (killed, say) may still hold the name when
// this start asks for it; its Show then fails and the name is free, so the claim tries again.
TClaim ClaimInstance(TControllerService& service, const QDBusConnection& connection);

// The same for `--service`: when another instance holds the name, nothing is shown; the outcome
// is NoAnswer with a message that says whether a window or a service runs already.
TClaim ClaimInstanceForService(TControllerService& service, const QDBusConnection& connection);

} // namespace kovarin
