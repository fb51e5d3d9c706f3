// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/Clock.h"

#include <time.h>

namespace kovarin {

// Reads the system's clocks and lets a thread sleep until a deadline that Wake can cut short. Wake
// leaves its mark in wakePending, which WaitUntil checks and uses up under the same lock.
IClock::TTimePoint TSteadyClock::Now() const {
    return std::chrono::steady_clock::now();
}

std::chrono::nanoseconds TSteadyClock::SinceBoot() const {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

TWaitEnd TSteadyClock::WaitUntil(TTimePoint deadline) {
    std::unique_lock guard(lock);
    // wait_until on a steady_clock time point waits for an absolute CLOCK_MONOTONIC deadline.
    const bool woken = wakeUp.wait_until(guard, deadline, [this] { return wakePending; });
    if (woken) {
        wakePending = false;
        return TWaitEnd::Woken;
    }
    return TWaitEnd::Deadline;
}

void TSteadyClock::Wake() {
    {
        std::scoped_lock guard(lock);
        // Set under the lock, so that it cannot slip in between the waiter's check and its sleep,
        // where the notification would go unheard.
        wakePending = true;
    }
    wakeUp.notify_all();
}

} // namespace kovarin
