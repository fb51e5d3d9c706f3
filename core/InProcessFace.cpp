// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/InProcessFace.h"

#include "core/Controller.h"
#include "settings/ProgramSettings.h"

namespace kovarin {

// Builds on the parts constructor, then relays the controller's signals through `carrier`. The
// connections are made only here, so a face built from parts alone gets none of them.
TInProcessFace::TInProcessFace(TController& controller)
    : TInProcessFace(TInProcessParts{controller.State(), controller.Control(), controller.Settings(),
                                     &controller.Profiles(), &controller.Alarms(), &controller.HistoryRing(),
                                     &controller.HistoryClock()}) {
    QObject::connect(&controller, &TController::started, &carrier, &TControllerFaceSignals::started);
    QObject::connect(&controller, &TController::refreshCompleted, &carrier,
                     &TControllerFaceSignals::refreshCompleted);
    QObject::connect(&controller, &TController::linkChanged, &carrier, &TControllerFaceSignals::linkChanged);
    // The heartbeat cannot be passed on signal to signal like the others: the controller sends a
    // TDeviceSnapshot, a window expects a TFaceSnapshot. With `carrier` as the context object, the
    // connection ends when `carrier` is destroyed.
    QObject::connect(&controller, &TController::heartbeat, &carrier,
                     [this](const TDeviceSnapshot& snapshot, bool alarmsChanged) {
                         emit carrier.heartbeat(ReadSnapshot(snapshot), alarmsChanged);
                     });
    QObject::connect(&controller, &TController::showRequested, &carrier,
                     &TControllerFaceSignals::showRequested);
    QObject::connect(&controller, &TController::profilesChanged, &carrier,
                     &TControllerFaceSignals::profilesChanged);
}

TInProcessFace::TInProcessFace(TInProcessParts parts) : parts(parts) {}

std::optional<TChannelSettings> TInProcessFace::ChannelSettings(int channelIndex) const {
    return parts.control.ChannelSettings(channelIndex);
}

bool TInProcessFace::SetMode(int channelIndex, TChannelMode mode) {
    return parts.control.SetMode(channelIndex, mode);
}

bool TInProcessFace::MovePowerControl(int channelIndex, int percent) {
    return parts.control.MovePowerControl(channelIndex, percent);
}

TFaceSnapshot TInProcessFace::TakeSnapshot() {
    return ReadSnapshot(parts.control.TakeSnapshot());
}

// The one conversion behind both the relayed heartbeat and TakeSnapshot. It dereferences the
// snapshot unchecked, so the caller must pass one that holds a model.
TFaceSnapshot TInProcessFace::ReadSnapshot(const TDeviceSnapshot& snapshot) {
    return ReadFaceSnapshot(*snapshot);
}

bool TInProcessFace::SaveChannelSettings(int channelIndex, const TChannelSettings& settings) {
    return parts.control.SaveChannelSettings(channelIndex, settings);
}

// Turns a throwing settings write into the yes or no that the device control's save steps work
// with. On a TSettingsWriteError it calls `failed`, which may be empty, and then returns false; an
// exception of another type passes through to the caller.
bool TInProcessFace::Keep(const std::function<void()>& write, const TSettingsFailure& failed) {
    try {
        write();
        return true;
    } catch (const TSettingsWriteError& error) {
        if (failed) {
            failed(error);
        }
        return false;
    }
}

bool TInProcessFace::SaveSensors(const TSensorSettings& settings, const TSettingsFailure& failed) {
    // The callback holds `failed` by reference, so it must run before this call returns and must
    // not be stored.
    return parts.control.SaveSensors(settings, [this, &failed] {
        return Keep([this] { SaveSensorDescriptions(parts.state, parts.settings); }, failed);
    });
}

bool TInProcessFace::SaveFanSetup(const TFanSetup& setup, const TSettingsFailure& failed) {
    return parts.control.SaveFanSetup(setup, [this, &failed] {
        return Keep([this] { SaveFanDescriptions(parts.state, parts.settings); }, failed);
    });
}

bool TInProcessFace::SaveGeneralSettings(const TGeneralSettings& settings, const TSettingsFailure& failed) {
    // `loadHidden` is copied into the callback and written from there, whereas the sensor and fan
    // saves hand their writers the shared state.
    return parts.control.SaveGeneralSettings(settings, [this, &failed, hidden = settings.loadHidden] {
        return Keep([this, hidden] { SaveLoadHidden(hidden, parts.settings); }, failed);
    });
}

void TInProcessFace::ChooseEffectKinds(const std::array<int, ChannelCount>& kinds) {
    parts.control.ChooseEffectKinds(kinds);
}

bool TInProcessFace::SetEffectRandomness(int channelIndex, int randomness) {
    return parts.control.SetEffectRandomness(channelIndex, randomness);
}

bool TInProcessFace::SetEffectSetting(int32_t TEffectData::*setting,
                                      const std::array<int, ChannelCount>& values) {
    return parts.control.SetEffectSetting(setting, values);
}

bool TInProcessFace::SaveEffects(const TSettingsFailure& failed) {
    // No device operation takes part here, so the result tells only whether the file was written.
    // The `kovarin::` is needed because the member of the same name hides the free function.
    return Keep([this] { kovarin::SaveEffects(parts.state, parts.settings); }, failed);
}

bool TInProcessFace::NotificationsOn() const {
    return ReadDesktopNotifications(parts.settings);
}

void TInProcessFace::SaveNotificationsOn(bool on) {
    // Not wrapped in Keep: a failed write reaches the caller as an exception, since there is no
    // `failed` to hand it to.
    SaveDesktopNotifications(on, parts.settings);
}

std::optional<bool> TInProcessFace::StartsOnLogin() const {
    // No entry managed is a third answer, distinct from an entry that is switched off (false).
    if (autostart == nullptr) {
        return std::nullopt;
    }
    return autostart->Enabled();
}

void TInProcessFace::SetStartOnLogin(bool on) {
    // Without a managed entry the call returns quietly and changes nothing; StartsOnLogin tells
    // the two cases apart.
    if (autostart == nullptr) {
        return;
    }
    if (on) {
        autostart->Enable();
    } else {
        autostart->Disable();
    }
}

} // namespace kovarin
