// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A face whose controller a test can take away and bring back: everything else is the face it wraps
// (an in-process face over the test's own model), so the window shows real readings. It counts each
// change that reaches it, so a test sees a change made where none may be made.

#include "core/ControllerFace.h"

#include <string>

namespace kovarin::uitest {

// Wraps another controller face and overrides only what it says about its connection: reach,
// read-only reason and whether it runs over the bus. The remaining calls go straight to the
// wrapped face, and those that change something first raise a counter. Both faces share one
// signals object, so a listener hears the wrapped face's own signals and the reach changes made
// here through the same connection. Reach does not gate anything: a change made while the
// controller is away is still counted and still forwarded.
class TReachFace final : public IControllerFace {
public:
    // The bus flag is fixed for the object's life and is true by default, even when the wrapped
    // face runs in process.
    explicit TReachFace(IControllerFace& inner, bool overTheBus = true)
        : inner(inner), overTheBus(overTheBus) {}

    // Where the controller stands now; the window hears it as a face over the bus would tell it.
    void SetReach(TFaceReach now, std::string reason = {}) {
        // Both fields are set before the signal, so a slot that runs directly and asks for Reach()
        // or ReadOnlyReason() gets the new values. Leaving out the reason clears the former one,
        // and the signal goes out even when the reach stays the same.
        reach = now;
        readOnlyReason = std::move(reason);
        emit inner.Signals().reachChanged();
    }
    // The changes that reached the face: mode, power, saves, effects, reset, notifications, autostart.
    int Changes() const { return changes; }

    TControllerFaceSignals& Signals() override { return inner.Signals(); }
    TFaceReach Reach() const override { return reach; }
    std::string ReadOnlyReason() const override { return readOnlyReason; }
    bool OverTheBus() const override { return overTheBus; }

    TSensorView Sensors() const override { return inner.Sensors(); }
    TFanView Fans() const override { return inner.Fans(); }
    TGeneralSettings GeneralSettings() const override { return inner.GeneralSettings(); }
    TEffectSettings EffectSettings() const override { return inner.EffectSettings(); }
    TDeviceOverview Overview() const override { return inner.Overview(); }
    std::optional<TChannelSettings> ChannelSettings(int channelIndex) const override {
        return inner.ChannelSettings(channelIndex);
    }
    TAlarmInputs AlarmInputs() const override { return inner.AlarmInputs(); }
    // Answered by the wrapped face, so a reach set through SetReach does not by itself alter this
    // answer.
    TChangeRefusal ChangeRefusal() const override { return inner.ChangeRefusal(); }
    bool RefreshDone() const override { return inner.RefreshDone(); }

    bool SetMode(int channelIndex, TChannelMode mode) override {
        // Counted before the call, so a change that the wrapped face turns down with false counts
        // as well.
        ++changes;
        return inner.SetMode(channelIndex, mode);
    }
    bool MovePowerControl(int channelIndex, int percent) override {
        ++changes;
        return inner.MovePowerControl(channelIndex, percent);
    }

    // These four are not const, yet they leave the counter alone.
    TReadings TakeReadings() override { return inner.TakeReadings(); }
    TFaceSnapshot TakeSnapshot() override { return inner.TakeSnapshot(); }
    TChannelSetup RestoreChannelSetup() override { return inner.RestoreChannelSetup(); }
    TChannelSetup CompleteRefresh() override { return inner.CompleteRefresh(); }

    bool SaveChannelSettings(int channelIndex, const TChannelSettings& settings) override {
        ++changes;
        return inner.SaveChannelSettings(channelIndex, settings);
    }
    bool SaveSensors(const TSensorSettings& settings, const TSettingsFailure& failed) override {
        ++changes;
        return inner.SaveSensors(settings, failed);
    }
    bool SaveFanSetup(const TFanSetup& setup, const TSettingsFailure& failed) override {
        ++changes;
        return inner.SaveFanSetup(setup, failed);
    }
    bool SaveGeneralSettings(const TGeneralSettings& settings, const TSettingsFailure& failed) override {
        ++changes;
        return inner.SaveGeneralSettings(settings, failed);
    }
    void ResetHardware() override {
        ++changes;
        inner.ResetHardware();
    }

    void ChooseEffectKinds(const std::array<int, ChannelCount>& kinds) override {
        // One call carries the values of all channels and counts as one change, not one per
        // channel.
        ++changes;
        inner.ChooseEffectKinds(kinds);
    }
    bool SetEffectRandomness(int channelIndex, int randomness) override {
        ++changes;
        return inner.SetEffectRandomness(channelIndex, randomness);
    }
    bool SetEffectSetting(int32_t TEffectData::*setting,
                          const std::array<int, ChannelCount>& values) override {
        ++changes;
        return inner.SetEffectSetting(setting, values);
    }
    bool SaveEffects(const TSettingsFailure& failed) override {
        ++changes;
        return inner.SaveEffects(failed);
    }

    void RequestRawTemperatures() override { inner.RequestRawTemperatures(); }
    void RequestFanFeedback() override { inner.RequestFanFeedback(); }

    bool NotificationsOn() const override { return inner.NotificationsOn(); }
    void SaveNotificationsOn(bool on) override {
        ++changes;
        inner.SaveNotificationsOn(on);
    }
    std::optional<bool> StartsOnLogin() const override { return inner.StartsOnLogin(); }
    void SetStartOnLogin(bool on) override {
        ++changes;
        inner.SetStartOnLogin(on);
    }
    std::string SettingsPath() const override { return inner.SettingsPath(); }

    // Hands out the wrapped face's own object, so whatever is done through this pointer, or
    // through Alarms(), bypasses the counter.
    TProfileOperations* Profiles() override { return inner.Profiles(); }
    TAlarmDesk* Alarms() override { return inner.Alarms(); }
    const THistoryRing* HistoryRing() const override { return inner.HistoryRing(); }
    const IHistoryClock* HistoryClock() const override { return inner.HistoryClock(); }

private:
    // Held by reference, so the wrapped face must outlive this one.
    IControllerFace& inner;
    bool overTheBus;
    TFaceReach reach = TFaceReach::Present;
    std::string readOnlyReason;
    // Never set back to zero: SetMode followed by SaveEffects gives 2, so a test of a later step
    // compares with the count taken before it.
    int changes = 0;
};

} // namespace kovarin::uitest
