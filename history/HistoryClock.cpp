// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryClock.h"

#include <ctime>

namespace kovarin {

namespace {

// Reads a system clock in whole milliseconds, dropping the rest: 12 s and 345678901 ns give 12345.
// Widening before multiplying keeps a 32-bit time_t from overflowing.
int64_t Milliseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

int64_t TSystemHistoryClock::MonotonicMs() const {
    return Milliseconds(CLOCK_BOOTTIME);
}

int64_t TSystemHistoryClock::WallMs() const {
    return Milliseconds(CLOCK_REALTIME);
}

} // namespace kovarin
