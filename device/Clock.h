// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kovarin {

// Why a wait on the clock ended.
enum class TWaitEnd { Deadline, Woken };

// Where the worker takes its time from: the time now, the time since boot, and a wait until a
// deadline that another thread can cut short.
//
// One thread waits at a time (the worker). Any thread may call Wake: a stop request, and anything
// that gives the worker new work (a command put into the queue). A Wake that comes while nobody
// waits is kept for the next wait, so a wake that falls between a check and the wait is never lost.
class IClock {
public:
    using TTimePoint = std::chrono::steady_clock::time_point;

    virtual ~IClock() = default;

    // The steady time. It does not advance while the machine is suspended.
    virtual TTimePoint Now() const = 0;
    // The time since boot, counting the time the machine spent suspended. Its difference to the
    // steady time grows by the length of every suspend.
    virtual std::chrono::nanoseconds SinceBoot() const = 0;

    // Waits until Now() has reached `deadline` (an absolute time: delays in getting to the wait do
    // not lengthen it), or until Wake. A deadline already reached returns at once, unless a wake is
    // pending, which takes precedence and is used up.
    virtual TWaitEnd WaitUntil(TTimePoint deadline) = 0;
    // Ends the current wait, or the next one when nobody waits now.
    virtual void Wake() = 0;
};

// The machine's clocks: steady_clock (CLOCK_MONOTONIC) and CLOCK_BOOTTIME.
class TSteadyClock final : public IClock {
public:
    TTimePoint Now() const override;
    std::chrono::nanoseconds SinceBoot() const override;
    TWaitEnd WaitUntil(TTimePoint deadline) override;
    void Wake() override;

private:
    std::mutex lock;
    std::condition_variable wakeUp;
    bool wakePending = false;
};

} // namespace kovarin
