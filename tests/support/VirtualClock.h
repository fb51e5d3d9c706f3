// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A clock whose time only moves when a test (or a fake that stands for the world outside, such as a
// port's read time-out) moves it. The worker runs its real timings against it: a 15 s pause costs
// no real time, and every pause can be checked to the nanosecond.

#include "device/Clock.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

namespace kovarin::test {

// Generous: the stepping waits below only guard against a hang, they never measure anything.
inline constexpr std::chrono::seconds ClockWaitLimit{20};

class TVirtualClock final : public IClock {
public:
    // One wait of the waiting thread, as it began.
    struct TWait {
        TTimePoint began;
        TTimePoint deadline;
    };

    // The virtual time starts at an arbitrary point well away from zero. Waits are recorded in
    // storage reserved up front, so that waiting never allocates (up to `waitCapacity` waits;
    // later ones are not recorded).
    explicit TVirtualClock(std::size_t waitCapacity = 1 << 14) { waits.reserve(waitCapacity); }

    TTimePoint Now() const override {
        std::scoped_lock guard(lock);
        return now;
    }

    std::chrono::nanoseconds SinceBoot() const override {
        std::scoped_lock guard(lock);
        return sinceBoot;
    }

    TWaitEnd WaitUntil(TTimePoint deadline) override {
        std::unique_lock guard(lock);
        if (wakePending) {
            wakePending = false;
            return TWaitEnd::Woken;
        }
        if (now >= deadline) {
            return TWaitEnd::Deadline;
        }
        if (waits.size() < waits.capacity()) {
            waits.push_back({now, deadline});
        }
        waiterDeadline = deadline;
        changed.notify_all(); // a stepping test thread sees the waiter
        changed.wait(guard, [&] { return wakePending || now >= deadline; });
        waiterDeadline.reset();
        changed.notify_all();
        if (wakePending) {
            wakePending = false;
            return TWaitEnd::Woken;
        }
        return TWaitEnd::Deadline;
    }

    void Wake() override {
        {
            std::scoped_lock guard(lock);
            wakePending = true;
        }
        changed.notify_all();
    }

    // ---- The test's side ----

    // Time passes: Now() and SinceBoot() move on, and a wait whose deadline is reached ends.
    void Advance(std::chrono::nanoseconds by) {
        {
            std::scoped_lock guard(lock);
            now += by;
            sinceBoot += by;
        }
        changed.notify_all();
    }

    // The machine is suspended for `by`: only the time since boot moves; the steady time and every
    // wait stand still, as they do on a real machine.
    void Suspend(std::chrono::nanoseconds by) {
        std::scoped_lock guard(lock);
        sinceBoot += by;
    }

    // Waits (in real time, bounded) until a thread waits for a deadline not yet reached, and
    // returns that deadline; nullopt when no thread came to wait within the limit. While it waits
    // the thread does nothing, so whatever a test looks at then stands still.
    std::optional<TTimePoint> AwaitWaiter() {
        std::unique_lock guard(lock);
        const bool waiting = changed.wait_for(guard, ClockWaitLimit, [&] { return WaiterBlocked(); });
        return waiting ? waiterDeadline : std::nullopt;
    }

    // Lets the waiting thread run on: time moves to its deadline. False when nobody came to wait.
    bool Step() {
        const std::optional<TTimePoint> deadline = AwaitWaiter();
        if (!deadline) {
            return false;
        }
        AdvanceTo(*deadline);
        return true;
    }

    // Steps until `done()` holds. `done` is checked only while the waiting thread waits, so it sees
    // a still picture, and the waiting thread is still waiting when this returns true. False when
    // the thread stopped coming to wait before `done` held.
    template <typename TDone> bool RunUntil(TDone done) {
        for (;;) {
            const std::optional<TTimePoint> deadline = AwaitWaiter();
            if (!deadline) {
                return false;
            }
            if (done()) {
                return true;
            }
            AdvanceTo(*deadline);
        }
    }

    // Waits (in real time, bounded) until no thread is in a wait; false when one still is.
    bool AwaitNoWaiter() {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, ClockWaitLimit, [&] { return !waiterDeadline.has_value(); });
    }

    std::vector<TWait> Waits() const {
        std::scoped_lock guard(lock);
        return waits;
    }

private:
    void AdvanceTo(TTimePoint when) {
        {
            std::scoped_lock guard(lock);
            if (when > now) {
                sinceBoot += when - now;
                now = when;
            }
        }
        changed.notify_all();
    }

    // Caller holds the lock.
    bool WaiterBlocked() const { return waiterDeadline && !wakePending && now < *waiterDeadline; }

    mutable std::mutex lock;
    // Notified on every change: a waiter arriving or leaving, time moving, a wake.
    std::condition_variable changed;
    TTimePoint now = TTimePoint{} + std::chrono::hours(1000);
    std::chrono::nanoseconds sinceBoot = std::chrono::hours(1000);
    bool wakePending = false;
    std::optional<TTimePoint> waiterDeadline;
    std::vector<TWait> waits;
};

} // namespace kovarin::test
