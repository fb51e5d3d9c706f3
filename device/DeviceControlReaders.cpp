// SPDX-License-Identifier: GPL-3.0-or-later
// The model's readers, the effects dialog's live edits and the settings file's store: each copies
// a plain picture in or out of the model under its lock, in one go.
#include "device/DeviceControl.h"

#include <algorithm>

namespace kovarin {

namespace {

// The settings of an effect, which the effects dialog edits and the settings file keeps; the
// others are the effect's running state.
constexpr std::array<int32_t TEffectData::*, 7> EffectSettingFields{
    &TEffectData::randomness,        &TEffectData::ticksHigh, &TEffectData::ticksLow,
    &TEffectData::increment,         &TEffectData::decrement, &TEffectData::ticksPerIncrement,
    &TEffectData::ticksPerDecrement,
};
// The six of them that the effects dialog sets for all channels at once.
constexpr std::array<int32_t TEffectData::*, 6> TickSettingFields{
    &TEffectData::ticksHigh, &TEffectData::ticksLow,          &TEffectData::increment,
    &TEffectData::decrement, &TEffectData::ticksPerIncrement, &TEffectData::ticksPerDecrement,
};

// A new effect never plays on with an old running state.
void StartAfresh(TEffectData& effect) {
    effect.tickCounter = 0;
    effect.isOn = false;
    effect.effectPower = 0;
}

} // namespace

// ---- Readers ------------------------------------------------------------------------------------

TSensorView TDeviceReader::Sensors() const {
    TSensorView view;
    const TDeviceState::TReadLocked locked(*model);
    for (int s = 0; s < SensorCount; ++s) {
        const TSensorData& sensor = locked->sensors[s];
        view.settings.names[s] = sensor.name.Str();
        view.settings.scaleFactors[s] = static_cast<int>(sensor.scaleFactor); // cut toward zero
        view.rawTemps[s] = sensor.rawTemp;
    }
    return view;
}

TFanView TDeviceReader::Fans() const {
    TFanView view;
    const TDeviceState::TReadLocked locked(*model);
    for (int c = 0; c < ChannelCount; ++c) {
        const TChannelData& channel = locked->channels[c];
        view.setup.names[c] = channel.name.Str();
        view.setup.monitorRpm[c] = !channel.isNotMonitoringRPM;
        view.feedbackLevels[c] = channel.blockageLevel;
        view.rpm[c] = channel.rpm;
    }
    view.setup.stepLimit = locked->stepLimit;
    view.setup.stepUp = locked->stepUp;
    view.setup.stepDown = locked->stepDown;
    return view;
}

TGeneralSettings TDeviceReader::GeneralSettings() const {
    TGeneralSettings settings;
    const TDeviceState::TReadLocked locked(*model);
    settings.visualAlarm = locked->visualAlarm;
    settings.audibleAlarm = locked->audibleAlarm;
    settings.pwmFrequency = locked->pwmFrequency;
    settings.loadHidden = locked->loadHidden;
    return settings;
}

TEffectSettings TDeviceReader::EffectSettings() const {
    TEffectSettings effectSettings;
    const TDeviceState::TReadLocked locked(*model);
    for (int c = 0; c < ChannelCount; ++c) {
        effectSettings.kinds[c] = locked->channels[c].effectKind;
    }
    effectSettings.effects = locked->effects;
    return effectSettings;
}

TDeviceOverview TDeviceReader::Overview() const {
    TDeviceOverview overview;
    const TDeviceState::TReadLocked locked(*model);
    for (int s = 0; s < SensorCount; ++s) {
        overview.readings.sensorTemps[s] = locked->sensors[s].scaledTemp;
        overview.sensorNames[s] = locked->sensors[s].name;
    }
    for (int c = 0; c < ChannelCount; ++c) {
        const TChannelData& channel = locked->channels[c];
        overview.readings.channelTemps[c] = channel.relevantTemp;
        overview.readings.modes[c] = channel.mode;
        overview.readings.shownPower[c] = channel.shownPower;
        overview.channelNames[c] = channel.name;
        overview.outputLevels[c] = channel.outputLevel;
        overview.sensorIndex[c] = channel.sensorIndex;
        overview.rotating[c] = channel.isRotating;
        overview.rpm[c] = channel.rpm;
        overview.monitorRpm[c] = !channel.isNotMonitoringRPM;
        overview.hasCurve[c] = channel.hasCurve;
    }
    overview.linkState = locked->linkState;
    overview.portPath = locked->portPath;
    overview.refreshDone = locked->refreshStage == TRefreshStage::Done;
    overview.refreshStage = locked->refreshStage;
    overview.resetting = locked->resetting;
    return overview;
}

bool TDeviceReader::ModesRead() const {
    return model->WithLock([](const TDeviceModel& m) { return m.modesRead; });
}

// ---- The settings file's part -------------------------------------------------------------------

void StoreFileSettings(TDeviceState& state, const TFileSettings& settings) {
    const TDeviceState::TLocked locked(state);
    for (int c = 0; c < ChannelCount; ++c) {
        TChannelData& channel = locked->channels[c];
        channel.effectKind = settings.effectSettings.kinds[c];
        channel.name = settings.channelNames[c];
        for (const auto setting : EffectSettingFields) {
            locked->effects[c].*setting = settings.effectSettings.effects[c].*setting;
        }
    }
    for (int s = 0; s < SensorCount; ++s) {
        locked->sensors[s].name = settings.sensorNames[s];
    }
    locked->savedMode = settings.savedModes;
    locked->loadHidden = settings.loadHidden;
}

// ---- The effects dialog's live edits ------------------------------------------------------------

void TDeviceControl::ChooseEffectKinds(const std::array<int, ChannelCount>& kinds) {
    ++manualChanges; // a timed profile no longer returns over it
    // One step under the lock, so that the engine never plays a new kind with an old running state.
    const TDeviceState::TLocked locked(state);
    for (int c = 0; c < ChannelCount; ++c) {
        if (kinds[c] >= 0) {
            locked->channels[c].effectKind = static_cast<int16_t>(kinds[c]);
        }
        StartAfresh(locked->effects[c]);
    }
}

bool TDeviceControl::SetEffectRandomness(int channelIndex, int randomness) {
    if (channelIndex < 0 || channelIndex >= ChannelCount) {
        return false;
    }
    ++manualChanges;
    state.WithLock([&](TDeviceModel& m) { m.effects[channelIndex].randomness = randomness; });
    return true;
}

bool TDeviceControl::SetEffectSetting(int32_t TEffectData::*setting,
                                      const std::array<int, ChannelCount>& values) {
    if (std::find(TickSettingFields.begin(), TickSettingFields.end(), setting) == TickSettingFields.end()) {
        return false;
    }
    ++manualChanges;
    const TDeviceState::TLocked locked(state);
    for (int c = 0; c < ChannelCount; ++c) {
        locked->effects[c].*setting = values[c];
    }
    return true;
}

// ---- The port -----------------------------------------------------------------------------------

void TDeviceControl::SetPortPath(const std::string& path) {
    state.WithLock([&](TDeviceModel& m) { m.portPath = path; });
}

} // namespace kovarin
