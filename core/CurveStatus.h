// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

namespace kovarin {

// What a channel's software curve is doing. Apart from the driver, so that a face can pass it on
// without the driver's reader and its thread.
enum class TCurveRunState { Off, Active, Failsafe };
// "off", "active", "failsafe": machine words, never translated.
const char* CurveRunStateWord(TCurveRunState state);

struct TCurveStatus {
    TCurveRunState state = TCurveRunState::Off;
    std::optional<double> mixed; // the mixed input temperature, while the curve runs and has one
};

} // namespace kovarin
