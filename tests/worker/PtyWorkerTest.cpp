// SPDX-License-Identifier: GPL-3.0-or-later
// One full refresh over a real pseudo-terminal: the worker and TSerialLink on the slave side, a
// small device stand-in on the master side answering every request with its block.

#include "WorkerFakes.h"
#include "tests/support/ScriptedPort.h"

#include "device/CommandQueue.h"
#include "device/DeviceState.h"
#include "device/Protocol.h"
#include "device/SerialLink.h"
#include "device/Worker.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace kovarin {
namespace {

using test::BlockOf;
using test::TCountingBeeper;

// Generous: only guards against a hang, never measures anything.
constexpr std::chrono::seconds WaitLimit{20};

// The device side of a pseudo-terminal, answering on its own thread.
class TPtyPeer {
public:
    TPtyPeer() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == nullptr) {
            return;
        }
        slavePath = ptsname(master);
        // Held open so that the master never reports a hang-up while the link has the slave closed.
        slaveHold = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slaveHold < 0 || pipe(stopPipe) != 0) {
            return;
        }
        thread = std::thread([this] { Serve(); });
    }

    ~TPtyPeer() {
        Stop();
        for (const int fd : {master, slaveHold, stopPipe[0], stopPipe[1]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }

    bool Ready() const { return thread.joinable(); }
    const std::string& SlavePath() const { return slavePath; }

    void Stop() {
        if (thread.joinable()) {
            const char wake = 0;
            [[maybe_unused]] const ssize_t ignored = write(stopPipe[1], &wake, 1);
            thread.join();
        }
    }

    // Every byte that reached the device side, in order; read after Stop.
    const std::vector<int>& Received() const { return received; }

private:
    void Serve() {
        std::array<uint8_t, 64> buffer{};
        for (;;) {
            pollfd watched[2] = {{master, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
            if (poll(watched, 2, -1) < 0 || watched[1].revents != 0) {
                return;
            }
            const ssize_t count = read(master, buffer.data(), buffer.size());
            if (count <= 0) {
                return;
            }
            for (ssize_t i = 0; i < count; ++i) {
                Answer(buffer[i]);
            }
        }
    }

    void Answer(uint8_t request) {
        received.push_back(request);
        if (!IsReadCommand(request)) {
            return;
        }
        std::array<uint8_t, BlockSize> block{BlockOf(request)};
        if (request == cmdRequestOutputLevels) {
            block = {17, 11, 22, 33, 44, 1, 0, 1, 0, 0};
        }
        [[maybe_unused]] const ssize_t ignored = write(master, block.data(), block.size());
    }

    int master = -1;
    int slaveHold = -1;
    int stopPipe[2] = {-1, -1};
    std::string slavePath;
    std::vector<int> received;
    std::thread thread;
};

TEST(PtyWorkerTest, FullRefreshOverARealTerminal) {
    TPtyPeer peer;
    ASSERT_TRUE(peer.Ready()) << "no pseudo-terminal available";
    TSerialLink link;
    ASSERT_EQ(link.Open(peer.SlavePath()), TOpenResult::Opened);

    TDeviceState state;
    TCommandQueue queue;
    TCountingBeeper beeper;
    TSteadyClock clock;
    std::mutex lock;
    std::condition_variable completed;
    int refreshes = 0;
    TRead worker(state, queue, link, beeper, clock, [&] {
        {
            std::scoped_lock guard(lock);
            ++refreshes;
        }
        completed.notify_all();
    });
    worker.Start();
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(completed.wait_for(guard, WaitLimit, [&] { return refreshes > 0; }));
    }
    worker.Terminate();
    worker.Join();
    link.RestoreAndClose();
    peer.Stop();

    EXPECT_EQ(peer.Received(), std::vector<int>(FullRefreshRequests.begin(), FullRefreshRequests.end()));
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(beeper.Count(), 0);
    TDeviceState::TLocked model(state);
    EXPECT_EQ(model->channels[0].outputLevel, 11);
    EXPECT_EQ(model->channels[3].outputLevel, 44);
    EXPECT_TRUE(model->channels[2].isRotating);
    EXPECT_FALSE(model->channels[1].isRotating);
}

} // namespace
} // namespace kovarin
