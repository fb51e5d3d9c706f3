#pragma once

#include "history/HistoryRing.h"

#include <cstdint>
#include <functional>

namespace kovarin::bench {

// A day of readings from the emulator's device model, one a second, without waiting a day: the
// emulator's random temperature drift (one step every DriftEverySeconds), on top of a daily course
// by local time (cooler at night, a backup that heats the processor at 02:00, an evening of games
// on the graphics card), with the channels' levels from the emulator's response curves. `lost`
// marks the seconds in which the device is taken to be lost, when `withOutage` is set: 25 minutes
// in the afternoon.
struct TEmulatorDay {
    static constexpr int DriftEverySeconds = 20;

    int64_t seconds = 86'400;
    int64_t startWallMs = 0; // local time of the first second, for the daily course
    uint32_t seed = 2024;
    bool withOutage = false;

    void
    Run(const std::function<void(int64_t second, bool lost, const THistoryReadings& readings)>& sample) const;
};

} // namespace kovarin::bench
