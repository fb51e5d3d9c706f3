// SPDX-License-Identifier: GPL-3.0-or-later
// The machine's clock: waits to absolute deadlines, and wakes that are never lost.

#include "device/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace kovarin {
namespace {

using namespace std::chrono_literals;

TEST(SteadyClockTest, WakeBeforeTheWaitEndsTheNextWaitAndIsUsedUp) {
    TSteadyClock clock;
    clock.Wake();
    EXPECT_EQ(clock.WaitUntil(clock.Now() + 1h), TWaitEnd::Woken);
    // The wake is gone: a deadline already passed ends the next wait at once, as a deadline.
    EXPECT_EQ(clock.WaitUntil(clock.Now() - 1ms), TWaitEnd::Deadline);
}

TEST(SteadyClockTest, WakeFromAnotherThreadEndsAWaitUnderWay) {
    TSteadyClock clock;
    std::thread waker([&] {
        std::this_thread::sleep_for(20ms); // most likely while the wait below is under way
        clock.Wake();
    });
    EXPECT_EQ(clock.WaitUntil(clock.Now() + 1h), TWaitEnd::Woken);
    waker.join();
}

TEST(SteadyClockTest, WaitEndsNotBeforeItsDeadline) {
    TSteadyClock clock;
    const IClock::TTimePoint deadline = clock.Now() + 30ms;
    EXPECT_EQ(clock.WaitUntil(deadline), TWaitEnd::Deadline);
    EXPECT_GE(clock.Now(), deadline);
}

TEST(SteadyClockTest, TimeSinceBootAdvancesWithTheSteadyTime) {
    TSteadyClock clock;
    const std::chrono::nanoseconds bootBefore = clock.SinceBoot();
    const IClock::TTimePoint before = clock.Now();
    clock.WaitUntil(before + 30ms);
    const IClock::TTimePoint after = clock.Now();
    const std::chrono::nanoseconds bootAfter = clock.SinceBoot();
    // Both clocks run at the same rate; the boot time's interval encloses the steady one.
    EXPECT_GE(bootAfter - bootBefore, after - before);
    EXPECT_GE(after - before, 30ms);
}

} // namespace
} // namespace kovarin
