#include "device/CommandQueue.h"

#include "WakeCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <thread>
#include <vector>

namespace kovarin {
namespace {

using Pairs = std::vector<TCommandPair>;

class CommandQueueTest : public ::testing::Test {
protected:
    void SetMode(int channel, TChannelMode mode) { state.channels[channel - 1].mode = mode; }
    void Fill(int pairs) {
        for (int i = 0; i < pairs; ++i) {
            queue.Enqueue(49);
        }
    }

    TDeviceState state;
    TCommandQueue queue{state};
};

TEST_F(CommandQueueTest, ManualPowerCommandReplacesTheWaitingOne) {
    SetMode(1, cmManual);
    queue.Enqueue(17, 40);
    queue.Enqueue(17, 60);
    EXPECT_EQ(queue.Contents(), (Pairs{{17, 60}}));
}

TEST_F(CommandQueueTest, PowerCommandsOfAutoOrEffectChannelsAreAppended) {
    for (TChannelMode mode : {cmAuto, cmEffect}) {
        queue.Clear();
        SetMode(1, mode);
        queue.Enqueue(17, 40);
        queue.Enqueue(17, 60);
        EXPECT_EQ(queue.Contents(), (Pairs{{17, 40}, {17, 60}})) << "mode " << mode;
    }
}

TEST_F(CommandQueueTest, ReplacementTouchesOnlyTheSameChannelsCommand) {
    SetMode(1, cmManual);
    SetMode(2, cmManual);
    queue.Enqueue(17, 10);
    queue.Enqueue(18, 20);
    queue.Enqueue(18, 30);
    EXPECT_EQ(queue.Contents(), (Pairs{{17, 10}, {18, 30}}));
}

TEST_F(CommandQueueTest, FullQueueDropsNewPairsButStillReplaces) {
    SetMode(2, cmManual);
    Fill(10);
    queue.Enqueue(18, 5);
    Fill(TCommandQueue::Capacity - 11);
    ASSERT_EQ(queue.Count(), TCommandQueue::Capacity);

    queue.Enqueue(18, 75);
    queue.Enqueue(43, 30);
    EXPECT_EQ(queue.Count(), TCommandQueue::Capacity);
    const Pairs contents = queue.Contents();
    EXPECT_EQ(contents[10], (TCommandPair{18, 75}));
    EXPECT_EQ(contents.back(), (TCommandPair{49, NoArgument}));
}

TEST_F(CommandQueueTest, TheFiftiethPairIsRefused) {
    Fill(TCommandQueue::Capacity);
    queue.Enqueue(56);
    EXPECT_EQ(queue.Count(), TCommandQueue::Capacity);
    EXPECT_EQ(queue.Contents().back().command, 49);
}

TEST_F(CommandQueueTest, PromotionSwapsEachPowerCommandWithTheFront) {
    // Front to back A, P1, B, P2: P2 goes first and leaves A, B, P1; then P1 and leaves B, A.
    queue.Enqueue(56);     // A
    queue.Enqueue(17, 10); // P1
    queue.Enqueue(57);     // B
    queue.Enqueue(18, 20); // P2

    EXPECT_EQ(queue.TakeNext(), (TCommandPair{18, 20}));
    EXPECT_EQ(queue.Contents(), (Pairs{{56, NoArgument}, {57, NoArgument}, {17, 10}}));
    EXPECT_EQ(queue.TakeNext(), (TCommandPair{17, 10}));
    EXPECT_EQ(queue.Contents(), (Pairs{{57, NoArgument}, {56, NoArgument}}));
}

TEST_F(CommandQueueTest, PromotedPairLeavesTheFrontWhereItWas) {
    queue.Enqueue(49);
    queue.Enqueue(56);
    queue.Enqueue(19, 50);
    EXPECT_EQ(queue.TakeNext(), (TCommandPair{19, 50}));
    EXPECT_EQ(queue.Contents(), (Pairs{{56, NoArgument}, {49, NoArgument}}));
}

TEST_F(CommandQueueTest, TakeNextOnSmallQueues) {
    EXPECT_FALSE(queue.TakeNext().has_value());
    EXPECT_EQ(queue.Count(), 0);

    queue.Enqueue(20, 100);
    EXPECT_EQ(queue.TakeNext(), (TCommandPair{20, 100}));
    EXPECT_EQ(queue.Count(), 0);

    queue.Enqueue(49);
    queue.Enqueue(57);
    EXPECT_EQ(queue.TakeNext(), (TCommandPair{49, NoArgument}));
    EXPECT_EQ(queue.TakeNext(), (TCommandPair{57, NoArgument}));
    EXPECT_FALSE(queue.TakeNext().has_value());
}

TEST_F(CommandQueueTest, NoArgumentSurvivesPromotionAndRemoval) {
    queue.Enqueue(53);
    queue.Enqueue(17, 0);
    EXPECT_EQ(queue.TakeNext(), (TCommandPair{17, 0}));
    EXPECT_EQ(queue.TakeNext(), (TCommandPair{53, NoArgument}));
}

TEST_F(CommandQueueTest, ArgumentsOutsideAByteAreStoredUnchanged) {
    queue.Enqueue(21, 300);
    EXPECT_EQ(queue.TakeNext(), (TCommandPair{21, 300}));
}

TEST_F(CommandQueueTest, ClearEmptiesTheQueue) {
    Fill(5);
    queue.Clear();
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_FALSE(queue.TakeNext().has_value());
}

// The worker sleeps only while the queue is empty, so only a command that arrives in an empty queue
// needs to wake it; a wake for every command would wake it needlessly in every pass of a busy queue.
struct TWakeCase {
    const char* name;
    std::function<void(TCommandQueue&, TDeviceState&, IClock& waker, IClock& other)> steps;
    int wakes;
};

void PrintTo(const TWakeCase& row, std::ostream* out) {
    *out << row.name;
}

const TWakeCase WakeCases[] = {
    {"FirstCommandWakes", [](TCommandQueue& q, TDeviceState&, IClock&, IClock&) { q.Enqueue(49); }, 1},
    {"MoreCommandsWakeNoMore",
     [](TCommandQueue& q, TDeviceState&, IClock&, IClock&) {
         q.Enqueue(49);
         q.Enqueue(55);
         q.Enqueue(17, 30);
     },
     1},
    {"ReplacedPowerWakesNoMore",
     [](TCommandQueue& q, TDeviceState& s, IClock&, IClock&) {
         s.channels[0].mode = cmManual;
         q.Enqueue(17, 40);
         q.Enqueue(17, 60);
     },
     1},
    {"RefusedCommandDoesNotWake",
     [](TCommandQueue& q, TDeviceState&, IClock&, IClock&) {
         for (int i = 0; i <= TCommandQueue::Capacity; ++i) {
             q.Enqueue(49);
         }
     },
     1},
    {"EmptiedQueueWakesAgain",
     [](TCommandQueue& q, TDeviceState&, IClock&, IClock&) {
         q.Enqueue(49);
         q.TakeNext();
         q.Enqueue(55);
     },
     2},
    {"ClearedQueueWakesAgain",
     [](TCommandQueue& q, TDeviceState&, IClock&, IClock&) {
         q.Enqueue(49);
         q.Enqueue(55);
         q.Clear();
         q.Enqueue(56);
     },
     2},
    {"WakeWorkerWakesWithoutACommand",
     [](TCommandQueue& q, TDeviceState&, IClock&, IClock&) { q.WakeWorker(); }, 1},
    {"RemovedWakerIsNotWoken",
     [](TCommandQueue& q, TDeviceState&, IClock& waker, IClock&) {
         q.RemoveWaker(&waker);
         q.WakeWorker();
         q.Enqueue(49);
     },
     0},
    {"RemovingAnotherClockKeepsTheWaker",
     [](TCommandQueue& q, TDeviceState&, IClock&, IClock& other) {
         q.RemoveWaker(&other);
         q.Enqueue(49);
     },
     1},
};

class QueueWakeTest : public ::testing::TestWithParam<TWakeCase> {};

TEST_P(QueueWakeTest, WakesTheWorkerWhenACommandArrivesInAnEmptyQueue) {
    TDeviceState state;
    TCommandQueue queue(state);
    testing::TWakeCounter clock;
    testing::TWakeCounter other;
    queue.SetWaker(&clock);
    GetParam().steps(queue, state, clock, other);
    EXPECT_EQ(clock.Wakes(), GetParam().wakes);
    EXPECT_EQ(other.Wakes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Queue, QueueWakeTest, ::testing::ValuesIn(WakeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandQueueTest, TwoThreadsNeverLoseOrDuplicateAPair) {
    // One thread queues numbered commands while another takes them, as the windows and the worker
    // do; the model's mode is changed concurrently too. Every pair must arrive exactly once.
    constexpr int total = 20000;
    std::vector<int> seen(total, 0);
    std::thread producer([&] {
        for (int i = 0; i < total;) {
            if (queue.Count() < TCommandQueue::Capacity) {
                queue.Enqueue(100 + i % 100, i / 100);
                ++i;
            }
            if (i % 64 == 0) {
                std::scoped_lock guard(state.lock);
                state.channels[0].mode = state.channels[0].mode == cmManual ? cmAuto : cmManual;
            }
            queue.Enqueue(17, 1); // power commands of a Manual channel may merge; they are not counted
        }
    });
    int received = 0;
    while (received < total) {
        if (const auto pair = queue.TakeNext(); pair && pair->command != 17) {
            ++seen[(pair->command - 100) + 100 * pair->argument];
            ++received;
        }
    }
    producer.join();
    for (int i = 0; i < total; ++i) {
        ASSERT_EQ(seen[i], 1) << i;
    }
}

} // namespace
} // namespace kovarin
