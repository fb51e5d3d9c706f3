// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/DeviceControl.h"
#include "device/DeviceState.h"
#include "settings/IniFile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kovarin {

// Reads every key into the model, taking the model's lock only to store. A refused file (see
// TIniFile) gives the defaults everywhere. The effect keys are read as the Effects dialog shows
// them: a randomness outside 0..50 or a tick count outside 1..100 at the nearer end of its range.
void LoadSettings(TDeviceState& state, const TIniFile& file);

// The "effect type" key as the model keeps it: 0 Flicker, 1 Blink or 2 Up/Down; any other value,
// which no item of the Effects dialog shows, as the key's default, Flicker.
int16_t EffectKindFromFile(int value);

// The first effect value that the settings file's effect keys could not hold, named as that key of
// the file at `settingsPath`: "<path>: [Effects on channel 0] effect type = 3 is out of range (0 to
// 2)". Empty when every value fits.
std::string EffectKeysFault(const TEffectSettings& effectSettings, const std::string& settingsPath);

// Writers. Each takes what it needs from the model under its lock, then writes all its keys
// without it, as one replacement of the file: a save is all or nothing. A refused write throws
// TSettingsWriteError and leaves the file as it was.
void SaveChannelModes(const TDeviceState& state, TIniFile& file);
void SaveSensorDescriptions(const TDeviceState& state, TIniFile& file);
void SaveFanDescriptions(const TDeviceState& state, TIniFile& file);
void SaveEffects(const TDeviceState& state, TIniFile& file);
void SaveLoadHidden(bool loadHidden, TIniFile& file);

// Section "Desktop", key "Notifications": whether alarms go to the desktop's notifications (1, the
// default) or not (0).
bool ReadDesktopNotifications(const TIniFile& file);
void SaveDesktopNotifications(bool on, TIniFile& file);

// Section "Ports", key "COM" + n (n = 1..16): an explicit device path for port n, or "" when absent.
std::string ReadPortPath(const TIniFile& file, int portNumber);
// The explicit paths of ports 1..16 in order, "" where none is given: the list that
// AssignPortPaths fills up with the serial devices present.
std::vector<std::string> ReadPortPaths(const TIniFile& file);

} // namespace kovarin
