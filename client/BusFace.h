// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/ServiceLink.h"
#include "core/ControllerFace.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <string>

class QDBusPendingCall;

namespace kovarin {

struct TFirstPropertiesTaken;

// The controller's face over the session bus, for a window that runs as the client of a service:
// what the window reads comes from the service's last Beat (one snapshot per heartbeat) or from one
// call, and each change is one call, which the service applies as the same change made in its own
// process. The client owns no port, no settings file and no effect. A service of another version is
// only shown: the face reads the properties every version has had and follows their announcements,
// and sends nothing else.
class TBusFace final : public IControllerFace {
public:
    explicit TBusFace(TServiceLink& link);
    ~TBusFace() override;

    TBusFace(const TBusFace&) = delete;
    TBusFace& operator=(const TBusFace&) = delete;

    TControllerFaceSignals& Signals() override { return carrier; }
    TFaceReach Reach() const override;
    std::string ReadOnlyReason() const override;
    bool OverTheBus() const override { return true; }

    TSensorView Sensors() const override;
    TFanView Fans() const override;
    TGeneralSettings GeneralSettings() const override;
    TEffectSettings EffectSettings() const override;
    TDeviceOverview Overview() const override;
    std::optional<TChannelSettings> ChannelSettings(int channelIndex) const override;
    TAlarmInputs AlarmInputs() const override;
    TChangeRefusal ChangeRefusal() const override;
    bool RefreshDone() const override;

    bool SetMode(int channelIndex, TChannelMode mode) override;
    bool MovePowerControl(int channelIndex, int percent) override;

    TReadings TakeReadings() override;
    TFaceSnapshot TakeSnapshot() override;
    TChannelSetup RestoreChannelSetup() override;
    TChannelSetup CompleteRefresh() override;

    bool SaveChannelSettings(int channelIndex, const TChannelSettings& settings) override;
    bool SaveSensors(const TSensorSettings& settings, const TSettingsFailure& failed) override;
    bool SaveFanSetup(const TFanSetup& setup, const TSettingsFailure& failed) override;
    bool SaveGeneralSettings(const TGeneralSettings& settings, const TSettingsFailure& failed) override;
    void ResetHardware() override;

    void ChooseEffectKinds(const std::array<int, ChannelCount>& kinds) override;
    bool SetEffectRandomness(int channelIndex, int randomness) override;
    bool SetEffectSetting(int32_t TEffectData::*setting,
                          const std::array<int, ChannelCount>& values) override;
    bool SaveEffects(const TSettingsFailure& failed) override;

    void RequestRawTemperatures() override;
    void RequestFanFeedback() override;

    bool NotificationsOn() const override;
    void SaveNotificationsOn(bool on) override;
    std::optional<bool> StartsOnLogin() const override;
    void SetStartOnLogin(bool on) override;
    std::string SettingsPath() const override;

    std::optional<TSoftwareCurve> SoftwareCurve(int channelIndex) const override;
    TCurveSaveResult SaveSoftwareCurve(int channelIndex, const TSoftwareCurve& curve) override;
    TCurveStatus CurveStatus(int channelIndex) const override;

    IProfileFace* Profiles() override;
    IAlarmFace* Alarms() override;
    const THistoryRing* HistoryRing() override;
    const IHistoryClock* HistoryClock() override;

private:
    struct TState;

    void OnServiceUp();
    void OnServiceDown();
    void SetReach(TFaceReach reach);
    // A service of another version: read its first version's properties, then follow their
    // changes, and go ReadOnly.
    void FollowProperties();
    void OnPropertiesChanged(const QVariantMap& changed);
    // What the properties brought, to the window and the alarm face.
    void ShowReadOnly(const TFirstPropertiesTaken& taken);
    // The alarm face from the last Alarms words and the snapshot's inputs; true when what it shows
    // may have changed.
    bool FeedReadOnlyAlarms(const TFirstPropertiesTaken& taken);
    // Takes in a snapshot that came over the bus; true when the link or the refresh moved.
    bool TakeIn(const TFaceSnapshot& snapshot, const QStringList& alarms);
    std::optional<TFaceSnapshot> Readable(const QVariantMap& map) const;
    // The curves' states from a snapshot's map; returns the history's two newest sample times.
    std::pair<int64_t, int64_t> TakeExtras(const QVariantMap& map);
    // What a Beat or RefreshCompleted brought, once its snapshot has been taken in.
    struct TTaken {
        bool alarmsChanged = false; // as the service said, or as the client's alarms moved
        int64_t historySampleMs = -1;
        int64_t historyBeforeMs = -1;
    };
    // Takes in a Beat's or RefreshCompleted's snapshot (and says a link change); none while the
    // service is not Present or the snapshot cannot be read.
    std::optional<TTaken> TakeSignal(const QVariantMap& map, const QStringList& alarms, bool alarmsChanged);
    void OnBeat(const QVariantMap& map, const QStringList& alarms, bool alarmsChanged);
    void OnRefreshCompleted(const QVariantMap& map, const QStringList& alarms, bool alarmsChanged);
    // Whether changes may be sent: only to a service of this window's version that is there.
    bool Present() const;
    // Waits for the call's reply and maps its error to what the in-process face does: false, with
    // a failed settings write handed to `failed` and a refusal kept for ChangeRefusal.
    bool Answered(QDBusPendingCall call, const TSettingsFailure& failed = {});
    std::optional<QVariant> Property(const char* name) const;

    TServiceLink& link;
    TControllerFaceSignals carrier;
    std::unique_ptr<TState> state;
};

} // namespace kovarin
