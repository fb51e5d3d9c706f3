// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ProgramSettings.h"

#include "device/DeviceControl.h"
#include "device/PortNames.h"
#include "device/Profile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace kovarin {

namespace {

// Moves names, modes, effects, port paths and a few switches between the settings file and the
// program. Loading works from one snapshot of the file, brings the effect values into range and
// hands the result to the model in a single step. The functions that save from the model take a
// copy through TDeviceReader, then apply one batch with their own keys, so saving one group does
// not rewrite another from the model. A single table of effect keys ties loading, checking and
// saving together by position.
std::string Numbered(std::string_view prefix, int n) {
    return std::string(prefix) + std::to_string(n);
}

// The number is the channel's index as it stands, so the first channel has "Effects on channel 0"
// here, while profile files call it "Channel 1".
std::string EffectSection(int n) {
    return Numbered("Effects on channel ", n);
}
std::string FanKey(int n) {
    return Numbered("Fan description ", n);
}
std::string ModeKey(int n) {
    return Numbered("Mode for channel ", n);
}
std::string SensorKey(int n) {
    return Numbered("Sensor description ", n);
}

// The effect keys in the order in which they are read and written, with the ranges of the Effects
// dialog's controls. A value outside its range reads as the dialog shows it: a randomness or a
// tick count at the nearer end of its range; an effect type, which has no nearer end, as the
// key's default.
enum class TOutside { Default, NearerEnd };
// `defaultValue` serves twice: for a key that the file lacks, and for a value outside the range
// when `outside` is Default.
struct TEffectKey {
    const char* name;
    int defaultValue;
    TProfileRange range;
    TOutside outside;
};
// The order is a contract: EffectValues lists its values in it, LoadSettings unpacks v[0] to v[7]
// by it, and EffectKindFromFile takes row 0 for the effect type. Moving or adding a row means
// changing these places too.
constexpr std::array<TEffectKey, 8> EffectKeys{{
    {"effect type", ekFlicker, EffectKindRange, TOutside::Default},
    {"randomness", 20, RandomnessRange, TOutside::NearerEnd},
    {"ticksHigh", 5, EffectTicksRange, TOutside::NearerEnd},
    {"ticksLow", 5, EffectTicksRange, TOutside::NearerEnd},
    {"increment", 5, EffectTicksRange, TOutside::NearerEnd},
    {"decrement", 5, EffectTicksRange, TOutside::NearerEnd},
    {"ticksPerIncrement", 5, EffectTicksRange, TOutside::NearerEnd},
    {"ticksPerDecrement", 5, EffectTicksRange, TOutside::NearerEnd},
}};

// A value within the range, both ends included, comes back unchanged. Beyond it, an effect type
// becomes ekFlicker, while a tick count above the range becomes range.high and one below it
// range.low.
int EffectValueFromFile(const TEffectKey& key, int value) {
    if (value >= key.range.low && value <= key.range.high) {
        return value;
    }
    return key.outside == TOutside::Default ? key.defaultValue
                                            : std::clamp(value, key.range.low, key.range.high);
}

// The eight values of one channel's effect section, in the order of EffectKeys.
std::array<int, 8> EffectValues(int16_t kind, const TEffectData& effect) {
    // values[k] must belong to EffectKeys[k], because the range check and SaveEffects pair the two
    // by index alone.
    return {kind,
            effect.randomness,
            effect.ticksHigh,
            effect.ticksLow,
            effect.increment,
            effect.decrement,
            effect.ticksPerIncrement,
            effect.ticksPerDecrement};
}

} // namespace

int16_t EffectKindFromFile(int value) {
    // Compared whole, so that a value beyond 16 bits can never wrap into one of the three kinds
    // (65537 would otherwise become 1, Blink).
    return static_cast<int16_t>(EffectValueFromFile(EffectKeys[0], value));
}

// Names the first value out of range, channel by channel, or returns an empty string when there is
// none. Unlike loading, it corrects nothing; the path serves only to word the message, and no file
// is read.
std::string EffectKeysFault(const TEffectSettings& effectSettings, const std::string& settingsPath) {
    for (int n = 0; n < ChannelCount; ++n) {
        const std::array<int, 8> values = EffectValues(effectSettings.kinds[n], effectSettings.effects[n]);
        for (std::size_t k = 0; k < EffectKeys.size(); ++k) {
            const TEffectKey& key = EffectKeys[k];
            if (values[k] < key.range.low || values[k] > key.range.high) {
                return settingsPath + ": [" + EffectSection(n) + "] " + key.name + " = " +
                       std::to_string(values[k]) + " is out of range (" + std::to_string(key.range.low) +
                       " to " + std::to_string(key.range.high) + ")";
            }
        }
    }
    return {};
}

void LoadSettings(TDeviceState& state, const TIniFile& settingsFile) {
    // Everything is read first, from one reading of the file and without the model's lock; the
    // lock is taken once to store.
    const TIniText file = settingsFile.Snapshot();
    std::array<std::array<int, 8>, ChannelCount> effects{};
    for (int n = 0; n < ChannelCount; ++n) {
        for (std::size_t k = 0; k < EffectKeys.size(); ++k) {
            // A missing key reads as its default here; the next pass judges defaults and file
            // values alike.
            effects[n][k] =
                file.ReadInteger(EffectSection(n), EffectKeys[k].name, EffectKeys[k].defaultValue);
        }
    }
    TFileSettings stored;
    for (int n = 0; n < ChannelCount; ++n) {
        std::array<int, 8>& v = effects[n];
        for (std::size_t k = 0; k < EffectKeys.size(); ++k) {
            // Has to come before the cast to int16_t below, which would otherwise cut a large
            // number down to one that looks valid.
            v[k] = EffectValueFromFile(EffectKeys[k], v[k]);
        }
        stored.effectSettings.kinds[n] = static_cast<int16_t>(v[0]);
        TEffectData& effect = stored.effectSettings.effects[n];
        effect.randomness = v[1];
        effect.ticksHigh = v[2];
        effect.ticksLow = v[3];
        effect.increment = v[4];
        effect.decrement = v[5];
        effect.ticksPerIncrement = v[6];
        effect.ticksPerDecrement = v[7];
    }
    for (int n = 0; n < ChannelCount; ++n) {
        // The key counts from 0 but the default name from 1: without "Fan description 0" the first
        // channel is called "Channel 1".
        stored.channelNames[n].Set(file.ReadString("Channels", FanKey(n), Numbered("Channel ", n + 1)));
    }
    for (int n = 0; n < SensorCount; ++n) {
        stored.sensorNames[n].Set(file.ReadString("Sensors", SensorKey(n), Numbered("Sensor ", n + 1)));
    }
    for (int n = 0; n < ChannelCount; ++n) {
        stored.savedModes[n] = file.ReadInteger("Channels", ModeKey(n), cmManual);
    }
    stored.loadHidden = file.ReadBool("General", "Load hidden", false);
    // The only step that touches the model, so an exception during the reading above leaves it as
    // it was.
    StoreFileSettings(state, stored);
}

// Writes the modes the model holds at this moment, under the keys from which LoadSettings fills
// savedModes.
void SaveChannelModes(const TDeviceState& state, TIniFile& file) {
    const std::array<int16_t, ChannelCount> modes = TDeviceReader(state).Overview().readings.modes;
    TIniBatch batch;
    for (int n = 0; n < ChannelCount; ++n)
        batch.SetInteger("Channels", ModeKey(n), modes[n]);
    // The keys are gathered first, so the file gets one change for all channels and not one per
    // channel.
    file.Apply(batch);
}

// Uses the same zero-based keys as LoadSettings; a different numbering here would shift every name
// at the next start.
void SaveSensorDescriptions(const TDeviceState& state, TIniFile& file) {
    const std::array<std::string, SensorCount> names = TDeviceReader(state).Sensors().settings.names;
    TIniBatch batch;
    for (int n = 0; n < SensorCount; ++n)
        batch.SetString("Sensors", SensorKey(n), names[n]);
    file.Apply(batch);
}

void SaveFanDescriptions(const TDeviceState& state, TIniFile& file) {
    const std::array<std::string, ChannelCount> names = TDeviceReader(state).Fans().setup.names;
    TIniBatch batch;
    for (int n = 0; n < ChannelCount; ++n)
        batch.SetString("Channels", FanKey(n), names[n]);
    file.Apply(batch);
}

// Writes every effect key of every channel, including values that still equal their defaults.
// Values go out as the model holds them, without a range check; EffectKeysFault is the function
// that looks for such a fault.
void SaveEffects(const TDeviceState& state, TIniFile& file) {
    const TEffectSettings effectSettings = TDeviceReader(state).EffectSettings();
    TIniBatch batch;
    for (int n = 0; n < ChannelCount; ++n) {
        const std::array<int, 8> values = EffectValues(effectSettings.kinds[n], effectSettings.effects[n]);
        for (std::size_t k = 0; k < EffectKeys.size(); ++k) {
            batch.SetInteger(EffectSection(n), EffectKeys[k].name, values[k]);
        }
    }
    file.Apply(batch);
}

void SaveLoadHidden(bool loadHidden, TIniFile& file) {
    file.WriteBool("General", "Load hidden", loadHidden);
}

// Without the key the answer is true, so notifications stay on until a file says otherwise.
bool ReadDesktopNotifications(const TIniFile& file) {
    return file.ReadBool("Desktop", "Notifications", true);
}

void SaveDesktopNotifications(bool on, TIniFile& file) {
    file.WriteBool("Desktop", "Notifications", on);
}

// Port numbers are used as given: 3 reads the key "COM3". An absent key gives an empty path.
std::string ReadPortPath(const TIniFile& file, int portNumber) {
    return file.ReadString("Ports", Numbered("COM", portNumber), "");
}

// The result has PortCount entries, with paths[0] for COM1. A port without a key keeps its place
// as an empty string, so index + 1 is still the port number.
std::vector<std::string> ReadPortPaths(const TIniFile& file) {
    const TIniText text = file.Snapshot(); // one read for all sixteen keys
    std::vector<std::string> paths;
    for (int n = 1; n <= PortCount; ++n) {
        paths.push_back(text.ReadString("Ports", Numbered("COM", n), ""));
    }
    return paths;
}

} // namespace kovarin
