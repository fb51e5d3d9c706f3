// SPDX-License-Identifier: GPL-3.0-or-later
// The worker against the scripted port on a virtual clock: the real timings (20 ms passes, 25 ms
// reads, 15 s after a reset, a periodic refresh every 101 passes) in virtual time, one pause at a
// time, so every test sees a still picture whenever it looks.

#include "WorkerFakes.h"

#include "device/CommandQueue.h"
#include "device/DeviceState.h"
#include "device/Protocol.h"
#include "device/Worker.h"
#include "tests/support/ScriptedPort.h"
#include "tests/support/VirtualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

namespace kovarin {
namespace {

using namespace std::chrono_literals;
using test::BlockOf;
using test::TCountingBeeper;
using test::TScriptedPort;
using test::TVirtualClock;
using testing::Concat;
using testing::FullRefresh;
using testing::TPassRecorder;
using TTimePoint = IClock::TTimePoint;

constexpr int Marker = TScriptedPort::Marker;
constexpr const char* DevicePath = "/dev/kovarin";

// Block 22 with every fan's speed monitoring off.
const std::vector<uint8_t> NoFanMonitored = {22, 1, 1, 1, 1, 0, 0, 0, 0, 0};

long CountOf(const std::vector<int>& log, int entry) {
    return std::count(log.begin(), log.end(), entry);
}

// Index of the n-th (1-based) marker, or the log's size when there are fewer.
size_t MarkerPosition(const std::vector<int>& log, int n) {
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i] == Marker && --n == 0) {
            return i;
        }
    }
    return log.size();
}

std::vector<int> After(const std::vector<int>& log, size_t position) {
    return position < log.size() ? std::vector<int>(log.begin() + position + 1, log.end())
                                 : std::vector<int>{};
}

// The times at which `value` went out, in order.
std::vector<TTimePoint> TimesOf(const std::vector<TScriptedPort::TSent>& sent, int value) {
    std::vector<TTimePoint> times;
    for (const auto& byte : sent) {
        if (byte.value == value) {
            times.push_back(byte.time);
        }
    }
    return times;
}

class WorkerTest : public ::testing::Test {
protected:
    WorkerTest() {
        port.AddPath(DevicePath);
        port.Open(DevicePath);
    }

    // A device that answers every request and watches no fan's speed: the periodic group is the
    // three requests alone. (Answering with zeros, it watches all four.)
    void AnswerEveryRequestNoFanMonitored() {
        port.Script(cmdRequestInitialPower, {NoFanMonitored});
        port.AnswerEveryRequest();
    }

    void StartWorker() {
        started = clock.Now();
        worker = std::make_unique<TRead>(state, queue, port, beeper, clock, [this] {
            port.Mark();
            std::scoped_lock guard(refreshLock);
            refreshTimes.push_back(clock.Now());
        });
        worker->SetPassObserver(&recorder);
        worker->SetUnansweredBlockObserver([this](int block) {
            std::scoped_lock guard(refreshLock);
            unanswered.push_back(block);
        });
        worker->Start();
    }

    std::vector<int> Unanswered() {
        std::scoped_lock guard(refreshLock);
        return unanswered;
    }

    TRefreshStage Stage() { return TDeviceState::TReadLocked(state)->refreshStage; }

    // Asks the worker to stop while it pauses; its pause must end without any time passing.
    void StopWorker() {
        const TTimePoint stopped = clock.Now();
        worker->Terminate();
        const bool endedAtOnce = clock.AwaitNoWaiter();
        if (!endedAtOnce) {
            clock.Step(); // let the pause run out, so that the worker can end at all
        }
        worker->Join();
        EXPECT_TRUE(endedAtOnce) << "the stop did not end the pause";
        EXPECT_EQ(clock.Now(), stopped) << "time passed after the stop";
    }

    // Lets virtual time run, pause by pause, until `done` holds while the worker pauses.
    template <typename TDone> void RunUntil(TDone done) {
        ASSERT_TRUE(clock.RunUntil(done)) << "the worker stopped pausing";
    }

    // Until the n-th OnRefreshComplete.
    void AwaitRefreshes(int n) {
        RunUntil([&] { return CountOf(port.Log(), Marker) >= n; });
    }

    // The loop's passes so far: a sleep through idle passes counts as all of them.
    int64_t LoopPasses() const {
        int64_t passes = 0;
        for (const TPassInfo& pass : recorder.Passes()) {
            passes += pass.passes;
        }
        return passes;
    }

    // Until `count` more of the loop's passes have ended.
    void RunPasses(int64_t count) {
        const int64_t target = LoopPasses() + count;
        RunUntil([&] { return LoopPasses() >= target; });
    }

    std::vector<TTimePoint> RefreshTimes() {
        std::scoped_lock guard(refreshLock);
        return refreshTimes;
    }

    void SetChannel(int channel, int16_t mode, int16_t outputLevel = 0, int16_t effectKind = 5) {
        TDeviceState::TLocked model(state);
        model->channels[channel - 1].mode = mode;
        model->channels[channel - 1].outputLevel = outputLevel;
        model->channels[channel - 1].effectKind = effectKind; // 5: no effect, so nothing is sent
    }

    TVirtualClock clock;
    TDeviceState state;
    TCommandQueue queue;
    TScriptedPort port{&clock};
    TCountingBeeper beeper;
    TPassRecorder recorder;
    TTimePoint started;
    std::mutex refreshLock;
    std::vector<TTimePoint> refreshTimes;
    std::vector<int> unanswered;   // blocks named by the worker, under refreshLock
    std::unique_ptr<TRead> worker; // last: stopped before the fakes it uses go away
};

TEST_F(WorkerTest, FullRefreshGoesOutInOrderAndFillsTheModel) {
    port.AnswerEveryRequest();
    port.Script(49, {{17, 10, 20, 30, 40, 1, 0, 1, 0, 0}});
    port.Script(52, {{20, 0, 0, 0, 0, 0, 180, 1, 0, 0}});
    port.Script(51, {{19, 0, 100, 0, 1, 0, 0, 0, 0, 0}});
    port.Script(57, {{24, 40, 41, 0, 0, 0, 0, 0, 0, 0}});
    port.Script(61, {{28, 10, 10, 10, 10, 1, 0, 1, 0, 0}});
    port.Script(64, {{32, 81, 0, 0, 0, 0, 0, 0, 0, 0}});
    queue.Enqueue(cmdSetPwmFrequency, 150); // left over from before the start: cleared, never sent
    StartWorker();
    AwaitRefreshes(1);
    RunPasses(20); // a second callback would show by now
    StopWorker();

    const std::vector<int> log = port.Log();
    ASSERT_GE(log.size(), 20u);
    EXPECT_EQ(std::vector<int>(log.begin(), log.begin() + 20), Concat({FullRefresh, {Marker}}));
    EXPECT_EQ(CountOf(log, Marker), 1);
    // Block 28 made channels 1 and 3 Manual: they are handed over at their output levels.
    const std::vector<int> handover = {23, 10, 25, 30};
    ASSERT_GE(log.size(), handover.size());
    EXPECT_EQ(std::vector<int>(log.end() - 4, log.end()), handover);
    EXPECT_EQ(beeper.Count(), 0);

    TDeviceState::TLocked model(state);
    EXPECT_EQ(model->channels[3].outputLevel, 40);
    EXPECT_TRUE(model->channels[2].isRotating);
    EXPECT_FALSE(model->channels[1].isRotating);
    EXPECT_EQ(model->pwmFrequency, 180);
    EXPECT_TRUE(model->visualAlarm);
    EXPECT_EQ(model->channels[0].rpm, 1171);
    EXPECT_EQ(model->channels[1].rpm, 30000000 / 256);
    EXPECT_FLOAT_EQ(model->sensors[1].scaledTemp, 20.5f);
    EXPECT_EQ(model->channels[0].mode, cmManual);
    EXPECT_EQ(model->channels[1].mode, cmAuto);
    EXPECT_FLOAT_EQ(model->channels[0].hysteresis, 5.0f);
    EXPECT_EQ(model->channels[0].curveTemp[0], 40);
}

// ---- Timing ---------------------------------------------------------------------------------------

// The device answers at once: every pass of the full refresh has a pause of exactly 20 ms. The
// first answer is read with a 25 ms time-out; once the device has answered in full, a request
// followed by another pauses first and reads with what is left of those 25 ms.
TEST_F(WorkerTest, RefreshPassesPauseTwentyMillisecondsAndReadsWaitTwentyFive) {
    port.AnswerEveryRequest();
    StartWorker();
    AwaitRefreshes(1);
    StopWorker();

    std::vector<int> timeouts(FullRefresh.size(), 5);
    timeouts.front() = 25;
    EXPECT_EQ(port.ReadTimeouts(), timeouts);
    const std::vector<TVirtualClock::TWait> waits = clock.Waits();
    ASSERT_GE(waits.size(), FullRefresh.size());
    for (size_t i = 0; i < FullRefresh.size(); ++i) {
        EXPECT_EQ(waits[i].deadline - waits[i].began, 20ms) << "pause " << i + 1;
    }
    ASSERT_EQ(RefreshTimes().size(), 1u);
    EXPECT_EQ(RefreshTimes()[0] - started, FullRefresh.size() * 20ms);
}

// On a real line the answer takes its time on the wire (11 bytes, about 11.5 ms at 9600 baud). A
// request pass waits for it and for its pause in one wait, and finds the answer there: the request
// after it goes out when it would have after a read and a pause. A device that falls silent is
// found out at the end of that wait; the request after it has the whole time-out again.
TEST_F(WorkerTest, AnswerOnTheLineAndPauseAreOneWait) {
    AnswerEveryRequestNoFanMonitored();
    port.SetAnswerTime(11ms);
    StartWorker();
    AwaitRefreshes(1);

    const std::vector<TVirtualClock::TWait> waits = clock.Waits();
    ASSERT_GE(waits.size(), FullRefresh.size());
    EXPECT_EQ(waits[0].deadline - waits[0].began, 20ms) << "the first answer is read before its pause";
    for (size_t i = 1; i < FullRefresh.size(); ++i) {
        EXPECT_EQ(waits[i].deadline - waits[i].began, 31ms) << "pass " << i + 1;
    }
    std::vector<int> timeouts(FullRefresh.size(), 0);
    timeouts.front() = 25;
    EXPECT_EQ(port.ReadTimeouts(), timeouts);
    ASSERT_EQ(RefreshTimes().size(), 1u);
    EXPECT_EQ(RefreshTimes()[0] - started, 20ms + (FullRefresh.size() - 1) * 31ms);

    // Silent from the next periodic group on.
    for (const int request : PeriodicRefreshRequests) {
        port.Script(request, {{}});
    }
    const size_t readsBefore = port.ReadTimeouts().size();
    RunUntil([&] { return port.ReadTimeouts().size() >= readsBefore + 3; });
    StopWorker();
    const std::vector<int> reads = port.ReadTimeouts();
    const std::vector<int> silent(reads.begin() + static_cast<long>(readsBefore),
                                  reads.begin() + static_cast<long>(readsBefore) + 3);
    EXPECT_EQ(silent, (std::vector<int>{0, 25, 25}));
}

// After the refresh, with nothing queued: with every channel Auto the worker waits once for all the
// idle passes up to the periodic refresh (101 passes of 20 ms; after each group, the last request's
// pause and 98 passes: 1980 ms); with a channel in Effect mode it pauses 20 ms in every pass, as the
// effects count in passes. The requests go out at the same moments either way.
struct TIdleCase {
    const char* name;
    bool effectChannel;
    std::vector<std::chrono::milliseconds> waits; // the first ones after the refresh
};

void PrintTo(const TIdleCase& row, std::ostream* out) {
    *out << row.name;
}

class IdleWaitTest : public WorkerTest, public ::testing::WithParamInterface<TIdleCase> {};

TEST_P(IdleWaitTest, WaitsAfterTheRefresh) {
    AnswerEveryRequestNoFanMonitored(); // block 28 reports every channel Auto
    StartWorker();
    AwaitRefreshes(1);
    if (GetParam().effectChannel) {
        // Effect kind 5 ticks without sending anything, so only the periodic requests go out.
        SetChannel(2, cmEffect);
        queue.WakeWorker();
    }
    const TTimePoint completed = RefreshTimes().at(0);
    RunUntil([&] { return TimesOf(port.Sent(), cmdRequestOutputLevels).size() >= 1 + 3; });
    StopWorker();

    std::vector<std::chrono::milliseconds> waits;
    for (const TVirtualClock::TWait& wait : clock.Waits()) {
        if (wait.began >= completed && waits.size() < GetParam().waits.size()) {
            waits.push_back(
                std::chrono::duration_cast<std::chrono::milliseconds>(wait.deadline - wait.began));
        }
    }
    EXPECT_EQ(waits, GetParam().waits);
    std::vector<TTimePoint> periodic;
    for (const TTimePoint sent : TimesOf(port.Sent(), cmdRequestOutputLevels)) {
        if (sent > completed) {
            periodic.push_back(sent);
        }
    }
    EXPECT_EQ(periodic,
              (std::vector<TTimePoint>{completed + 2020ms, completed + 4040ms, completed + 6060ms}));
}

INSTANTIATE_TEST_SUITE_P(
    Worker, IdleWaitTest,
    ::testing::Values(TIdleCase{"AllAuto", false, {2020ms, 20ms, 20ms, 1980ms, 20ms, 20ms, 1980ms, 20ms}},
                      // The channel turns to Effect while the worker sleeps in its first wait.
                      TIdleCase{
                          "EffectChannel", true, {2020ms, 20ms, 20ms, 20ms, 20ms, 20ms, 20ms, 20ms, 20ms}}),
    [](const auto& info) { return std::string(info.param.name); });

// A device that never answers: every block is asked for RefreshAsks times, then the refresh gives
// up. OnRefreshComplete still comes, so that the program starts, but the refresh is Incomplete (no
// change is taken) and the model keeps its values. A read that waits out its 25 ms is not followed
// by a pause; one that returns at once (a hung-up line) is followed by the ordinary 20 ms, so a
// dead line cannot turn the loop into a busy loop.
struct TSilentCase {
    const char* name;
    TScriptedPort::TSilence silence;
    bool pausesAfterRead;
    std::chrono::milliseconds passTakes;
};

void PrintTo(const TSilentCase& row, std::ostream* out) {
    *out << row.name;
}

class SilentDeviceTest : public WorkerTest, public ::testing::WithParamInterface<TSilentCase> {};

TEST_P(SilentDeviceTest, RefreshAsksEveryBlockAgainThenEndsIncompleteKeepingOldValues) {
    port.SetSilence(GetParam().silence);
    {
        TDeviceState::TLocked model(state);
        model->channels[0].outputLevel = 33;
        model->pwmFrequency = 150;
    }
    StartWorker();
    AwaitRefreshes(1);
    StopWorker();

    const std::vector<int> asked = Concat({FullRefresh, FullRefresh, FullRefresh, FullRefresh});
    EXPECT_EQ(port.Log(), Concat({asked, {Marker}}));
    ASSERT_EQ(RefreshTimes().size(), 1u);
    EXPECT_EQ(RefreshTimes()[0] - started, static_cast<long>(asked.size()) * GetParam().passTakes);
    const std::vector<TPassInfo> passes = recorder.Passes();
    ASSERT_GE(passes.size(), asked.size());
    for (size_t i = 0; i < asked.size(); ++i) {
        EXPECT_EQ(passes[i].command, asked[i]);
        EXPECT_EQ(passes[i].bytesRead, 0);
        EXPECT_EQ(passes[i].paused, GetParam().pausesAfterRead) << "pass " << i + 1;
    }
    TDeviceState::TLocked model(state);
    EXPECT_EQ(model->refreshStage, TRefreshStage::Incomplete);
    EXPECT_EQ(model->channels[0].outputLevel, 33);
    EXPECT_EQ(model->pwmFrequency, 150);
}

INSTANTIATE_TEST_SUITE_P(
    Worker, SilentDeviceTest,
    ::testing::Values(TSilentCase{"TimesOut", TScriptedPort::TSilence::TimesOut, false, 25ms},
                      TSilentCase{"HungUp", TScriptedPort::TSilence::ReturnsAtOnce, true, 20ms}),
    [](const auto& info) { return std::string(info.param.name); });

// One spoiled answer to a block that only the full refresh asks for: the block is asked for again
// as soon as the refresh's queue has run empty, and only then is the refresh read, with the block's
// values in the model. A short answer of the right block is decoded, yet asked for again too.
struct TSpoiledCase {
    const char* name;
    std::vector<uint8_t> firstAnswer;
};

void PrintTo(const TSpoiledCase& row, std::ostream* out) {
    *out << row.name;
}

class SpoiledAnswerTest : public WorkerTest, public ::testing::WithParamInterface<TSpoiledCase> {};

TEST_P(SpoiledAnswerTest, BlockIsAskedAgainBeforeTheRefreshCountsAsRead) {
    port.AnswerEveryRequest();
    const std::vector<uint8_t> general = {20, 0, 0, 0, 0, 0, 180, 1, 0, 0};
    port.Script(cmdRequestGeneral, {GetParam().firstAnswer, general});
    StartWorker();
    AwaitRefreshes(1);
    EXPECT_EQ(Stage(), TRefreshStage::Read);
    StopWorker();

    std::vector<int> log = port.Log();
    std::erase(log, TScriptedPort::DiscardMark); // the line's noise is thrown away before request 51
    ASSERT_GE(log.size(), 21u);
    EXPECT_EQ(std::vector<int>(log.begin(), log.begin() + 21),
              Concat({FullRefresh, {cmdRequestGeneral, Marker}}));
    EXPECT_EQ(RefreshTimes().size(), 1u);
    EXPECT_EQ(Unanswered(), std::vector<int>{});
    TDeviceState::TReadLocked model(state);
    EXPECT_EQ(model->pwmFrequency, 180);
    EXPECT_TRUE(model->visualAlarm);
}

INSTANTIATE_TEST_SUITE_P(
    Worker, SpoiledAnswerTest,
    ::testing::Values(TSpoiledCase{"StrayByteFirst", {165, 20, 0, 0, 0, 0, 0, 180, 1, 0}},
                      TSpoiledCase{"AnotherKnownBlock", {28, 20, 0, 0, 0, 0, 0, 180, 1, 0}},
                      TSpoiledCase{"Short", {20, 0, 0, 0, 0, 0, 180}}, TSpoiledCase{"Silent", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A block the device never answers: asked for RefreshAsks times in the refresh, then named once,
// and the refresh ends Incomplete (the program starts, no change is taken). The periodic refresh
// asks for it again, and the refresh is read once the device answers it.
TEST_F(WorkerTest, BlockNeverAnsweredLeavesTheRefreshIncompleteUntilThePeriodicRefreshReadsIt) {
    AnswerEveryRequestNoFanMonitored();
    port.Script(cmdRequestGeneral, {{}});
    StartWorker();
    AwaitRefreshes(1);
    EXPECT_EQ(Stage(), TRefreshStage::Incomplete);
    EXPECT_EQ(CountOf(port.Log(), cmdRequestGeneral), RefreshAsks);
    EXPECT_EQ(Unanswered(), std::vector<int>{20});

    // Two periodic refreshes later it still does not answer; then it does.
    RunUntil([&] { return CountOf(port.Log(), cmdRequestGeneral) >= RefreshAsks + 2; });
    EXPECT_EQ(Stage(), TRefreshStage::Incomplete);
    port.Script(cmdRequestGeneral, {{20, 0, 0, 0, 0, 0, 180, 1, 0, 0}});
    AwaitRefreshes(2);
    EXPECT_EQ(Stage(), TRefreshStage::Read);
    StopWorker();

    EXPECT_EQ(Unanswered(), std::vector<int>{20}) << "named once";
    const std::vector<int> log = port.Log();
    const std::vector<int> periodic = After(log, MarkerPosition(log, 1));
    ASSERT_GE(periodic.size(), 4u);
    EXPECT_EQ(std::vector<int>(periodic.begin(), periodic.begin() + 4),
              (std::vector<int>{49, 57, 60, cmdRequestGeneral}))
        << "the missing block goes with the periodic refresh";
    EXPECT_EQ(TDeviceState::TReadLocked(state)->pwmFrequency, 180);
}

// A monitored fan's speed is read with every periodic refresh, once, ahead of the rotation flags,
// so that a fan that turns again is named with its speed of now; with no fan monitored the group is
// the three requests it always was, and the speed stays the one the full refresh read.
struct TRpmCase {
    const char* name;
    std::vector<uint8_t> monitoring; // block 22
    std::vector<int> group;
    int32_t rpmAfter; // channel 1's, after three periodic refreshes
};

void PrintTo(const TRpmCase& row, std::ostream* out) {
    *out << row.name;
}

class PeriodicRpmTest : public WorkerTest, public ::testing::WithParamInterface<TRpmCase> {};

TEST_P(PeriodicRpmTest, MonitoredFansSpeedGoesWithThePeriodicRefresh) {
    port.AnswerEveryRequest();
    port.Script(cmdRequestInitialPower, {GetParam().monitoring});
    // Channel 1 at 1171 rpm in the full refresh, then 1500, 1875 and 2000 (periods 25600, 20000,
    // 16000 and 15000).
    port.Script(cmdRequestRpm, {{19, 0x00, 0x64, 0, 0, 0, 0, 0, 0, 0},
                                {19, 0x20, 0x4E, 0, 0, 0, 0, 0, 0, 0},
                                {19, 0x80, 0x3E, 0, 0, 0, 0, 0, 0, 0},
                                {19, 0x98, 0x3A, 0, 0, 0, 0, 0, 0, 0}});
    StartWorker();
    AwaitRefreshes(1);
    EXPECT_EQ(TDeviceState::TReadLocked(state)->channels[0].rpm, 1171);
    RunUntil([&] { return CountOf(port.Log(), cmdRequestAssignments) >= 1 + 3; });
    StopWorker();

    const std::vector<int> log = port.Log();
    const std::vector<int>& group = GetParam().group;
    EXPECT_EQ(After(log, MarkerPosition(log, 1)), Concat({group, group, group}))
        << "the group three times, nothing else";
    EXPECT_EQ(TDeviceState::TReadLocked(state)->channels[0].rpm, GetParam().rpmAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Worker, PeriodicRpmTest,
    ::testing::Values(TRpmCase{"AllMonitored", {22, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {51, 49, 57, 60}, 2000},
                      TRpmCase{"OneMonitored", {22, 1, 1, 0, 1, 0, 0, 0, 0, 0}, {51, 49, 57, 60}, 2000},
                      TRpmCase{"NoneMonitored", NoFanMonitored, {49, 57, 60}, 1171}),
    [](const auto& info) { return std::string(info.param.name); });

// A command queued while the worker sleeps through idle passes goes out when the pass under way
// would have ended, the first pass boundary after it, as it would have pass by pass; and the
// periodic refresh keeps its moment, unless the command takes the very pass the group was due in.
struct TWakeCase {
    const char* name;
    std::chrono::milliseconds queuedAt; // after the refresh completed
    int command;
    int argument;
    std::chrono::milliseconds sentAt;
    std::chrono::milliseconds periodicAt; // the group's first request
};

void PrintTo(const TWakeCase& row, std::ostream* out) {
    *out << row.name;
}

class SleepingWorkerTest : public WorkerTest, public ::testing::WithParamInterface<TWakeCase> {};

TEST_P(SleepingWorkerTest, QueuedCommandGoesOutAtTheEndOfThePassUnderWay) {
    AnswerEveryRequestNoFanMonitored();
    StartWorker();
    AwaitRefreshes(1);
    const TTimePoint completed = RefreshTimes().at(0);
    ASSERT_EQ(clock.AwaitWaiter(), completed + 2020ms) << "asleep until the periodic refresh";
    clock.Advance(GetParam().queuedAt); // not as far as the wait's end
    queue.Enqueue(GetParam().command, GetParam().argument);
    RunUntil([&] { return TimesOf(port.Sent(), cmdRequestOutputLevels).size() >= 2; });
    StopWorker();

    std::vector<TTimePoint> sent = TimesOf(port.Sent(), GetParam().command);
    std::erase_if(sent, [&](TTimePoint time) { return time <= completed; }); // the full refresh's own
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0] - completed, GetParam().sentAt);
    EXPECT_LE(sent[0] - (completed + GetParam().queuedAt), PassPause) << "within one pass";
    EXPECT_EQ(TimesOf(port.Sent(), cmdRequestOutputLevels).back() - completed, GetParam().periodicAt);
}

INSTANTIATE_TEST_SUITE_P(
    Worker, SleepingWorkerTest,
    ::testing::Values(TWakeCase{"PowerInTheFirstPass", 5ms, PowerCommand(1), 60, 20ms, 2020ms},
                      TWakeCase{"PowerMidSleep", 505ms, PowerCommand(1), 60, 520ms, 2020ms},
                      // A request is read, and its pause then ends on the same 20 ms steps.
                      TWakeCase{"RequestMidSleep", 1234ms, cmdRequestRawTemps, NoArgument, 1240ms, 2020ms},
                      // Queued in the pass that queues the group: the power command goes first.
                      TWakeCase{"PowerInTheLastPass", 2015ms, PowerCommand(1), 60, 2020ms, 2040ms}),
    [](const auto& info) { return std::string(info.param.name); });

// The last request of a periodic group leaves its pause to the sleep that follows. Whatever comes
// within that pause is handled when the pause ends, as it would have been: a queued command goes
// out then, and a new Effect channel has its first tick then.
struct TPauseCase {
    const char* name;
    bool effectChannel; // else a power command is queued
};

void PrintTo(const TPauseCase& row, std::ostream* out) {
    *out << row.name;
}

class DeferredPauseTest : public WorkerTest, public ::testing::WithParamInterface<TPauseCase> {};

TEST_P(DeferredPauseTest, WhatComesInThePauseBeforeASleepHappensWhenThePauseEnds) {
    AnswerEveryRequestNoFanMonitored();
    {
        TDeviceState::TLocked model(state);
        model->effects[0].ticksHigh = 0;
        model->effects[0].ticksLow = 0; // on and off in every tick
    }
    StartWorker();
    AwaitRefreshes(1);
    const TTimePoint completed = RefreshTimes().at(0);
    RunUntil([&] { return TimesOf(port.Sent(), cmdRequestAssignments).size() == 2; }); // the group's last
    ASSERT_EQ(TimesOf(port.Sent(), cmdRequestAssignments).back(), completed + 2060ms);
    ASSERT_EQ(clock.AwaitWaiter(), completed + 4040ms) << "its pause and the idle passes in one wait";
    clock.Advance(10ms);
    if (GetParam().effectChannel) {
        SetChannel(1, cmEffect, 0, ekBlink);
        queue.WakeWorker();
    } else {
        queue.Enqueue(PowerCommand(1), 60);
    }
    RunUntil([&] { return TimesOf(port.Sent(), cmdRequestOutputLevels).size() >= 3; });
    StopWorker();

    const std::vector<TTimePoint> power = TimesOf(port.Sent(), PowerCommand(1));
    ASSERT_FALSE(power.empty());
    EXPECT_EQ(power.front() - completed, 2080ms) << "when the pause ends";
    EXPECT_EQ(TimesOf(port.Sent(), cmdRequestOutputLevels).back() - completed, 4040ms);
}

INSTANTIATE_TEST_SUITE_P(Worker, DeferredPauseTest,
                         ::testing::Values(TPauseCase{"QueuedCommand", false},
                                           TPauseCase{"EffectChannel", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A channel that becomes an Effect channel while the worker sleeps has its first tick at the end of
// the pass under way, then one in every pass; once no channel is left in Effect mode the worker
// sleeps again.
TEST_F(WorkerTest, EffectChannelTicksEveryPassFromTheWakeOn) {
    AnswerEveryRequestNoFanMonitored();
    StartWorker();
    AwaitRefreshes(1);
    const TTimePoint completed = RefreshTimes().at(0);
    clock.Advance(505ms);
    {
        TDeviceState::TLocked model(state);
        model->effects[0].ticksHigh = 0;
        model->effects[0].ticksLow = 0; // on and off in every tick
    }
    SetChannel(1, cmEffect, 0, ekBlink);
    queue.WakeWorker();
    RunUntil([&] { return TimesOf(port.Sent(), PowerCommand(1)).size() >= 2 * 10; });
    SetChannel(1, cmAuto);
    const size_t ticks = TimesOf(port.Sent(), PowerCommand(1)).size();
    RunUntil([&] { return TimesOf(port.Sent(), cmdRequestOutputLevels).size() >= 3; });
    StopWorker();

    // Each tick switches the lamp on and off: two power commands at the same moment.
    const std::vector<TTimePoint> sent = TimesOf(port.Sent(), PowerCommand(1));
    ASSERT_EQ(sent.size(), ticks) << "no tick after the channel left Effect mode";
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i] - completed, 520ms + static_cast<int>(i / 2) * PassPause) << "command " << i;
    }
    // Back to one wait per stretch of idle passes, and the refresh keeps its moments.
    const std::vector<TVirtualClock::TWait> waits = clock.Waits();
    EXPECT_TRUE(std::any_of(waits.begin(), waits.end(), [&](const TVirtualClock::TWait& wait) {
        return wait.began > sent.back() && wait.deadline - wait.began > PassPause;
    }));
    const std::vector<TTimePoint> periodic = TimesOf(port.Sent(), cmdRequestOutputLevels);
    EXPECT_EQ(periodic.back() - completed, 4040ms);
}

TEST_F(WorkerTest, PeriodicRefreshEvery101PassesAfterTheRefresh) {
    AnswerEveryRequestNoFanMonitored();
    StartWorker();
    AwaitRefreshes(1);
    RunUntil([&] { return LoopPasses() > static_cast<int64_t>(FullRefresh.size()) + 210; });
    StopWorker();

    const std::vector<TPassInfo> passes = recorder.Passes();
    const auto completing =
        std::find_if(passes.begin(), passes.end(), [](const auto& p) { return !p.refreshPending; });
    ASSERT_EQ(completing - passes.begin(), static_cast<long>(FullRefresh.size()) - 1);

    // Passes 1..101 after the completing one are idle, the group goes out in 102..104, the next
    // group is queued 101 passes after the first and goes out in 203..205. Idle passes are slept
    // through: each report counts the passes it stands for, and numbers them on.
    std::vector<int> expected(205, -1);
    for (const int start : {101, 202}) {
        std::copy(PeriodicRefreshRequests.begin(), PeriodicRefreshRequests.end(), expected.begin() + start);
    }
    std::vector<int> actual;
    uint64_t number = completing->number + 1;
    for (auto p = completing + 1; p != passes.end() && actual.size() < expected.size(); ++p) {
        EXPECT_EQ(p->number, number);
        number += static_cast<uint64_t>(p->passes);
        actual.insert(actual.end(), static_cast<size_t>(p->passes), p->command);
        if (p->command == -1) {
            EXPECT_TRUE(p->paused && p->slept) << "idle pass " << p->number;
        }
    }
    actual.resize(std::min(actual.size(), expected.size()));
    EXPECT_EQ(actual, expected);

    // With every pass 20 ms long, a group goes out every 2.02 s.
    ASSERT_EQ(RefreshTimes().size(), 1u);
    const TTimePoint completed = RefreshTimes()[0];
    std::vector<TTimePoint> periodic;
    for (const TTimePoint sent : TimesOf(port.Sent(), cmdRequestOutputLevels)) {
        if (sent > completed) {
            periodic.push_back(sent);
        }
    }
    ASSERT_GE(periodic.size(), 2u);
    periodic.resize(2);
    EXPECT_EQ(periodic, (std::vector<TTimePoint>{completed + 2020ms, completed + 4040ms}));
}

TEST_F(WorkerTest, PowerCommandQueuedDuringRefreshGoesOutInTheNextPass) {
    port.AnswerEveryRequest();
    port.Script(cmdRequestHysteresis, {{28, 0, 0, 0, 0, 1, 0, 0, 0, 0}}); // channel 1 Manual
    SetChannel(1, cmManual);
    bool queued = false; // touched only by the worker thread, inside Read
    port.SetReadHook([&](int request) {
        if (request == 49 && !queued) {
            queued = true;
            queue.Enqueue(PowerCommand(1), 100);
        }
    });
    StartWorker();
    AwaitRefreshes(1);
    StopWorker();

    // The promotion swaps the waiting front request (55) into the power command's place at the
    // back, so it goes out last; the refresh is still complete. Channel 1 is then handed over.
    const std::vector<int> rest(FullRefresh.begin() + 2, FullRefresh.end());
    EXPECT_EQ(port.Log(), Concat({{49, 17, 100}, rest, {55, Marker, 23, 0}}));
}

TEST_F(WorkerTest, HardwareResetSendsOneBytePausesFifteenSecondsThenRefreshesAgain) {
    port.AnswerEveryRequest();
    StartWorker();
    AwaitRefreshes(1);
    queue.Enqueue(cmdResetHardware, 7); // the argument must not reach the wire
    AwaitRefreshes(2);
    StopWorker();

    EXPECT_EQ(port.Log(), Concat({FullRefresh, {Marker, cmdResetHardware}, FullRefresh, {Marker}}));
    const std::vector<TScriptedPort::TSent> sent = port.Sent();
    const auto reset = std::find_if(sent.begin(), sent.end(), [](const auto& b) { return b.value == 53; });
    ASSERT_NE(reset, sent.end());
    ASSERT_NE(reset + 1, sent.end());
    // The reset pass ends with the ordinary pause after its 15 s.
    EXPECT_EQ((reset + 1)->time - reset->time, 15s + 20ms) << "the first request after the reset";
    const std::vector<TVirtualClock::TWait> waits = clock.Waits();
    const auto pause =
        std::find_if(waits.begin(), waits.end(), [&](const auto& w) { return w.began == reset->time; });
    ASSERT_NE(pause, waits.end());
    EXPECT_EQ(pause->deadline - pause->began, 15s);
}

// The reset's request marks the model resetting (the operation does); the worker keeps it so through
// the 15 s pause and the refresh after it, and ends it with that refresh, not with any earlier one.
TEST_F(WorkerTest, ResettingLastsUntilTheRefreshAfterTheResetIsRead) {
    port.AnswerEveryRequest();
    StartWorker();
    AwaitRefreshes(1);
    {
        TDeviceState::TLocked model(state);
        model->refreshStage = TRefreshStage::Done; // as the UI makes it
        model->resetting = true;                   // as ResetHardware makes it
    }
    queue.Enqueue(cmdResetHardware);
    RunUntil([&] { return CountOf(port.Log(), cmdResetHardware) == 1; });
    ASSERT_EQ(clock.AwaitWaiter(), clock.Now() + 15s) << "in the reset pause";
    EXPECT_EQ(Stage(), TRefreshStage::Reading) << "the stage is told at once";
    EXPECT_TRUE(TDeviceState::TReadLocked(state)->resetting);
    RunUntil([&] { return CountOf(port.Log(), cmdRequestGeneral) == 2; }); // well into the refresh
    EXPECT_TRUE(TDeviceState::TReadLocked(state)->resetting);
    AwaitRefreshes(2);
    EXPECT_FALSE(TDeviceState::TReadLocked(state)->resetting);
    EXPECT_EQ(Stage(), TRefreshStage::Read);
    StopWorker();
}

TEST_F(WorkerTest, StopDuringResetPauseEndsAtOnceWithoutHandover) {
    SetChannel(1, cmManual, 55); // would be handed over by an ordinary stop
    StartWorker();
    AwaitRefreshes(1);
    queue.Enqueue(cmdResetHardware);
    RunUntil([&] { return CountOf(port.Log(), cmdResetHardware) == 1; });
    ASSERT_EQ(clock.AwaitWaiter(), clock.Now() + 15s) << "in the reset pause";
    queue.Enqueue(PowerCommand(1), 80);
    StopWorker();

    const std::vector<int> log = port.Log();
    EXPECT_EQ(After(log, MarkerPosition(log, 1)), std::vector<int>{cmdResetHardware});
}

TEST_F(WorkerTest, ShortAnswerKeepsTheOldTail) {
    port.Script(49, {{17, 10, 20, 30, 40, 5, 6, 7, 8, 9}});
    port.Script(55, {{22, 1, 1}}); // three bytes: position 3 reads 0, 4..9 keep block 17's bytes
    StartWorker();
    AwaitRefreshes(1);
    StopWorker();

    TDeviceState::TLocked model(state);
    const std::vector<bool> notMonitoring = {true, true, false, true};
    const std::vector<int> manualPower = {5, 6, 7, 8};
    for (int c = 0; c < ChannelCount; ++c) {
        EXPECT_EQ(model->channels[c].isNotMonitoringRPM, notMonitoring[c]) << "channel " << c + 1;
        EXPECT_EQ(model->channels[c].manualPower, manualPower[c]) << "channel " << c + 1;
        EXPECT_EQ(model->channels[c].outputLevel, 10 * (c + 1)) << "channel " << c + 1;
    }
    EXPECT_EQ(beeper.Count(), 0);
}

TEST_F(WorkerTest, UnknownBlocksBeepOnceEachAndStoreNothing) {
    // Then silent: neither the refresh's second asks nor a periodic request beep any more.
    port.Script(49, {{30, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {}});
    port.Script(55, {{200, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {}});
    StartWorker();
    AwaitRefreshes(1);
    RunUntil([&] { return CountOf(port.Log(), cmdRequestOutputLevels) >= RefreshAsks + 1; });
    StopWorker();

    EXPECT_EQ(beeper.Count(), 2);
    TDeviceState::TLocked model(state);
    for (const TChannelData& channel : model->channels) {
        EXPECT_EQ(channel.outputLevel, 0);
        EXPECT_FALSE(channel.isRotating);
        EXPECT_FALSE(channel.isNotMonitoringRPM);
        EXPECT_EQ(channel.manualPower, 0);
    }
}

// An answer is decoded only when it carries the block its request brings. A stray byte that is a
// block number (28, the modes) shifts the next answer into a block it is not: nothing of it is
// stored, the line is flushed before the next request, and no beep sounds for a known block.
struct TOutOfStepCase {
    const char* name;
    int request;
    std::vector<uint8_t> answer;
    bool decoded;
};

void PrintTo(const TOutOfStepCase& row, std::ostream* out) {
    *out << row.name;
}

const TOutOfStepCase OutOfStepCases[] = {
    {"StrayModesBlockInsteadOfOutputLevels", 49, {28, 17, 10, 20, 30, 40, 1, 1, 1, 1}, false},
    {"OutputLevelsInsteadOfModes", 61, {17, 9, 9, 9, 9, 1, 2, 1, 2, 0}, false},
    {"ModesShortButTheirOwn", 61, {28, 9, 9, 9, 9, 1, 1}, true},
};

class WorkerBlockCheckTest : public WorkerTest, public ::testing::WithParamInterface<TOutOfStepCase> {};

TEST_P(WorkerBlockCheckTest, DecodesOnlyTheRequestsOwnBlock) {
    const TOutOfStepCase& row = GetParam();
    port.Script(row.request, {row.answer});
    StartWorker();
    AwaitRefreshes(1);
    StopWorker();

    {
        TDeviceState::TLocked model(state);
        EXPECT_EQ(model->modesRead, row.decoded);
        EXPECT_EQ(model->channels[0].mode, row.decoded ? cmManual : cmAuto);
        EXPECT_EQ(model->channels[0].hysteresis, row.decoded ? 4.5f : 0.0f);
        for (const TChannelData& channel : model->channels) {
            EXPECT_EQ(channel.outputLevel, 0) << "nothing answered block 17 as its own";
        }
    }
    EXPECT_EQ(beeper.Count(), 0);
    // Flushed before the next request, as after any answer out of step (the short one included).
    const std::vector<int> log = port.Log();
    const auto request = std::find(log.begin(), log.end(), row.request);
    ASSERT_NE(request, log.end());
    EXPECT_EQ(*(request + 1), TScriptedPort::DiscardMark);
}

INSTANTIATE_TEST_SUITE_P(Worker, WorkerBlockCheckTest, ::testing::ValuesIn(OutOfStepCases),
                         [](const auto& info) { return std::string(info.param.name); });

// After a stop: Manual channels are handed to the device at their level, Effect channels are
// switched off, Curve channels go to their failsafe (their own table below), any other mode sends
// nothing.
struct THandoverCase {
    const char* name;
    std::array<int16_t, ChannelCount> modes;
    std::array<int16_t, ChannelCount> levels;
    std::vector<int> expected;
};

void PrintTo(const THandoverCase& row, std::ostream* out) {
    *out << row.name;
}

class HandoverTest : public WorkerTest, public ::testing::WithParamInterface<THandoverCase> {};

TEST_P(HandoverTest, LastBytesHandTheChannelsOver) {
    for (int c = 0; c < ChannelCount; ++c) {
        SetChannel(c + 1, GetParam().modes[c], GetParam().levels[c]);
    }
    StartWorker();
    AwaitRefreshes(1);
    StopWorker();

    const std::vector<int> log = port.Log();
    EXPECT_EQ(After(log, MarkerPosition(log, 1)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Worker, HandoverTest,
    ::testing::Values(THandoverCase{"ManualAndEffect",
                                    {cmManual, cmEffect, cmAuto, cmAuto},
                                    {55, 70, 20, 30},
                                    {23, 55, 18, 0}},
                      THandoverCase{"AllAuto", {cmAuto, cmAuto, cmAuto, cmAuto}, {10, 20, 30, 40}, {}},
                      THandoverCase{"LowEightBitsOfTheLevel",
                                    {cmEffect, 4, cmManual, cmEffect},
                                    {1, 2, 300, 4},
                                    {17, 0, 25, 44, 20, 0}},
                      THandoverCase{"AllManual",
                                    {cmManual, cmManual, cmManual, cmManual},
                                    {0, 100, 7, 255},
                                    {23, 0, 24, 100, 25, 7, 26, 255}}),
    [](const auto& info) { return std::string(info.param.name); });

// A Curve channel goes to its failsafe, never to its last power: `auto` clears its bit in the
// manual mask (a fixed power without a probe: the device's curve would have no temperature), a
// fixed power is handed over as Manual at that power.
struct TCurveHandoverCase {
    const char* name;
    int16_t failsafe;
    int16_t sensorIndex;
    bool handedBackAlready; // the failsafe has cleared the bit during the run
    std::vector<int> expected;
};

void PrintTo(const TCurveHandoverCase& row, std::ostream* out) {
    *out << row.name;
}

class CurveHandoverTest : public WorkerTest, public ::testing::WithParamInterface<TCurveHandoverCase> {};

TEST_P(CurveHandoverTest, CurveChannelGoesToItsFailsafe) {
    SetChannel(1, cmManual, 55);
    SetChannel(3, cmCurve, 80); // its last power: 80 %, never handed over
    {
        TDeviceState::TLocked model(state);
        model->channels[2].hasCurve = true;
        model->channels[2].curveFailsafe = GetParam().failsafe;
        model->channels[2].sensorIndex = GetParam().sensorIndex;
        model->channels[2].curveHandedBack = GetParam().handedBackAlready;
    }
    StartWorker();
    AwaitRefreshes(1);
    StopWorker();

    const std::vector<int> log = port.Log();
    EXPECT_EQ(After(log, MarkerPosition(log, 1)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Worker, CurveHandoverTest,
    ::testing::Values(TCurveHandoverCase{"AutoClearsTheBit", CurveFailsafeAuto, 2, false, {22, 1, 23, 55}},
                      TCurveHandoverCase{"AutoAlreadyHandedBack", CurveFailsafeAuto, 2, true, {23, 55}},
                      TCurveHandoverCase{
                          "AutoWithoutProbeIsFull", CurveFailsafeAuto, 0, false, {23, 55, 19, 100, 25, 100}},
                      TCurveHandoverCase{"FixedPowerAsManual", 35, 2, false, {23, 55, 19, 35, 25, 35}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkerTest, EffectsRunOnlyWhileNoRefreshIsPending) {
    port.AnswerEveryRequest();
    // Block 28 tells the modes; the model keeps a mode byte of 2 as it is, so channel 1 stays the
    // Effect channel that the UI would make it again.
    port.Script(cmdRequestHysteresis, {{28, 0, 0, 0, 0, cmEffect, 0, 0, 0, 0}});
    SetChannel(1, cmEffect, 0, ekBlink);
    {
        TDeviceState::TLocked model(state);
        model->effects[0].ticksHigh = 0;
        model->effects[0].ticksLow = 0; // on and off in every tick
    }
    const auto blinkedAfter = [this](int refreshes) {
        return [this, refreshes] {
            const std::vector<int> rest = After(port.Log(), MarkerPosition(port.Log(), refreshes));
            const std::array<int, 2> switchedOn = {17, 100};
            return std::search(rest.begin(), rest.end(), switchedOn.begin(), switchedOn.end()) != rest.end();
        };
    };
    StartWorker();
    RunUntil(blinkedAfter(1));
    queue.Enqueue(cmdResetHardware);
    RunUntil(blinkedAfter(2));
    StopWorker();

    const std::vector<int> log = port.Log();
    const size_t first = MarkerPosition(log, 1);
    EXPECT_EQ(std::vector<int>(log.begin(), log.begin() + first), FullRefresh);
    EXPECT_EQ(std::vector<int>(log.begin() + first + 1, log.begin() + first + 5),
              (std::vector<int>{17, 100, 17, 0}));
    // From the reset to the end of its refresh the lamp gets nothing.
    const auto reset = std::find(log.begin(), log.end(), cmdResetHardware);
    ASSERT_NE(reset, log.end());
    const auto second = log.begin() + MarkerPosition(log, 2);
    EXPECT_EQ(std::vector<int>(reset + 1, second), FullRefresh);
}

TEST_F(WorkerTest, JoinIsHarmlessWhenNeverStartedOrAlreadyJoined) {
    TRead idle(state, queue, port, beeper, clock, {});
    idle.Join();
    idle.Terminate();
    idle.Join();
    EXPECT_TRUE(port.Log().empty());

    StartWorker();
    AwaitRefreshes(1);
    StopWorker();
    const size_t sent = port.Log().size();
    worker->Join();
    worker->Start(); // a worker runs once
    worker->Join();
    EXPECT_EQ(port.Log().size(), sent);
}

} // namespace
} // namespace kovarin
