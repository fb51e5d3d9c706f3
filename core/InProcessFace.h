// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/AlarmDesk.h"
#include "core/ControllerFace.h"
#include "core/InProcessProfiles.h"
#include "device/DeviceState.h"
#include "settings/Autostart.h"
#include "settings/IniFile.h"

#include <optional>

namespace kovarin {

class TController;
class TCurveDriver;

// What the in-process face works on: the controller's one model, its operations and its settings
// file, and what the program has of profiles, alarms and history (none in a window on its own).
struct TInProcessParts {
    TDeviceState& state;
    TDeviceControl& control;
    TIniFile& settings;
    TProfileOperations* profiles = nullptr;
    TAlarmDesk* alarms = nullptr;
    const THistoryRing* historyRing = nullptr;
    const IHistoryClock* historyClock = nullptr;
    // The software curves; none: no channel has one, and a curve's save is refused.
    TCurveDriver* curves = nullptr;
};

// The face of a controller in the window's own process: each member calls the controller's
// operation or reader of the same name, and the controller's signals come out of Signals(). The
// settings saves write the settings file here, on the controller's thread, which is the windows'.
class TInProcessFace final : public IControllerFace {
public:
    // The program's face: the controller's parts, and its signals passed on.
    explicit TInProcessFace(TController& controller);
    // A face over parts that nobody beats for: its signals stay silent unless the owner raises them.
    explicit TInProcessFace(TInProcessParts parts);

    // A face over parts gets the profiles once they exist (they are built over the same parts).
    void UseProfiles(TProfileOperations& operations);
    // The autostart entry that "Start on login" manages, once the program knows where it lies.
    void UseAutostart(TAutostart& entry) { autostart = &entry; }

    TInProcessFace(const TInProcessFace&) = delete;
    TInProcessFace& operator=(const TInProcessFace&) = delete;

    TControllerFaceSignals& Signals() override { return carrier; }

    TSensorView Sensors() const override { return parts.control.Sensors(); }
    TFanView Fans() const override { return parts.control.Fans(); }
    TGeneralSettings GeneralSettings() const override { return parts.control.GeneralSettings(); }
    TEffectSettings EffectSettings() const override { return parts.control.EffectSettings(); }
    TDeviceOverview Overview() const override { return parts.control.Overview(); }
    std::optional<TChannelSettings> ChannelSettings(int channelIndex) const override;
    TAlarmInputs AlarmInputs() const override { return ReadAlarmInputs(parts.state); }
    TChangeRefusal ChangeRefusal() const override { return parts.control.ChangeRefusal(); }
    bool RefreshDone() const override { return parts.control.RefreshDone(); }

    bool SetMode(int channelIndex, TChannelMode mode) override;
    bool MovePowerControl(int channelIndex, int percent) override;

    TReadings TakeReadings() override { return parts.control.TakeReadings(); }
    TFaceSnapshot TakeSnapshot() override;
    TChannelSetup RestoreChannelSetup() override { return parts.control.RestoreChannelSetup(); }
    TChannelSetup CompleteRefresh() override { return parts.control.CompleteRefresh(); }

    bool SaveChannelSettings(int channelIndex, const TChannelSettings& settings) override;
    bool SaveSensors(const TSensorSettings& settings, const TSettingsFailure& failed) override;
    bool SaveFanSetup(const TFanSetup& setup, const TSettingsFailure& failed) override;
    bool SaveGeneralSettings(const TGeneralSettings& settings, const TSettingsFailure& failed) override;
    void ResetHardware() override { parts.control.ResetHardware(); }

    std::optional<TSoftwareCurve> SoftwareCurve(int channelIndex) const override;
    TCurveSaveResult SaveSoftwareCurve(int channelIndex, const TSoftwareCurve& curve) override;
    TCurveStatus CurveStatus(int channelIndex) const override;

    void ChooseEffectKinds(const std::array<int, ChannelCount>& kinds) override;
    bool SetEffectRandomness(int channelIndex, int randomness) override;
    bool SetEffectSetting(int32_t TEffectData::*setting,
                          const std::array<int, ChannelCount>& values) override;
    bool SaveEffects(const TSettingsFailure& failed) override;

    void RequestRawTemperatures() override { parts.control.RequestRawTemperatures(); }
    void RequestFanFeedback() override { parts.control.RequestFanFeedback(); }

    bool NotificationsOn() const override;
    void SaveNotificationsOn(bool on) override;
    std::optional<bool> StartsOnLogin() const override;
    void SetStartOnLogin(bool on) override;
    std::string SettingsPath() const override { return parts.settings.Path(); }

    IProfileFace* Profiles() override { return profiles ? &*profiles : nullptr; }
    IAlarmFace* Alarms() override { return parts.alarms; }
    const THistoryRing* HistoryRing() override { return parts.historyRing; }
    const IHistoryClock* HistoryClock() override { return parts.historyClock; }

    // What a window shows of one copy of the model.
    static TFaceSnapshot ReadSnapshot(const TDeviceSnapshot& snapshot);

private:
    // Runs one write of the settings file; a refusal goes to `failed`, and false comes back.
    static bool Keep(const std::function<void()>& write, const TSettingsFailure& failed);

    TInProcessParts parts;
    std::optional<TInProcessProfiles> profiles; // over parts.profiles, when there are any
    TAutostart* autostart = nullptr;
    TControllerFaceSignals carrier;
};

} // namespace kovarin
