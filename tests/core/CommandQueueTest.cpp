// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/CommandQueue.h"
#include "device/DeviceState.h"
#include "device/Protocol.h"

#include "WakeCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <thread>
#include <vector>

namespace kovarin {
namespace {

using Pairs = std::vector<TCommandPair>;

class CommandQueueTest : public ::testing::Test {
protected:
    void Fill(int pairs) {
        for (int i = 0; i < pairs; ++i) {
            queue.Enqueue(49);
        }
    }

    TCommandQueue queue;
};

// At most one command per setting waits: a new value replaces the waiting one where it stands,
// whatever the channel's mode, so that the device ends with the latest value of every setting.
// Requests and the reset are queued as they come.
struct TEnqueueCase {
    const char* name;
    Pairs enqueued;
    Pairs waiting; // front to back
};

void PrintTo(const TEnqueueCase& row, std::ostream* out) {
    *out << row.name;
}

constexpr int16_t None = NoArgument;

const TEnqueueCase EnqueueCases[] = {
    {"PowerReplacesTheWaitingPowerOfItsChannel", {{17, 40}, {17, 60}}, {{17, 60}}},
    {"PowerOfAnotherChannelIsAppended", {{17, 10}, {18, 20}, {18, 30}}, {{17, 10}, {18, 30}}},
    {"ManualMaskReplacedWhereItWaits", {{22, 1}, {49, None}, {22, 3}}, {{22, 3}, {49, None}}},
    {"PwmFrequencyReplaced", {{21, 100}, {56, None}, {21, 250}}, {{21, 250}, {56, None}}},
    {"EachCurvePointIsASettingOfItsOwn",
     {{CurveTempCommand(1, 2), 40}, {CurveTempCommand(1, 3), 50}, {CurveTempCommand(1, 2), 60}},
     {{CurveTempCommand(1, 2), 60}, {CurveTempCommand(1, 3), 50}}},
    {"CurvePowerReplaced",
     {{CurvePowerCommand(4, 5), 90}, {CurvePowerCommand(4, 5), 100}},
     {{CurvePowerCommand(4, 5), 100}}},
    {"EachScaleFactorIsASettingOfItsOwn",
     {{ScaleFactorCommand(1), 10}, {ScaleFactorCommand(2), 20}, {ScaleFactorCommand(1), 30}},
     {{ScaleFactorCommand(1), 30}, {ScaleFactorCommand(2), 20}}},
    {"InitialPowerReplaced", {{23, 40}, {24, 10}, {23, 55}}, {{23, 55}, {24, 10}}},
    {"MonitoringMaskAndStepsReplaced",
     {{33, 1}, {42, 8}, {43, 30}, {44, 1}, {33, 0}, {43, 40}},
     {{33, 0}, {42, 8}, {43, 40}, {44, 1}}},
    {"VisualAlarmOffReplacesAWaitingOn", {{1, None}, {3, None}, {2, None}}, {{2, None}, {3, None}}},
    {"VisualAlarmOnReplacesAWaitingOff", {{2, None}, {1, None}}, {{1, None}}},
    {"AudibleAlarmOnReplacesAWaitingOff", {{4, None}, {1, None}, {3, None}}, {{3, None}, {1, None}}},
    {"AudibleAlarmOffReplacesAWaitingOn", {{3, None}, {4, None}}, {{4, None}}},
    {"VisualAndAudibleAlarmsAreTwoSettings", {{1, None}, {4, None}}, {{1, None}, {4, None}}},
    {"RequestsAreAppended", {{49, None}, {57, None}, {49, None}}, {{49, None}, {57, None}, {49, None}}},
    {"ResetIsAppended", {{53, None}, {53, None}}, {{53, None}, {53, None}}},
};

class QueueEnqueueTest : public ::testing::TestWithParam<TEnqueueCase> {};

TEST_P(QueueEnqueueTest, KeepsOneWaitingCommandPerSetting) {
    TCommandQueue queue;
    for (const TCommandPair& pair : GetParam().enqueued) {
        queue.Enqueue(pair.command, pair.argument);
    }
    EXPECT_EQ(queue.Contents(), GetParam().waiting);
}

INSTANTIATE_TEST_SUITE_P(Queue, QueueEnqueueTest, ::testing::ValuesIn(EnqueueCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandQueueTest, ACommandAlreadyTakenIsNotReplaced) {
    queue.Enqueue(22, 1);
    EXPECT_EQ(queue.TakeNext(), (TCommandPair{22, 1}));
    queue.Enqueue(22, 3);
    EXPECT_EQ(queue.Contents(), (Pairs{{22, 3}}));
}

// Four channels switched to Manual at 100 %, each as a mask and then a power command, while the
// worker is busy: the promotion of the powers reorders the rest, yet the last mask sent holds
// every channel.
TEST_F(CommandQueueTest, LastMaskSentIsTheLatestWhateverThePromotionDoes) {
    queue.Enqueue(49); // a request under way keeps the queue from running empty
    for (int channel = 1, mask = 0; channel <= 4; ++channel) {
        mask |= 1 << (channel - 1);
        queue.Enqueue(22, mask);
        queue.Enqueue(PowerCommand(channel), 100);
    }
    int lastMask = -1;
    std::vector<int> powers;
    while (const std::optional<TCommandPair> pair = queue.TakeNext()) {
        if (pair->command == 22) {
            lastMask = pair->argument;
        } else if (IsPowerCommand(pair->command)) {
            powers.push_back(pair->command);
        }
    }
    EXPECT_EQ(lastMask, 15);
    EXPECT_EQ(powers.size(), 4u);
}

// Every set command the device knows, once per setting (an alarm's on stands for its off too).
std::vector<int> OneCommandPerSetting() {
    std::vector<int> commands;
    for (int command = 1; command <= 255; ++command) {
        if (SettingOf(command) == command) {
            commands.push_back(command);
        }
    }
    return commands;
}

// A change is never turned away: with the request room full and every setting waiting, a new value
// of any setting still takes its setting's waiting command, and a new setting its own place.
TEST_F(CommandQueueTest, EverySettingFindsItsPlaceWhateverElseWaits) {
    const std::vector<int> settings = OneCommandPerSetting();
    ASSERT_EQ(static_cast<int>(settings.size()), TCommandQueue::SettingRoom);
    for (int i = 0; i < TCommandQueue::RequestRoom; ++i) {
        ASSERT_TRUE(queue.Enqueue(cmdRequestOutputLevels));
    }
    EXPECT_FALSE(queue.Enqueue(cmdRequestScaledTemps)) << "the request room is full";
    EXPECT_FALSE(queue.Enqueue(cmdResetHardware)) << "a reset shares the requests' room";
    for (const int command : settings) {
        ASSERT_TRUE(queue.Enqueue(command, 1)) << "command " << command;
    }
    EXPECT_EQ(queue.Count(), TCommandQueue::Capacity);
    for (const int command : settings) {
        ASSERT_TRUE(queue.Enqueue(command, 2)) << "command " << command;
    }
    EXPECT_EQ(queue.Count(), TCommandQueue::Capacity);
    EXPECT_FALSE(queue.Enqueue(cmdRequestRpm));
    const Pairs contents = queue.Contents();
    for (int i = TCommandQueue::RequestRoom; i < TCommandQueue::Capacity; ++i) {
        EXPECT_EQ(contents[i].argument, 2) << "the latest value of command " << contents[i].command;
    }
}

// A code the device does not know changes no setting: it waits in the requests' room.
TEST_F(CommandQueueTest, AnUnknownCodeTakesNoSettingsPlace) {
    for (int i = 0; i < TCommandQueue::RequestRoom; ++i) {
        ASSERT_TRUE(queue.Enqueue(cmdRequestOutputLevels));
    }
    EXPECT_FALSE(queue.Enqueue(5, 1));
    EXPECT_FALSE(queue.Enqueue(0, 1));
    EXPECT_TRUE(queue.Enqueue(PowerCommand(1), 1));
}

TEST_F(CommandQueueTest, ATakenRequestMakesRoomForTheNext) {
    Fill(TCommandQueue::RequestRoom);
    ASSERT_FALSE(queue.Enqueue(cmdRequestScaledTemps));
    ASSERT_TRUE(queue.TakeNext());
    EXPECT_TRUE(queue.Enqueue(cmdRequestScaledTemps));
    EXPECT_EQ(queue.Contents().back().command, cmdRequestScaledTemps);
}

// A batch that does not fit whole leaves the queue as it was; a batch of every setting always fits.
TEST_F(CommandQueueTest, ABatchFitsWholeOrNotAtAll) {
    Fill(TCommandQueue::RequestRoom - 1);
    const Pairs tooMany = {{22, 1}, {cmdRequestRpm, NoArgument}, {cmdRequestGeneral, NoArgument}};
    const Pairs before = queue.Contents();
    EXPECT_FALSE(queue.EnqueueBatch(tooMany));
    EXPECT_EQ(queue.Contents(), before);

    Pairs everySetting;
    for (const int command : OneCommandPerSetting()) {
        everySetting.push_back({static_cast<int16_t>(command), 7});
    }
    EXPECT_TRUE(queue.EnqueueBatch(everySetting));
    EXPECT_EQ(queue.Count(), TCommandQueue::RequestRoom - 1 + TCommandQueue::SettingRoom);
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
    std::function<void(TCommandQueue&, IClock& waker, IClock& other)> steps;
    int wakes;
};

void PrintTo(const TWakeCase& row, std::ostream* out) {
    *out << row.name;
}

const TWakeCase WakeCases[] = {
    {"FirstCommandWakes", [](TCommandQueue& q, IClock&, IClock&) { q.Enqueue(49); }, 1},
    {"MoreCommandsWakeNoMore",
     [](TCommandQueue& q, IClock&, IClock&) {
         q.Enqueue(49);
         q.Enqueue(55);
         q.Enqueue(17, 30);
     },
     1},
    {"ReplacedPowerWakesNoMore",
     [](TCommandQueue& q, IClock&, IClock&) {
         q.Enqueue(17, 40);
         q.Enqueue(17, 60);
     },
     1},
    {"RefusedCommandDoesNotWake",
     [](TCommandQueue& q, IClock&, IClock&) {
         for (int i = 0; i <= TCommandQueue::Capacity; ++i) {
             q.Enqueue(49);
         }
     },
     1},
    {"EmptiedQueueWakesAgain",
     [](TCommandQueue& q, IClock&, IClock&) {
         q.Enqueue(49);
         q.TakeNext();
         q.Enqueue(55);
     },
     2},
    {"ClearedQueueWakesAgain",
     [](TCommandQueue& q, IClock&, IClock&) {
         q.Enqueue(49);
         q.Enqueue(55);
         q.Clear();
         q.Enqueue(56);
     },
     2},
    {"WakeWorkerWakesWithoutACommand", [](TCommandQueue& q, IClock&, IClock&) { q.WakeWorker(); }, 1},
    {"RemovedWakerIsNotWoken",
     [](TCommandQueue& q, IClock& waker, IClock&) {
         q.RemoveWaker(&waker);
         q.WakeWorker();
         q.Enqueue(49);
     },
     0},
    {"RemovingAnotherClockKeepsTheWaker",
     [](TCommandQueue& q, IClock&, IClock& other) {
         q.RemoveWaker(&other);
         q.Enqueue(49);
     },
     1},
};

class QueueWakeTest : public ::testing::TestWithParam<TWakeCase> {};

TEST_P(QueueWakeTest, WakesTheWorkerWhenACommandArrivesInAnEmptyQueue) {
    TCommandQueue queue;
    testing::TWakeCounter clock;
    testing::TWakeCounter other;
    queue.SetWaker(&clock);
    GetParam().steps(queue, clock, other);
    EXPECT_EQ(clock.Wakes(), GetParam().wakes);
    EXPECT_EQ(other.Wakes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Queue, QueueWakeTest, ::testing::ValuesIn(WakeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandQueueTest, TwoThreadsNeverLoseOrDuplicateAPair) {
    // One thread queues numbered requests while another takes them, as the windows and the worker
    // do. Every pair must arrive exactly once.
    constexpr int total = 20000;
    std::vector<int> seen(total, 0);
    std::thread producer([&] {
        for (int i = 0; i < total;) {
            if (queue.Enqueue(cmdRequestOutputLevels, i)) {
                ++i;
            }
            queue.Enqueue(17, i % 101); // power commands replace each other; they are not counted
        }
    });
    int received = 0;
    while (received < total) {
        if (const auto pair = queue.TakeNext(); pair && pair->command != 17) {
            ++seen[pair->argument];
            ++received;
        }
    }
    producer.join();
    for (int i = 0; i < total; ++i) {
        ASSERT_EQ(seen[i], 1) << i;
    }
}

// The program's end waits until the worker has taken every command, or for its limit.
struct TDrainCase {
    const char* name;
    int queued;
    std::function<void(TCommandQueue&)> worker; // runs on a second thread while the wait is on
    std::chrono::milliseconds limit;
    bool emptied;
};

void PrintTo(const TDrainCase& row, std::ostream* out) {
    *out << row.name;
}

void TakeAll(TCommandQueue& queue) {
    while (queue.TakeNext()) {
    }
}

const TDrainCase DrainCases[] = {
    {"EmptyQueueAtOnce", 0, nullptr, std::chrono::milliseconds(0), true},
    {"WorkerTakesEveryCommand", 5, TakeAll, std::chrono::seconds(30), true},
    {"ClearEmptiesIt", 5, [](TCommandQueue& queue) { queue.Clear(); }, std::chrono::seconds(30), true},
    {"NobodyTakesThem", 2, nullptr, std::chrono::milliseconds(20), false},
};

class QueueDrainTest : public CommandQueueTest, public ::testing::WithParamInterface<TDrainCase> {};

TEST_P(QueueDrainTest, WaitUntilEmptyTellsWhetherTheQueueRanEmpty) {
    const TDrainCase& c = GetParam();
    Fill(c.queued);
    std::thread worker;
    if (c.worker) {
        worker = std::thread([&] { c.worker(queue); });
    }
    EXPECT_EQ(queue.WaitUntilEmpty(c.limit), c.emptied);
    if (worker.joinable()) {
        worker.join();
    }
    EXPECT_EQ(queue.Count(), c.emptied ? 0 : c.queued);
}

INSTANTIATE_TEST_SUITE_P(Queue, QueueDrainTest, ::testing::ValuesIn(DrainCases),
                         [](const auto& info) { return info.param.name; });

// Debug builds check the lock order: a thread that holds the model's guard never takes the queue's
// lock (the rule that keeps the two locks from ever deadlocking each other).
TEST(CommandQueueLockOrderDeathTest, QueueLockUnderTheModelsGuardStopsADebugBuild) {
#ifdef NDEBUG
    GTEST_SKIP() << "the lock order is checked in debug builds only";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TDeviceState state;
    TCommandQueue queue;
    EXPECT_DEATH(
        {
            const TDeviceState::TLocked model(state);
            queue.Enqueue(cmdRequestRpm);
        },
        "the queue's lock is taken while the model's guard is held");
    EXPECT_DEATH(
        {
            const TDeviceState::TReadLocked model(state);
            static_cast<void>(queue.Count());
        },
        "the queue's lock is taken while the model's guard is held");
    // Once the guard is given back, the queue's lock is free to take.
    { const TDeviceState::TLocked model(state); }
    queue.Enqueue(cmdRequestRpm);
    EXPECT_EQ(queue.Count(), 1);
#endif
}

} // namespace
} // namespace kovarin
