// SPDX-License-Identifier: GPL-3.0-or-later
// The worker keeping its link to the real emulator over real pseudo-terminals: a device that
// vanishes and comes back behind the same path, a hang-up while the path stays, a device that stops
// answering for a while, and a stray byte on the line. These run in real time; every wait has a
// generous limit and nothing is asserted about how long anything took.

#include "TestPty.h"

#include "device/Clock.h"
#include "device/CommandQueue.h"
#include "device/DeviceState.h"
#include "device/PortScan.h"
#include "device/Protocol.h"
#include "device/SerialLink.h"
#include "device/Worker.h"
#include "tests/support/CountingBeeper.h"
#include "tests/support/Emulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace kovarin {
namespace {

using namespace std::chrono_literals;
using test::ReadFile;
using test::ScanUntilFound;
using test::TEmulator;
using test::TTempDir;
using testing::EventualLimit;

constexpr std::chrono::seconds WaitLimit{30};

// One entry of the emulator's log: "rx 49", "tx 17", "appear 2", "hangup 1", "stray 165".
struct TLogEntry {
    std::string what;
    int value;
};

std::vector<TLogEntry> ReadLog(const std::string& path) {
    std::vector<TLogEntry> entries;
    std::istringstream log(ReadFile(path));
    std::string time, what;
    int value = 0;
    while (log >> time >> what >> value) {
        entries.push_back({what, value});
    }
    return entries;
}

// The bytes the device received after the log's entry `marker value`; empty before it.
std::vector<int> ReceivedAfter(const std::vector<TLogEntry>& log, const std::string& marker, int value) {
    const auto found = std::find_if(log.begin(), log.end(),
                                    [&](const TLogEntry& e) { return e.what == marker && e.value == value; });
    std::vector<int> bytes;
    for (auto it = found == log.end() ? log.end() : found + 1; it != log.end(); ++it) {
        if (it->what == "rx") {
            bytes.push_back(it->value);
        }
    }
    return bytes;
}

bool WaitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + WaitLimit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The worker with a real link on an emulator found by the scan.
class LinkKeepingTest : public ::testing::Test {
protected:
    std::string LogPath() const { return dir.Path("sim.log"); }
    std::string LinkPath() const { return dir.Path("ttyKovarin"); }

    void StartSim(std::vector<std::string> options) {
        options.insert(options.end(), {"--log", LogPath(), "--link", LinkPath(), "--no-pacing"});
        sim = std::make_unique<TEmulator>(dir, options);
        ASSERT_FALSE(sim->Port().empty());
    }

    void StartWorker() {
        const TScanOutcome found = ScanUntilFound(link, {LinkPath()});
        ASSERT_TRUE(found.found) << found.message;
        {
            TDeviceState::TLocked model(state);
            model->portPath = found.port;
        }
        worker = std::make_unique<TRead>(state, queue, link, beeper, clock, [this] {
            std::scoped_lock guard(lock);
            ++refreshesCompleted;
        });
        worker->SetLinkObserver([this] {
            TDeviceState::TLocked model(state); // called right after the worker wrote it
            std::scoped_lock guardSeen(lock);
            linkStates.push_back(model->linkState);
        });
        worker->Start();
        ASSERT_TRUE(WaitUntil([&] { return RefreshesCompleted() > 0; }));
    }

    void TearDown() override {
        if (worker) {
            worker->Terminate();
            worker->Join();
        }
        link.CloseForGood();
    }

    int RefreshesCompleted() {
        std::scoped_lock guard(lock);
        return refreshesCompleted;
    }
    std::vector<TLinkState> LinkStates() {
        std::scoped_lock guard(lock);
        return linkStates;
    }
    TLinkState LinkState() {
        TDeviceState::TLocked model(state);
        return model->linkState;
    }

    TTempDir dir;
    std::unique_ptr<TEmulator> sim;
    TSerialLink link;
    TDeviceState state;
    TCommandQueue queue;
    test::TCountingBeeper beeper;
    TSteadyClock clock;
    std::unique_ptr<TRead> worker;

    std::mutex lock;
    int refreshesCompleted = 0;
    std::vector<TLinkState> linkStates;
};

// The device goes away under the program and a device is there again at the same path: the new
// one hears the probe, the same 19 requests as at start, and then the user's settings: channel 1
// Manual at 60 and channel 2 in Effect make mask 3; the queue sends the power command first. Then
// the effect drives channel 2 again.
struct TReturnCase {
    const char* name;
    std::vector<std::string> simOptions;
    std::string marker; // the log entry after which the second device's wire begins
    int markerValue;
};

class DeviceReturnTest : public LinkKeepingTest, public ::testing::WithParamInterface<TReturnCase> {};

TEST_P(DeviceReturnTest, ReattachesWithRefreshThenTheUsersSettings) {
    StartSim(GetParam().simOptions);
    StartWorker();
    {
        TDeviceState::TLocked model(state);
        model->channels[0].mode = cmManual;
        model->channels[0].manualPower = 60;
        model->channels[1].mode = cmEffect; // flicker at rest: power 0 on every pass
    }

    std::vector<int> expected = {cmdProbe};
    expected.insert(expected.end(), FullRefreshRequests.begin(), FullRefreshRequests.end());
    expected.insert(expected.end(), {PowerCommand(1), 60, cmdSetManualMask, 3});
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<int> wire =
            ReceivedAfter(ReadLog(LogPath()), GetParam().marker, GetParam().markerValue);
        return wire.size() >= expected.size() + 2;
    })) << "the device's log:\n"
        << ReadFile(LogPath());
    const std::vector<int> wire =
        ReceivedAfter(ReadLog(LogPath()), GetParam().marker, GetParam().markerValue);
    EXPECT_EQ(std::vector<int>(wire.begin(), wire.begin() + static_cast<long>(expected.size())), expected);
    EXPECT_EQ(std::vector<int>(wire.begin() + static_cast<long>(expected.size()),
                               wire.begin() + static_cast<long>(expected.size()) + 2),
              (std::vector<int>{PowerCommand(2), 0}))
        << "the effect runs again once the settings are back";

    EXPECT_EQ(LinkStates(), (std::vector<TLinkState>{TLinkState::Lost, TLinkState::Connected}));
    TDeviceState::TLocked model(state);
    EXPECT_EQ(model->channels[0].mode, cmManual) << "the returning device's report does not replace it";
    EXPECT_EQ(model->channels[0].manualPower, 60);
    EXPECT_EQ(model->channels[1].mode, cmEffect);
    EXPECT_EQ(model->portPath, LinkPath());
    EXPECT_EQ(RefreshesCompleted(), 1) << "a reattach is no start-up: the window's set-up is not redone";
}

INSTANTIATE_TEST_SUITE_P(
    Emulator, DeviceReturnTest,
    ::testing::Values(
        TReturnCase{"VanishesAndReturns", {"--vanish-after", "3", "--return-after", "0.5"}, "appear", 2},
        TReturnCase{"HangsUpWhileThePathStays", {"--hangup-after", "3"}, "hangup", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A device that stops answering (stopped with SIGSTOP) is not lost: after 5 s without a good answer
// the link is not responding, and the next good answer makes it connected again. Nothing is looked
// for meanwhile: the port stays the same.
TEST_F(LinkKeepingTest, StoppedDeviceIsNotRespondingThenConnectedAgain) {
    StartSim({});
    StartWorker();
    sim->Signal(SIGSTOP);
    ASSERT_TRUE(WaitUntil([&] { return LinkState() == TLinkState::NotResponding; }));
    sim->Signal(SIGCONT);
    ASSERT_TRUE(WaitUntil([&] { return LinkState() == TLinkState::Connected; }));
    EXPECT_EQ(LinkStates(), (std::vector<TLinkState>{TLinkState::NotResponding, TLinkState::Connected}));
    EXPECT_TRUE(link.IsOpen());
}

// A stray byte shifts the answer after it by one place. The worker throws away what is left of
// it before the next request, and the answers after that decode as they should: block 27 brings
// the sensor assignments 1, 2, 3, 4 back into a model where the test has wiped them.
TEST_F(LinkKeepingTest, StrayByteIsFollowedByAnswersThatDecodeCorrectly) {
    StartSim({"--stray-byte-after", "1.5"});
    StartWorker();
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(LogPath()).find(" tx 165\n") != std::string::npos; }));
    // The periodic refresh asks for block 24 and 27 every two seconds; wait for one after the stray
    // byte has been read as the start of an answer.
    const int beepsBefore = beeper.beeps;
    ASSERT_TRUE(WaitUntil([&] { return beeper.beeps > beepsBefore; }))
        << "the shifted answer starts with 165";
    {
        TDeviceState::TLocked model(state);
        for (auto& channel : model->channels) {
            channel.sensorIndex = 0;
        }
    }
    ASSERT_TRUE(WaitUntil([&] {
        TDeviceState::TLocked model(state);
        return model->channels[0].sensorIndex == 1 && model->channels[1].sensorIndex == 2 &&
               model->channels[2].sensorIndex == 3 && model->channels[3].sensorIndex == 4;
    })) << "answers stay out of step";
    EXPECT_EQ(beeper.beeps, beepsBefore + 1) << "only the one shifted answer";
    EXPECT_EQ(LinkState(), TLinkState::Connected);
}

} // namespace
} // namespace kovarin
