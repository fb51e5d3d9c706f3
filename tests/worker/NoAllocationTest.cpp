// SPDX-License-Identifier: GPL-3.0-or-later
// The worker's loop must not allocate: this binary counts every operator new per thread, and the
// worker's passes are checked against that count through the pass observer.

#include "WorkerFakes.h"
#include "tests/support/ScriptedPort.h"
#include "tests/support/VirtualClock.h"

#include "device/CommandQueue.h"
#include "device/DeviceState.h"
#include "device/Protocol.h"
#include "device/Worker.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {
thread_local uint64_t allocationsOnThisThread = 0;
}

void* operator new(std::size_t size) {
    ++allocationsOnThisThread;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace kovarin {
namespace {

using namespace std::chrono_literals;
using test::TCountingBeeper;
using test::TScriptedPort;
using test::TVirtualClock;

// Notes, at the end of each pass, how many allocations the worker thread has made so far.
class TAllocationWatch : public IPassObserver {
public:
    static constexpr std::size_t Capacity = 4000;

    void OnPassEnd(const TPassInfo&) override {
        std::scoped_lock guard(lock);
        if (count < Capacity) {
            counts[count++] = allocationsOnThisThread;
        }
    }
    std::size_t Passes() {
        std::scoped_lock guard(lock);
        return count;
    }
    uint64_t AllocationsAfterPass(std::size_t pass) {
        std::scoped_lock guard(lock);
        return counts.at(pass - 1);
    }

private:
    std::mutex lock;
    std::array<uint64_t, Capacity> counts{};
    std::size_t count = 0;
};

TEST(WorkerAllocationTest, PassesAllocateNothing) {
    TVirtualClock clock;
    TDeviceState state;
    TCommandQueue queue;
    TScriptedPort port(&clock);
    port.AddPath("/dev/kovarin");
    port.Open("/dev/kovarin");
    port.AnswerEveryRequest();
    port.Script(cmdRequestOutputLevels,
                {{30, 0, 0, 0, 0, 0, 0, 0, 0, 0}}); // no decoder: the beep path runs too
    TCountingBeeper beeper;
    TAllocationWatch watch;
    std::atomic<int> refreshes{0};
    {
        TDeviceState::TLocked model(state);
        for (int c = 0; c < ChannelCount; ++c) {
            model->channels[c].effectKind = static_cast<int16_t>(c % 3); // flicker, blink, up/down
        }
    }
    // Block 28 answers 0 for every mode, so the effects are switched on again after each refresh.
    const auto effectsOn = [&state] {
        TDeviceState::TLocked model(state);
        for (TChannelData& channel : model->channels) {
            channel.mode = cmEffect;
        }
    };

    TRead worker(state, queue, port, beeper, clock, [&refreshes] { ++refreshes; });
    worker.SetPassObserver(&watch);
    worker.Start();
    ASSERT_TRUE(clock.RunUntil([&] { return refreshes == 1; }));
    effectsOn();
    queue.Enqueue(PowerCommand(2), 40);
    queue.Enqueue(cmdResetHardware);
    ASSERT_TRUE(clock.RunUntil([&] { return refreshes == 2; }));
    effectsOn();
    const std::size_t afterReset = watch.Passes();
    // Far enough for a periodic refresh (every 101 passes) to go through as well.
    ASSERT_TRUE(clock.RunUntil([&] { return watch.Passes() >= afterReset + 250; }));
    worker.Terminate();
    worker.Join();

    EXPECT_EQ(refreshes.load(), 2);
    EXPECT_GT(beeper.Count(), 2);        // the decoder-less block was met more than once
    EXPECT_GT(port.Sent().size(), 450u); // the effects did send
    EXPECT_EQ(watch.AllocationsAfterPass(watch.Passes()), watch.AllocationsAfterPass(1));
}

} // namespace
} // namespace kovarin
