// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

namespace kovarin::bench {

// The real program, offscreen and without a session bus, following an emulator that flaps: its
// resident memory once the first refresh has been shown, then after every tenth of the `returns`
// returns of the device that the program followed. Memory that grows with each loss and return
// shows as a steady climb.
// Prints its figures; returns whether the growth stays within its target.
bool RunFlappingMemoryBench(const std::string& simProgram, const std::string& controllerProgram,
                            const std::filesystem::path& workDir, int returns);

} // namespace kovarin::bench
