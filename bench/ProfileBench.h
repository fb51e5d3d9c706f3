// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

namespace kovarin::bench {

// A profile that changes everything, applied to the worker on the emulator at 9600 baud: the time
// from the call to the last of its commands being taken for the wire, against the wire time of its
// commands. Prints its figures; returns whether they meet their target.
bool RunProfileBench(const std::string& simProgram, const std::filesystem::path& workDir);

} // namespace kovarin::bench
