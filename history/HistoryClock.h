// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace kovarin {

// Where the history takes its times from. Sample times are monotonic; the wall clock is read only
// to label the time axis and the exported rows, so a clock that jumps (daylight saving, NTP, a
// user setting it) moves the labels but never the samples.
class IHistoryClock {
public:
    virtual ~IHistoryClock() = default;
    // Milliseconds on a clock that never goes back and keeps counting through a suspend.
    virtual int64_t MonotonicMs() const = 0;
    // Milliseconds since 1970-01-01 00:00 UTC.
    virtual int64_t WallMs() const = 0;
};

// The real clocks: CLOCK_BOOTTIME, which unlike CLOCK_MONOTONIC includes the time the machine
// was suspended, so that a suspend shows in the plot as the hole it was; and the system time.
class TSystemHistoryClock final : public IHistoryClock {
public:
    int64_t MonotonicMs() const override;
    int64_t WallMs() const override;
};

// The wall-clock time of a monotonic instant, as seen from one reading of both clocks. All labels
// of one picture or one export use the same reading, so they are consistent with each other.
struct TWallClockMapping {
    int64_t monotonicMs = 0;
    int64_t wallMs = 0;

    static TWallClockMapping Now(const IHistoryClock& clock) { return {clock.MonotonicMs(), clock.WallMs()}; }
    int64_t WallOf(int64_t sampleMs) const { return wallMs - (monotonicMs - sampleMs); }
    int64_t MonotonicOf(int64_t wall) const { return monotonicMs - (wallMs - wall); }
};

} // namespace kovarin
