// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace kovarin {

// What decides where the settings file lives: the running executable and the user's environment.
struct TSettingsEnvironment {
    std::string executablePath; // absolute
    std::string xdgConfigHome;  // $XDG_CONFIG_HOME; empty when unset
    std::string home;           // $HOME, or the user's home directory from the password database
};

// The process's own environment, for the executable at `executablePath`.
TSettingsEnvironment CurrentSettingsEnvironment(std::string executablePath);

struct TSettingsLocation {
    std::string path;
    bool besideExecutable = false;
    // Under the user's configuration directory: the directories are created by the first write.
    bool createDirectories = false;
};

// The settings file of an executable: its path with the extension replaced by ".INI", or with
// ".INI" appended when it has none.
std::string SettingsPathForExecutable(std::string_view executablePath);

// The user's configuration directory: $XDG_CONFIG_HOME when it is set to an absolute path (a
// relative one is invalid and ignored), otherwise $HOME/.config.
std::string ConfigHome(const TSettingsEnvironment& environment);

// Where the settings file lives.
// - Beside the executable (SettingsPathForExecutable) when something already exists under that name,
//   whatever it is (a refused file is reported rather than silently passed over), or when the
//   executable's directory is writable by us. A directory under /usr never counts as writable: the
//   system's programs live there, and it belongs to the package manager even for root.
// - Otherwise ConfigHome()/kovarin-controller/kovarin-controller.INI, whose directories the first
//   write creates.
TSettingsLocation LocateSettingsFile(const TSettingsEnvironment& environment);

} // namespace kovarin
