// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A pseudo-terminal for tests: the test plays the device on the master side, the code under test
// opens the slave like a serial port.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace kovarin::testing {

// Deadline for things that happen "at once" on an idle machine; generous for a busy one.
inline constexpr std::chrono::seconds EventualLimit{10};

class TTestPty {
public:
    TTestPty() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0 && ptsname(master) != nullptr) {
            slavePath = ptsname(master);
            // Held open so that the slave's settings can be read and the master never sees a
            // hang-up while the code under test has the slave closed.
            watch = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        }
    }
    ~TTestPty() {
        HangUp();
        if (watch >= 0) {
            close(watch);
        }
    }
    TTestPty(const TTestPty&) = delete;
    TTestPty& operator=(const TTestPty&) = delete;

    bool Ready() const { return master >= 0 && watch >= 0; }
    const std::string& SlavePath() const { return slavePath; }

    termios LineSettings() const {
        termios settings{};
        tcgetattr(watch, &settings);
        return settings;
    }
    void SetLineSettings(const termios& settings) { tcsetattr(watch, TCSANOW, &settings); }

    // The device sends.
    bool Send(const std::vector<uint8_t>& bytes) {
        return write(master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    // The device receives: up to `count` bytes, waiting at most EventualLimit for them.
    std::vector<uint8_t> Receive(size_t count) {
        std::vector<uint8_t> received;
        const auto deadline = std::chrono::steady_clock::now() + EventualLimit;
        while (received.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd watched{master, POLLIN, 0};
            if (poll(&watched, 1, 100) == 1 && (watched.revents & POLLIN) != 0) {
                uint8_t byte = 0;
                if (read(master, &byte, 1) == 1) {
                    received.push_back(byte);
                }
            }
        }
        return received;
    }

    // Writes `marker` from the slave side (as the program would) and returns everything the
    // device receives up to and including it: whatever the code under test wrote before it.
    std::vector<uint8_t> ReceiveUpToMarker(uint8_t marker) {
        if (write(watch, &marker, 1) != 1) {
            return {};
        }
        std::vector<uint8_t> received;
        while (received.empty() || received.back() != marker) {
            const std::vector<uint8_t> next = Receive(1);
            if (next.empty()) {
                break;
            }
            received.push_back(next.front());
        }
        return received;
    }

    // The device is unplugged: the slave side sees a hang-up.
    void HangUp() {
        if (master >= 0) {
            close(master);
        }
        master = -1;
    }

private:
    int master = -1;
    int watch = -1;
    std::string slavePath;
};

} // namespace kovarin::testing
