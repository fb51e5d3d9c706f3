// SPDX-License-Identifier: GPL-3.0-or-later
// The worker keeping its link, against the scripted port on the virtual clock: a device that goes
// away and comes back, one that stops answering, a system sleep, a loss during the reset pause or
// at the stop, and line noise. Real timings (2 s between searches, 5 s to "not responding", 2 s of
// sleep) in virtual time.

#include "WorkerFakes.h"

#include "device/CommandQueue.h"
#include "device/DeviceState.h"
#include "device/Protocol.h"
#include "device/Worker.h"
#include "tests/support/FakePortWatch.h"
#include "tests/support/ScriptedPort.h"
#include "tests/support/VirtualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kovarin {
namespace {

using namespace std::chrono_literals;
using test::DeviceProbeAnswer;
using test::TCountingBeeper;
using test::TFakePortWatch;
using test::TScriptedPort;
using test::TVirtualClock;
using testing::Concat;
using testing::FullRefresh;
using TTimePoint = IClock::TTimePoint;

constexpr int Marker = TScriptedPort::Marker;
constexpr int LostMark = TScriptedPort::LostMark;
constexpr int DiscardMark = TScriptedPort::DiscardMark;
constexpr const char* DevicePath = "/dev/kovarin";

// What follows the last occurrence of `entry` in the log.
std::vector<int> AfterLast(const std::vector<int>& log, int entry) {
    const auto found = std::find(log.rbegin(), log.rend(), entry);
    return found == log.rend() ? std::vector<int>{} : std::vector<int>(found.base(), log.end());
}

std::vector<int> Head(const std::vector<int>& bytes, size_t count) {
    return std::vector<int>(bytes.begin(), bytes.begin() + static_cast<long>(std::min(count, bytes.size())));
}

struct TLinkChange {
    TLinkState linkState;
    TTimePoint at;
};

class LinkKeepingWorkerTest : public ::testing::Test {
protected:
    LinkKeepingWorkerTest() {
        port.AddPath(DevicePath);
        port.Script(cmdProbe, {DeviceProbeAnswer});
        port.AnswerEveryRequest();
        port.Open(DevicePath);
        TDeviceState::TLocked model(state);
        model->portPath = DevicePath;
        for (auto& channel : model->channels) {
            channel.effectKind = 5; // no effect: an Effect channel sends nothing unless a test says so
        }
    }

    void StartWorker() {
        worker = std::make_unique<TRead>(state, queue, port, beeper, clock, [this] { port.Mark(); });
        auto ownWatch = std::make_unique<TFakePortWatch>();
        watch = ownWatch.get();
        worker->SetPortWatch(std::move(ownWatch));
        worker->SetPortInUseObserver([this](const std::string& path) {
            std::scoped_lock guard(lock);
            namedInUse.push_back(path);
        });
        worker->SetLinkObserver([this] {
            TLinkState now;
            {
                TDeviceState::TLocked model(state);
                now = model->linkState;
            }
            std::scoped_lock guard(lock);
            changes.push_back({now, clock.Now()});
        });
        worker->Start();
        AwaitRefreshes(1);
    }

    void StopWorker() {
        const TTimePoint stopped = clock.Now();
        worker->Terminate();
        const bool endedAtOnce = clock.AwaitNoWaiter();
        if (!endedAtOnce) {
            clock.Step();
        }
        worker->Join();
        EXPECT_TRUE(endedAtOnce) << "the stop did not end the wait";
        EXPECT_EQ(clock.Now(), stopped) << "time passed after the stop";
    }

    template <typename TDone> void RunUntil(TDone done) {
        ASSERT_TRUE(clock.RunUntil(done)) << "the worker stopped waiting";
    }
    void AwaitRefreshes(int n) {
        RunUntil([&] {
            const std::vector<int> log = port.Log();
            return std::count(log.begin(), log.end(), Marker) >= n;
        });
    }
    // Exactly `span` of virtual time: a wait that would end later is left waiting, as it would be.
    void RunFor(std::chrono::nanoseconds span) {
        const TTimePoint until = clock.Now() + span;
        for (;;) {
            const std::optional<TTimePoint> deadline = clock.AwaitWaiter();
            ASSERT_TRUE(deadline.has_value()) << "the worker stopped waiting";
            if (*deadline > until) {
                clock.Advance(until - clock.Now());
                return;
            }
            clock.Step();
        }
    }

    std::vector<TLinkChange> Changes() {
        std::scoped_lock guard(lock);
        return changes;
    }
    std::vector<TLinkState> States() {
        std::vector<TLinkState> states;
        for (const TLinkChange& change : Changes()) {
            states.push_back(change.linkState);
        }
        return states;
    }
    TLinkState LinkState() {
        TDeviceState::TLocked model(state);
        return model->linkState;
    }

    void SetChannel(int channel, int16_t mode, int16_t manualPower) {
        TDeviceState::TLocked model(state);
        model->channels[channel - 1].mode = mode;
        model->channels[channel - 1].manualPower = manualPower;
    }

    // The device comes back from a power loss: it reports every channel as Auto, and initial
    // powers of 5 (blocks 28 and 22).
    void ScriptFactoryDevice() {
        port.Script(61, {{28, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
        port.Script(55, {{22, 0, 0, 0, 0, 5, 5, 5, 5, 0}});
    }

    TVirtualClock clock;
    TDeviceState state;
    TCommandQueue queue;
    TScriptedPort port{&clock};
    TCountingBeeper beeper;
    std::mutex lock;
    TFakePortWatch* watch = nullptr;     // owned by the worker
    std::vector<std::string> namedInUse; // what the worker named as in use by another program
    std::vector<TLinkChange> changes;
    std::unique_ptr<TRead> worker;
};

// ---- Lost and found ----------------------------------------------------------------------------------

// From the loss on nothing is sent; the search tries the port it had, and a round begins every 2 s
// exactly, with nothing but the 2 s wait in between.
TEST_F(LinkKeepingWorkerTest, LostDeviceIsLookedForEveryTwoSecondsWithoutSending) {
    StartWorker();
    // The device goes while the worker waits for an answer: the loss shows at once. (While the
    // worker sleeps through idle passes it shows at the next request, as a hang-up does.)
    RunUntil([&] { return AfterLast(port.Log(), Marker).size() == 1; }); // the first periodic request
    port.Lose();
    const TTimePoint lost = clock.Now();
    RunUntil([&] { return port.EventTimes(std::string("open ") + DevicePath).size() >= 5; });
    StopWorker();

    EXPECT_EQ(AfterLast(port.Log(), LostMark), std::vector<int>{}) << "nothing sent while lost";
    EXPECT_EQ(States(), std::vector<TLinkState>{TLinkState::Lost});
    const std::vector<TTimePoint> rounds = port.EventTimes(std::string("open ") + DevicePath);
    ASSERT_EQ(rounds.size(), 5u); // the open at set-up, then four rounds
    for (size_t k = 2; k < rounds.size(); ++k) {
        EXPECT_EQ(rounds[k] - rounds[k - 1], 2s) << "round " << k;
    }
    EXPECT_LE(rounds[1] - lost, 20ms) << "the first round follows the loss at once";
    for (const TVirtualClock::TWait& wait : clock.Waits()) {
        if (wait.began > lost) {
            EXPECT_EQ(wait.deadline - wait.began, 2s) << "only the search interval is waited while lost";
        }
    }
}

// The device is back: the probe, the 19 requests, then the user's settings, whatever the returning
// device reports, in the order the queue gives them (power commands first, the one queued last
// first); then the effects run again. The returning device's report of modes and initial powers
// does not replace the user's.
TEST_F(LinkKeepingWorkerTest, ReattachRefreshesThenRestoresMaskAndPowersThenEffectsRun) {
    StartWorker();
    SetChannel(1, cmManual, 60);
    SetChannel(2, cmEffect, 0);
    SetChannel(3, cmManual, 30);
    {
        TDeviceState::TLocked model(state);
        model->channels[1].effectKind = ekFlicker; // at rest: power 0 on every pass
    }
    port.Lose();
    RunUntil([&] { return LinkState() == TLinkState::Lost; });
    ScriptFactoryDevice();
    port.AddPath(DevicePath); // plugged in again
    const std::vector<int> expected =
        Concat({{cmdProbe}, FullRefresh, {PowerCommand(3), 30, PowerCommand(1), 60, cmdSetManualMask, 7}});
    RunUntil([&] { return AfterLast(port.Log(), LostMark).size() >= expected.size() + 4; });
    StopWorker();

    const std::vector<int> wire = AfterLast(port.Log(), LostMark);
    EXPECT_EQ(Head(wire, expected.size()), expected);
    EXPECT_EQ(std::vector<int>(wire.begin() + static_cast<long>(expected.size()),
                               wire.begin() + static_cast<long>(expected.size()) + 4),
              (std::vector<int>{PowerCommand(2), 0, PowerCommand(2), 0}))
        << "the effect runs again after the settings";
    EXPECT_EQ(std::count(wire.begin(), wire.end(), Marker), 0) << "no OnRefreshComplete for a reattach";
    EXPECT_EQ(States(), (std::vector<TLinkState>{TLinkState::Lost, TLinkState::Connected}));
    TDeviceState::TLocked model(state);
    EXPECT_EQ(model->channels[0].mode, cmManual);
    EXPECT_EQ(model->channels[0].manualPower, 60);
    EXPECT_EQ(model->channels[1].mode, cmEffect);
    EXPECT_EQ(model->channels[2].manualPower, 30);
    EXPECT_EQ(model->channels[3].mode, cmAuto);
    EXPECT_EQ(model->channels[3].manualPower, 0)
        << "the power an Auto channel will have in Manual is kept too";
    EXPECT_EQ(model->portPath, DevicePath);
}

// After the loss the search opens the port it had and the ports that appeared after the link last
// answered well, nothing else. A port that appeared while the device was connected, or was there
// all along, belongs to another program and is never opened. Each new port hears the probe once,
// at the first round after it appeared, whatever it answers: a silent one, a device with a foreign
// signature, a path that now names a different kind of file. A port that appears again is new
// again. The device found on a new path is used there.
TEST_F(LinkKeepingWorkerTest, SearchOpensOnlyItsOwnPortAndPortsThatAppearedAfterTheLoss) {
    const std::string whileConnected = "/dev/ttyUSB0", allAlong = "/dev/ttyUSB1", silent = "/dev/ttyUSB2",
                      foreign = "/dev/ttyACM0", wrongFile = "/dev/ttyACM1", returned = "/dev/ttyUSB3";
    for (const std::string& path : {whileConnected, allAlong, silent, foreign}) {
        port.AddPath(path);
    }
    port.AddPath(wrongFile, TOpenResult::Failed); // a regular file left at the name
    for (const std::string& path : {whileConnected, allAlong, silent}) {
        port.Script(cmdProbe, {{}}, path);
    }
    port.Script(cmdProbe, {{18, 16, 0, 0, 0, 17, 0, 0, 0, 0}}, foreign);
    StartWorker();
    watch->Appear(whileConnected);
    const int settled = watch->Settles();
    RunUntil([&] { return watch->Settles() > settled; }); // the next good answer
    port.Lose();
    RunUntil([&] { return LinkState() == TLinkState::Lost; });
    for (const std::string& path : {silent, foreign, wrongFile}) {
        watch->Appear(path);
    }
    RunFor(10s);
    watch->Appear(silent); // unplugged and plugged in again
    RunFor(3s);
    EXPECT_EQ(LinkState(), TLinkState::Lost);
    port.AddPath(returned); // the adapter comes back under a new name
    watch->Appear(returned);
    RunUntil([&] { return LinkState() == TLinkState::Connected; });
    StopWorker();

    EXPECT_FALSE(port.WasOpened(whileConnected));
    EXPECT_FALSE(port.WasOpened(allAlong));
    EXPECT_EQ(port.EventTimes("open " + silent).size(), 2u) << "once for each appearance";
    EXPECT_EQ(port.EventTimes("open " + foreign).size(), 1u);
    EXPECT_EQ(port.EventTimes("open " + wrongFile).size(), 1u);
    const std::vector<std::string> events = port.Events();
    for (size_t i = 0; i < events.size(); ++i) {
        for (const std::string& path : {silent, foreign}) {
            if (events[i] == "open " + path) {
                EXPECT_EQ(std::vector<std::string>(events.begin() + static_cast<long>(i) + 1,
                                                   events.begin() + static_cast<long>(i) + 4),
                          (std::vector<std::string>{"send 50", "read 10/25ms", "close " + path}));
            }
        }
    }
    TDeviceState::TLocked model(state);
    EXPECT_EQ(model->portPath, returned);
}

// A new port that cannot be opened for now has not been touched, so it is tried again at every
// round: one that another program holds is named as in use, once; one that refuses permission is
// waited for quietly (udev gives a new node its group a moment after the kernel makes it). Once it
// opens, the device is found there. A port that has gone again is tried no more.
struct TRefusalCase {
    const char* name;
    TOpenResult opened;
    bool kept;
    bool named;
};

class NewPortRefusalTest : public LinkKeepingWorkerTest,
                           public ::testing::WithParamInterface<TRefusalCase> {};

TEST_P(NewPortRefusalTest, KeptOnlyWhileItMayStillOpen) {
    const std::string path = "/dev/ttyUSB7";
    StartWorker();
    port.Lose();
    RunUntil([&] { return LinkState() == TLinkState::Lost; });
    if (GetParam().opened != TOpenResult::Absent) {
        port.AddPath(path, GetParam().opened);
    }
    watch->Appear(path);
    RunFor(7s);
    // Rounds at 0, 2, 4 and 6 s after the loss; the first may have looked before the port appeared.
    const size_t opens = port.EventTimes("open " + path).size();
    if (GetParam().kept) {
        EXPECT_GE(opens, 3u);
    } else {
        EXPECT_EQ(opens, 1u);
    }
    {
        std::scoped_lock guard(lock);
        EXPECT_EQ(namedInUse, GetParam().named ? std::vector<std::string>{path} : std::vector<std::string>{});
    }
    port.AddPath(path); // free, and the device answers there
    if (GetParam().kept) {
        RunUntil([&] { return LinkState() == TLinkState::Connected; });
    } else {
        RunFor(3s);
        EXPECT_EQ(port.EventTimes("open " + path).size(), opens);
        EXPECT_EQ(LinkState(), TLinkState::Lost);
    }
    StopWorker();
}

INSTANTIATE_TEST_SUITE_P(Refusals, NewPortRefusalTest,
                         ::testing::Values(TRefusalCase{"InUse", TOpenResult::Busy, true, true},
                                           TRefusalCase{"NoPermissionYet", TOpenResult::NoPermission, true,
                                                        false},
                                           TRefusalCase{"GoneAgain", TOpenResult::Absent, false, false},
                                           TRefusalCase{"NotATerminal", TOpenResult::Failed, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A burst of ports that appear while the device is away: each is probed once, the rounds keep
// their 2 s rhythm (a long round is followed by the next at once, never by a flurry), and the
// search goes on with the port it had alone.
TEST_F(LinkKeepingWorkerTest, BurstOfNewPortsIsProbedOnceEachWithoutSpinning) {
    std::vector<std::string> burst;
    for (int n = 0; n < 100; ++n) {
        burst.push_back("/dev/ttyACM" + std::to_string(n));
        if (n % 2 == 0) { // the other half has gone again by the time the search looks
            port.AddPath(burst.back());
            port.Script(cmdProbe, {{}}, burst.back());
        }
    }
    StartWorker();
    port.Lose();
    RunUntil([&] { return LinkState() == TLinkState::Lost; });
    for (const std::string& path : burst) {
        watch->Appear(path);
    }
    RunFor(10s);
    StopWorker();

    for (const std::string& path : burst) {
        EXPECT_EQ(port.EventTimes("open " + path).size(), 1u) << path;
    }
    // 50 silent probes take 1.25 s: the round that holds them still ends on the 2 s rhythm.
    const std::vector<TTimePoint> rounds = port.EventTimes(std::string("open ") + DevicePath);
    ASSERT_GE(rounds.size(), 6u);
    for (size_t k = 2; k < rounds.size(); ++k) {
        EXPECT_EQ(rounds[k] - rounds[k - 1], 2s) << "round " << k;
    }
}

// A loss while the first refresh is still under way: the reattach's refresh takes its place and
// completes the start-up as it would have (OnRefreshComplete once, no restore of settings the user
// never made).
TEST_F(LinkKeepingWorkerTest, LossDuringTheFirstRefreshFinishesItAfterTheReattach) {
    port.SetReadHook([this](int request) {
        if (request == 58) {
            port.SetReadHook(nullptr);
            port.Lose(TOpenResult::Opened); // the path stays: found again at the next round
        }
    });
    worker = std::make_unique<TRead>(state, queue, port, beeper, clock, [this] { port.Mark(); });
    worker->Start();
    AwaitRefreshes(1);
    RunFor(100ms);
    StopWorker();

    const std::vector<int> wire = AfterLast(port.Log(), LostMark);
    EXPECT_EQ(Head(wire, FullRefresh.size() + 2), Concat({{cmdProbe}, FullRefresh, {Marker}}));
    const std::vector<int> log = port.Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), Marker), 1);
}

// ---- Not responding ----------------------------------------------------------------------------------

// The device stops answering: after more than 5 s without a whole answer of the right block the link
// is not responding, at the end of the first pass past that mark; the next good answer makes it
// connected again. The port is never given up meanwhile.
TEST_F(LinkKeepingWorkerTest, NotRespondingAfterFiveSecondsWithoutAGoodAnswer) {
    StartWorker();
    // The last good answer: read with the whole time-out, or with what a pause before it left.
    const TTimePoint lastGood =
        std::max(port.EventTimes("read 10/25ms").back(), port.EventTimes("read 10/5ms").back());
    for (const int request : PeriodicRefreshRequests) {
        port.Script(request, {{}}); // silence
    }
    port.Script(cmdRequestRpm, {{}}); // asked with the group while a fan is monitored
    RunUntil([&] { return LinkState() == TLinkState::NotResponding; });
    const TTimePoint notResponding = Changes().back().at;
    EXPECT_GT(notResponding - lastGood, 5s);
    EXPECT_LE(notResponding - lastGood, 5s + 45ms) << "within one pass of the limit";

    port.Script(49, {{17, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
    RunUntil([&] { return LinkState() == TLinkState::Connected; });
    StopWorker();
    EXPECT_EQ(States(), (std::vector<TLinkState>{TLinkState::NotResponding, TLinkState::Connected}));
    EXPECT_EQ(port.EventTimes(std::string("open ") + DevicePath).size(), 1u) << "no search";
}

// Answers that arrive but are no use (short, or the wrong block) do not count as answers.
TEST_F(LinkKeepingWorkerTest, ShortOrWrongAnswersDoNotKeepTheLinkConnected) {
    StartWorker();
    port.Script(49, {{17, 1, 2}});
    port.Script(57, {{30, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
    port.Script(60, {{24, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
    port.Script(cmdRequestRpm, {{19, 0, 0, 0}}); // asked with the group while a fan is monitored
    RunUntil([&] { return LinkState() == TLinkState::NotResponding; });
    StopWorker();
}

// The 15 s after a hardware reset are the device's own: nobody asks it anything, so they do not
// count towards "not responding".
TEST_F(LinkKeepingWorkerTest, TheResetPauseDoesNotCountAsSilence) {
    StartWorker();
    queue.Enqueue(cmdResetHardware);
    AwaitRefreshes(2);
    RunFor(1s);
    StopWorker();
    EXPECT_EQ(States(), std::vector<TLinkState>{});
}

// ---- Sleep -------------------------------------------------------------------------------------------

// A sleep shows as the time since boot running ahead of the steady time. More than 2 s of it: the
// full refresh and the user's settings on the open port, no probe, no search; less: nothing. The
// worker notices it at the end of the wait it is in when the machine resumes: asleep through idle
// passes, that is when the periodic refresh falls due, and the full refresh then takes the periodic
// group's place.
struct TSleepCase {
    const char* name;
    std::chrono::milliseconds asleep;
    bool refreshes;
};

class SleepTest : public LinkKeepingWorkerTest, public ::testing::WithParamInterface<TSleepCase> {};

TEST_P(SleepTest, RefreshAndRestoreOnTheOpenPortAfterMoreThanTwoSeconds) {
    StartWorker();
    SetChannel(1, cmManual, 40);
    ScriptFactoryDevice();
    RunFor(100ms);
    const size_t before = port.Log().size();
    const TTimePoint resumed = clock.Now();
    clock.Suspend(GetParam().asleep);
    RunFor(2500ms); // the periodic refresh falls due once in this time, 2020 ms after the refresh
    StopWorker();

    const std::vector<int> log = port.Log();
    const std::vector<int> after(log.begin() + static_cast<long>(before), log.end());
    const std::vector<int> handover = {23, 0};
    // Every fan is monitored (block 22 all zeros): the speed goes with the periodic group.
    const std::vector<int> periodic = Concat(
        {{cmdRequestRpm}, std::vector<int>(PeriodicRefreshRequests.begin(), PeriodicRefreshRequests.end())});
    if (GetParam().refreshes) {
        EXPECT_EQ(after, Concat({FullRefresh, {PowerCommand(1), 40, cmdSetManualMask, 1}, handover}));
    } else {
        EXPECT_EQ(after, Concat({periodic, handover}));
    }
    const std::vector<TScriptedPort::TSent> sent = port.Sent();
    const auto first =
        std::find_if(sent.begin(), sent.end(), [&](const auto& b) { return b.time > resumed; });
    ASSERT_NE(first, sent.end());
    EXPECT_EQ(first->time - resumed, 1920ms) << "at the end of the wait under way";
    EXPECT_EQ(port.EventTimes(std::string("open ") + DevicePath).size(), 1u) << "the port stays open";
    TDeviceState::TLocked model(state);
    EXPECT_EQ(model->channels[0].mode, cmManual);
    EXPECT_EQ(model->channels[0].manualPower, 40);
}

INSTANTIATE_TEST_SUITE_P(Sleeps, SleepTest,
                         ::testing::Values(TSleepCase{"TenMinutes", 600s, true},
                                           TSleepCase{"JustOverTwo", 2001ms, true},
                                           TSleepCase{"TwoSeconds", 2000ms, false},
                                           TSleepCase{"OneSecond", 1000ms, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The adapter re-enumerated while the machine slept: the first send after the wake finds the port
// lost, and the full reattach follows (probe, refresh, settings).
TEST_F(LinkKeepingWorkerTest, SleepThatLostThePortGetsTheFullReattach) {
    StartWorker();
    SetChannel(1, cmManual, 40);
    clock.Suspend(30min);
    port.Lose(TOpenResult::Opened);
    const std::vector<int> expected =
        Concat({{cmdProbe}, FullRefresh, {PowerCommand(1), 40, cmdSetManualMask, 1}});
    RunUntil([&] { return AfterLast(port.Log(), LostMark).size() >= expected.size(); });
    StopWorker();
    EXPECT_EQ(Head(AfterLast(port.Log(), LostMark), expected.size()), expected);
}

// ---- Reset pause and stop ----------------------------------------------------------------------------

// The device goes away during the 15 s after a reset: the refresh that follows meets the loss, the
// device is found again, and that refresh completes the reset as it would have.
TEST_F(LinkKeepingWorkerTest, LossDuringTheResetPause) {
    StartWorker();
    queue.Enqueue(cmdResetHardware);
    RunUntil([&] { return port.Log().back() == cmdResetHardware; });
    port.Lose(TOpenResult::Opened);
    AwaitRefreshes(2);
    StopWorker();
    EXPECT_EQ(Head(AfterLast(port.Log(), LostMark), FullRefresh.size() + 2),
              Concat({{cmdProbe}, FullRefresh, {Marker}}));
}

// A stop while the device is lost ends the worker at once, with no handover (there is nothing to
// hand it to) and no port opened after it.
TEST_F(LinkKeepingWorkerTest, StopWhileLostEndsAtOnceWithoutHandover) {
    SetChannel(1, cmManual, 40);
    StartWorker();
    port.Lose();
    RunUntil([&] { return LinkState() == TLinkState::Lost; });
    RunFor(3s);
    const size_t opens = port.EventTimes(std::string("open ") + DevicePath).size();
    StopWorker();
    EXPECT_EQ(AfterLast(port.Log(), LostMark), std::vector<int>{});
    EXPECT_EQ(port.BytesAfterClose(), std::vector<int>{});
    EXPECT_EQ(port.EventTimes(std::string("open ") + DevicePath).size(), opens);
}

// ---- Line noise --------------------------------------------------------------------------------------

// After an answer that is short or carries a block the request cannot bring, the input is thrown
// away right before the next request (not before a set command in between); a clean line never
// sees a discard.
struct TNoiseCase {
    const char* name;
    std::vector<uint8_t> answerTo49;
    bool discards;
};

class LineNoiseTest : public LinkKeepingWorkerTest, public ::testing::WithParamInterface<TNoiseCase> {};

TEST_P(LineNoiseTest, DiscardBeforeTheNextRequest) {
    port.Script(49, {GetParam().answerTo49, {17, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
    queue.Enqueue(cmdSetPwmFrequency, 150); // cleared at the start: the worker's own queue
    StartWorker();
    StopWorker();

    const std::vector<int> log = port.Log();
    const long discards = std::count(log.begin(), log.end(), DiscardMark);
    if (!GetParam().discards) {
        EXPECT_EQ(discards, 0);
        return;
    }
    EXPECT_EQ(discards, 1);
    const auto discard = std::find(log.begin(), log.end(), DiscardMark);
    ASSERT_NE(discard + 1, log.end());
    EXPECT_EQ(*(discard - 1), 49) << "the noisy answer was the one to request 49";
    EXPECT_EQ(*(discard + 1), 55) << "the discard comes right before the next request";
}

INSTANTIATE_TEST_SUITE_P(
    Answers, LineNoiseTest,
    ::testing::Values(TNoiseCase{"Clean", {17, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
                      TNoiseCase{"Short", {17, 0, 0, 0, 0}, true}, TNoiseCase{"OneByte", {17}, true},
                      TNoiseCase{"StrayByteFirst", {165, 17, 0, 0, 0, 0, 0, 0, 0, 0}, true},
                      TNoiseCase{"AnotherKnownBlock", {24, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A set command between the noisy answer and the next request goes out as it is; the discard waits
// for the request.
TEST_F(LinkKeepingWorkerTest, SetCommandsDoNotTakeTheDiscard) {
    port.Script(49, {{17, 1}});
    port.SetReadHook([this](int request) {
        if (request == 49) {
            queue.Enqueue(PowerCommand(1), 33); // jumps ahead of the refresh's next request
        }
    });
    StartWorker();
    StopWorker();
    const std::vector<int> log = port.Log();
    const auto discard = std::find(log.begin(), log.end(), DiscardMark);
    ASSERT_NE(discard, log.end());
    EXPECT_EQ(std::vector<int>(discard - 3, discard + 1),
              (std::vector<int>{49, PowerCommand(1), 33, DiscardMark}));
    ASSERT_NE(discard + 1, log.end());
    EXPECT_TRUE(IsReadCommand(*(discard + 1))) << "followed by a request";
}

} // namespace
} // namespace kovarin
