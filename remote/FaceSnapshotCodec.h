// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/FaceSnapshot.h"

#include <QString>
#include <QVariantMap>

#include <array>
#include <cstdint>
#include <optional>

namespace kovarin {

// A window's snapshot of one beat as the service's Beat carries it: one flat map of named values
// ("overview.sensorTemps", "fans.rpm", "alarm.tempWarn", ...), each a number, a text or a list of
// them, so that a script can read it with any D-Bus tool. The enums go as their names.
QVariantMap EncodeFaceSnapshot(const TFaceSnapshot& snapshot);

// What a decoding gave: the whole value, or why there is none (the first key that was missing, of
// the wrong type or length, or out of range). Never half a value.
template <typename TValue> struct TDecoded {
    std::optional<TValue> value;
    QString problem;
};

// The snapshot back from a map that came over the bus: every key must be there with its type, its
// count and its range, or nothing is taken.
TDecoded<TFaceSnapshot> DecodeFaceSnapshot(const QVariantMap& map);

// The effects' six tick settings by the names the bus gives them (EffectSettings' keys and
// SetEffectSetting's first argument), for the service and its clients alike.
struct TEffectSettingName {
    const char* name;
    int32_t TEffectData::*field;
};
inline constexpr std::array<TEffectSettingName, 6> EffectSettingNames{{
    {"ticksHigh", &TEffectData::ticksHigh},
    {"ticksLow", &TEffectData::ticksLow},
    {"increment", &TEffectData::increment},
    {"decrement", &TEffectData::decrement},
    {"ticksPerIncrement", &TEffectData::ticksPerIncrement},
    {"ticksPerDecrement", &TEffectData::ticksPerDecrement},
}};

// What a client's beat carries beside the window's snapshot: each channel's software curve state
// ("off", "active", "failsafe") and mixed input in °C (0 for none, as CurveInputs has them), and
// the times of the history's newest sample and of the one before it on the service's clock (-1 for
// none), so that a client's mirror that ends with the one before takes the beat's sample without
// asking for it.
struct TBeatExtras {
    std::array<std::string, ChannelCount> curveStates{"off", "off", "off", "off"};
    std::array<float, ChannelCount> curveInputs{};
    int64_t historyNewestMs = -1;
    int64_t historyBeforeNewestMs = -1;
};
void EncodeBeatExtras(const TBeatExtras& extras, QVariantMap& map);
TDecoded<TBeatExtras> DecodeBeatExtras(const QVariantMap& map);

// The dialogs' readers' answers (ChannelSettings, SensorSettings, EffectSettings) back from their
// maps, with the same distrust.
TDecoded<TChannelSettings> DecodeChannelSettings(const QVariantMap& map);
TDecoded<TSensorView> DecodeSensorView(const QVariantMap& map);
TDecoded<TEffectSettings> DecodeEffectSettings(const QVariantMap& map);

} // namespace kovarin
