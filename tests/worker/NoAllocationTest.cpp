// The worker's loop must not allocate: this binary counts every operator new per thread, and the
// worker's passes are checked against that count through the pass observer.

#include "WorkerFakes.h"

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
using testing::BlockOf;
using testing::TCountingBeeper;
using testing::WaitLimit;

// A port that answers every request with its block and keeps nothing, so that it allocates nothing
// itself on the worker thread.
class TAnsweringPort : public ISerialPort {
public:
    TOpenResult Open(const std::string&) override { return TOpenResult::Opened; }
    void RestoreAndClose() override {}
    void CloseForGood() override {}
    bool IsOpen() const override { return true; }
    bool IsLost() const override { return false; }
    void DiscardInput() override {}
    void SendByte(uint8_t value) override {
        lastSent = value;
        ++sent;
    }
    int Read(uint8_t* buffer, int maxBytes, int) override {
        std::array<uint8_t, BlockSize> block{BlockOf(lastSent)};
        if (lastSent == cmdRequestOutputLevels) {
            block[0] = 30; // no decoder: the beep path runs too
        }
        std::copy_n(block.begin(), std::min(maxBytes, BlockSize), buffer);
        return std::min(maxBytes, BlockSize);
    }
    int Sent() const { return sent.load(); }

private:
    int lastSent = -1;
    std::atomic<int> sent{0};
};

// Notes, at the end of each pass, how many allocations the worker thread has made so far.
class TAllocationWatch : public IPassObserver {
public:
    static constexpr std::size_t Capacity = 4000;

    void OnPassEnd(const TPassInfo&) override {
        {
            std::scoped_lock guard(lock);
            if (count < Capacity) {
                counts[count++] = allocationsOnThisThread;
            }
        }
        changed.notify_all();
    }
    // Waits until `condition` holds; checked again at the end of every pass.
    template <typename TCondition> bool WaitUntil(TCondition condition) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, WaitLimit, [&] { return condition(count); });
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
    std::condition_variable changed;
    std::array<uint64_t, Capacity> counts{};
    std::size_t count = 0;
};

TEST(WorkerAllocationTest, PassesAllocateNothing) {
    TDeviceState state;
    TCommandQueue queue(state);
    TAnsweringPort port;
    TCountingBeeper beeper;
    TAllocationWatch watch;
    std::atomic<int> refreshes{0};
    {
        std::scoped_lock guard(state.lock);
        for (int c = 0; c < ChannelCount; ++c) {
            state.channels[c].effectKind = static_cast<int16_t>(c % 3); // flicker, blink, up/down
        }
    }
    // Block 28 answers 0 for every mode, so the effects are switched on again after each refresh.
    const auto effectsOn = [&state] {
        std::scoped_lock guard(state.lock);
        for (TChannelData& channel : state.channels) {
            channel.mode = cmEffect;
        }
    };

    TRead worker(state, queue, port, beeper, [&refreshes] { ++refreshes; }, {1ms, 5ms, 2});
    worker.SetPassObserver(&watch);
    worker.Start();
    ASSERT_TRUE(watch.WaitUntil([&](std::size_t) { return refreshes == 1; }));
    effectsOn();
    queue.Enqueue(PowerCommand(2), 40);
    queue.Enqueue(cmdResetHardware);
    ASSERT_TRUE(watch.WaitUntil([&](std::size_t) { return refreshes == 2; }));
    effectsOn();
    const std::size_t afterReset = watch.Passes();
    // Far enough for a periodic refresh (every 101 passes) to go through as well.
    ASSERT_TRUE(watch.WaitUntil([&](std::size_t passes) { return passes >= afterReset + 250; }));
    worker.Terminate();
    worker.Join();

    EXPECT_EQ(refreshes.load(), 2);
    EXPECT_GT(beeper.Count(), 2); // the decoder-less block was met more than once
    EXPECT_GT(port.Sent(), 450);  // the effects did send
    EXPECT_EQ(watch.AllocationsAfterPass(watch.Passes()), watch.AllocationsAfterPass(1));
}

} // namespace
} // namespace kovarin
