// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The emulator's byte log as it grows, with the emulator's times put on this process's clock. The
// log stamps each byte in milliseconds since the emulator's start, on the same steady clock as
// ours; the follower sees each line within microseconds of its writing, so the least difference
// between the moment a line was seen and its stamp is where the emulator's zero lies on our clock.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kovarin::bench {

class TByteLogFollower {
public:
    using Clock = std::chrono::steady_clock;

    explicit TByteLogFollower(const std::filesystem::path& log);
    ~TByteLogFollower();
    TByteLogFollower(const TByteLogFollower&) = delete;
    TByteLogFollower& operator=(const TByteLogFollower&) = delete;

    // How many bytes the emulator has received so far.
    std::size_t ReceivedCount() const;
    // When the received byte at `index` reached the emulator, on this process's clock.
    Clock::time_point ReceivedAt(std::size_t index) const;

    // Waits until the received bytes hold `sequence` at `from` or later, calling `pump` every few
    // milliseconds (for a caller's event loop); the index of its first byte, or none after `limit`.
    std::optional<std::size_t> WaitForReceived(const std::vector<int>& sequence, std::size_t from,
                                               std::chrono::milliseconds limit,
                                               const std::function<void()>& pump);

private:
    void Follow();
    void ReadNewLines(int file);
    std::optional<std::size_t> FindLocked(const std::vector<int>& sequence, std::size_t from) const;

    mutable std::mutex mutex;
    std::condition_variable grown;
    std::vector<int> received;      // guarded by mutex
    std::vector<double> receivedMs; // the emulator's stamps; guarded by mutex
    double originMs = 1e300;        // the emulator's zero on our clock; guarded by mutex
    std::string partial;            // a line not yet ended; the follower's thread only
    std::filesystem::path path;
    std::atomic<bool> stopping{false};
    // A thread of its own, blocked on the log's changes, so that each line is timed as it is
    // written even while the benchmark's own thread waits for a bus call's reply.
    std::thread follower;
};

} // namespace kovarin::bench
