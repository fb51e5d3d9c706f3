// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/ByteLogFollower.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace kovarin::bench {

namespace {

// Follows a growing log file on a background thread and lets other threads search the received
// byte values and ask when each arrived. Follow sleeps until the file changes, then ReadNewLines
// parses the finished lines into two parallel vectors and refines the clock offset, all under the
// mutex. Callers take the same mutex, so a position from WaitForReceived can be passed to
// ReceivedAt. The log has to exist before construction, because failing to open it aborts the
// process.
double NowMs() {
    return std::chrono::duration<double, std::milli>(TByteLogFollower::Clock::now().time_since_epoch())
        .count();
}

// The follower looks at its stop flag this often while the log stays still.
constexpr int IdlePollMs = 50;

} // namespace

TByteLogFollower::TByteLogFollower(const std::filesystem::path& log) : path(log) {
    follower = std::thread([this] { Follow(); });
}

// The flag has to be set before the join, or Follow would never leave its loop; an idle poll
// delays the join by up to about 50 ms.
TByteLogFollower::~TByteLogFollower() {
    stopping = true;
    follower.join();
}

std::size_t TByteLogFollower::ReceivedCount() const {
    std::lock_guard lock(mutex);
    return received.size();
}

TByteLogFollower::Clock::time_point TByteLogFollower::ReceivedAt(std::size_t index) const {
    std::lock_guard lock(mutex);
    // With a stamp of 12.5 and an origin of 5000.1 this gives 5012.6 ms on our clock. A later line
    // can still lower the origin, and an index past the end throws std::out_of_range.
    const std::chrono::duration<double, std::milli> at(receivedMs.at(index) + originMs);
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(at));
}

// The caller must already hold the mutex. The result counts from the start of the log, not from
// `from`.
std::optional<std::size_t> TByteLogFollower::FindLocked(const std::vector<int>& sequence,
                                                        std::size_t from) const {
    if (from > received.size()) {
        return std::nullopt;
    }
    const auto found = std::search(received.begin() + static_cast<long>(from), received.end(),
                                   sequence.begin(), sequence.end());
    if (found == received.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - received.begin());
}

std::optional<std::size_t> TByteLogFollower::WaitForReceived(const std::vector<int>& sequence,
                                                             std::size_t from,
                                                             std::chrono::milliseconds limit,
                                                             const std::function<void()>& pump) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        {
            std::unique_lock lock(mutex);
            if (const std::optional<std::size_t> at = FindLocked(sequence, from)) {
                return at;
            }
            // Checked after the search, so even a zero limit gets one look at the bytes.
            if (Clock::now() > deadline) {
                return std::nullopt;
            }
            grown.wait_for(lock, std::chrono::milliseconds(2));
        }
        // Runs with the mutex released, so the pump may call the public methods and the follower
        // can keep adding bytes.
        if (pump) {
            pump();
        }
    }
}

void TByteLogFollower::Follow() {
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (watch < 0 || file < 0 || ::inotify_add_watch(watch, path.c_str(), IN_MODIFY) < 0) {
        std::fprintf(stderr, "cannot follow %s\n", path.c_str());
        std::abort(); // a benchmark without its clock has nothing to measure
    }
    // The watch is already in place, so a line written during this first read still raises an
    // event.
    ReadNewLines(file);
    while (!stopping) {
        pollfd changed{watch, POLLIN, 0};
        if (::poll(&changed, 1, IdlePollMs) > 0) {
            char events[4096];
            // Emptied before the file is read: a write that comes later raises a fresh event. The
            // descriptor is non-blocking, so the loop ends once no events remain.
            while (::read(watch, events, sizeof events) > 0) {
            }
            ReadNewLines(file);
        }
    }
    ::close(file);
    ::close(watch);
}

void TByteLogFollower::ReadNewLines(int file) {
    char buffer[8192];
    ssize_t got = 0;
    while ((got = ::read(file, buffer, sizeof buffer)) > 0) {
        const double seenMs = NowMs();
        // A read may stop mid-line; the tail stays here until its newline arrives.
        partial.append(buffer, static_cast<std::size_t>(got));
        std::lock_guard lock(mutex);
        std::size_t end = 0;
        while ((end = partial.find('\n')) != std::string::npos) {
            std::istringstream line(partial.substr(0, end));
            partial.erase(0, end + 1);
            double ms = 0;
            std::string direction;
            int value = 0;
            if (!(line >> ms >> direction >> value)) {
                continue;
            }
            // Lines seen at 5012.6 and 5020.3 with stamps 12.5 and 20.0 give 5000.1 and 5000.3;
            // the smaller, least delayed one is kept. Lines of either direction count.
            originMs = std::min(originMs, seenMs - ms);
            if (direction == "rx") {
                received.push_back(value);
                receivedMs.push_back(ms);
            }
        }
    }
    grown.notify_all();
}

} // namespace kovarin::bench
