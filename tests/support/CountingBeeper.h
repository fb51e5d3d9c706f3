// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/Beeper.h"

#include <atomic>

namespace kovarin::test {

// Counts beeps instead of making them; safe to call from the worker thread. A test may set
// `beeps` back to 0 before the step it looks at.
class TCountingBeeper final : public IBeeper {
public:
    void Beep() override { ++beeps; }
    int Count() const { return beeps.load(); }

    std::atomic<int> beeps{0};
};

} // namespace kovarin::test
