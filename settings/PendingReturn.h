// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/Profile.h"

#include <chrono>
#include <optional>
#include <string>

namespace kovarin {

// A timed profile's return, kept in a file beside the profiles while the profile runs, so that a
// program that ends without its shutdown (a crash, kill -9, a power cut) still returns at its next
// start.
struct TPendingReturn {
    std::string name;                          // the timed profile that runs
    std::chrono::system_clock::time_point due; // when the setup from before comes back
    TProfile before;
};

// <profiles folder>/.pending-return.ini. No profile name starts with a dot, so it is never listed
// as a profile.
std::string PendingReturnPath(const std::string& profilesFolder);

// The setup from before in a profile file's format, and a [Return] section with the timed profile's
// name and the moment of the return in whole seconds since 1970 (UTC), which a restart can compare
// with the clock.
std::string PendingReturnText(const TPendingReturn& pending);
// In one atomic replacement, as the settings file. Throws TSettingsWriteError.
void SavePendingReturn(const std::string& path, const TPendingReturn& pending);

struct TPendingReturnLoad {
    std::optional<TPendingReturn> pending;
    std::string problem; // why a file that is there cannot be used; empty otherwise
};
// No file: no return and no problem.
TPendingReturnLoad LoadPendingReturn(const std::string& path);
// True when the file is gone afterwards (also when there was none).
bool RemovePendingReturn(const std::string& path);

} // namespace kovarin
