// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

namespace kovarin::bench {

// The worker following an emulator that goes away and comes back behind the same path: the time
// from its return to the reattach's full refresh being read, over several returns. Prints its
// figures; returns whether they meet their targets.
bool RunReattachBench(const std::string& simProgram, const std::filesystem::path& workDir);

// The worker following an emulator that flaps (gone a second after every return) for 60 s: the
// process's descriptor count and CPU share over the run. Prints its figures; returns whether they
// meet their targets.
bool RunFlappingBench(const std::string& simProgram, const std::filesystem::path& workDir);

} // namespace kovarin::bench
