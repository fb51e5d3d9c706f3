#pragma once

#include "device/DeviceState.h"
#include "settings/IniFile.h"

#include <string>
#include <string_view>
#include <vector>

namespace kovarin {

// The settings file of an executable: its path with the extension replaced by ".INI", or with
// ".INI" appended when it has none.
std::string SettingsPathForExecutable(std::string_view executablePath);

// Reads every key into the model, taking the model's lock only to store.
void LoadSettings(TDeviceState& state, const TIniFile& file);

// Writers. Each takes what it needs from the model under its lock, then writes without it.
// A refused write throws TSettingsWriteError and the later writes of that call do not happen.
void SaveChannelModes(const TDeviceState& state, TIniFile& file);
void SaveSensorDescriptions(const TDeviceState& state, TIniFile& file);
void SaveFanDescriptions(const TDeviceState& state, TIniFile& file);
void SaveEffects(const TDeviceState& state, TIniFile& file);
void SaveLoadHidden(bool loadHidden, TIniFile& file);

// Section "Ports", key "COM" + n (n = 1..16): an explicit device path for port n, or "" when absent.
std::string ReadPortPath(const TIniFile& file, int portNumber);
// The explicit paths of ports 1..16 in order, "" where none is given: the list that
// AssignPortPaths fills up with the serial devices present.
std::vector<std::string> ReadPortPaths(const TIniFile& file);

} // namespace kovarin
