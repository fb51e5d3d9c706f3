// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/Clock.h"

#include <atomic>

namespace kovarin::testing {

// A clock that only counts how often it is woken: what the queue tells a sleeping worker.
class TWakeCounter final : public IClock {
public:
    TTimePoint Now() const override { return {}; }
    std::chrono::nanoseconds SinceBoot() const override { return {}; }
    TWaitEnd WaitUntil(TTimePoint) override { return TWaitEnd::Deadline; }
    void Wake() override { ++wakes; }
    int Wakes() const { return wakes; }

private:
    std::atomic<int> wakes{0};
};

} // namespace kovarin::testing
