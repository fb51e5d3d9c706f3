// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sim/SimDevice.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kovarin::sim {

struct TSimOptions {
    std::string linkPath; // "" = no link
    std::string logPath;  // "" = no log
    bool pacing = true;
    TSimFaults faults;
    int lateMs = 0;
    std::optional<double> vanishAfterSeconds;    // after each appearance
    std::optional<double> returnAfterSeconds;    // after each vanishing; unset: exit instead
    std::optional<double> hangupAfterSeconds;    // once, counted from the start
    std::optional<double> strayByteAfterSeconds; // once, counted from the start
    int strayByte = 165;                         // the byte it puts on the line
    std::optional<uint32_t> seed;
    std::optional<TSimHeat> heat;
    std::optional<int> stallChannel; // 0..3: stalled from the start
    bool showHelp = false;
};

struct TParsedOptions {
    std::optional<TSimOptions> options; // empty when the command line is wrong
    std::string error;                  // then: what is wrong, for the user
};

// Parses the arguments after the program name.
TParsedOptions ParseSimOptions(const std::vector<std::string>& args);

extern const char* const SimUsageText;

} // namespace kovarin::sim
