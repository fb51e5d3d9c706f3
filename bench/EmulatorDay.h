// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/DeviceState.h"
#include "history/HistoryClock.h"
#include "history/HistoryRing.h"

#include <cstdint>
#include <functional>

namespace kovarin {
class THistory;
}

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

// A clock that moves only when told: one second per recorded sample.
class TDayClock final : public IHistoryClock {
public:
    int64_t MonotonicMs() const override { return monotonic; }
    int64_t WallMs() const override { return wall; }
    int64_t monotonic = 1'000'000;
    int64_t wall = 0;
};

// One second through the program's own path: the model gets the readings (or the lost link), the
// clock moves on and THistory::Record takes the sample.
void RecordSecond(bool lost, const THistoryReadings& readings, TDeviceState& state, TDayClock& clock,
                  THistory& history);
// Records the day, second by second.
void RecordDay(const TEmulatorDay& day, TDeviceState& state, TDayClock& clock, THistory& history);

} // namespace kovarin::bench
