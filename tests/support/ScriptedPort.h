// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one fake serial port of the tests: paths that open (or refuse), answers scripted per request,
// and a log of everything done to it, in order, from whichever thread.

#include "device/Protocol.h"
#include "device/SerialPort.h"
#include "tests/support/VirtualClock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kovarin::test {

// How the device answers its probe (command 50): block 18 with bytes 1 and 5 at 16.
inline const std::vector<uint8_t> DeviceProbeAnswer = {18, 16, 0, 0, 0, 16, 0, 0, 0, 0};

// The block each request brings: 49..52 bring 17..20, 55..62 bring 22..29, 64..71 bring 32..39.
inline uint8_t BlockOf(int request) {
    if (request >= 64) {
        return static_cast<uint8_t>(request - 32);
    }
    return static_cast<uint8_t>(request >= 55 ? request - 33 : request - 32);
}

class TScriptedPort final : public ISerialPort {
public:
    static constexpr int Marker = -1;      // an entry of Mark() in Log()
    static constexpr int CloseMark = -2;   // the close of an open port in Log()
    static constexpr int DiscardMark = -3; // DiscardInput on the open port in Log()
    static constexpr int LostMark = -4;    // the device going away under the open port in Log()

    // How a request without an answer behaves.
    enum class TSilence {
        TimesOut,      // waits out the read time-out, like a device that does not answer
        ReturnsAtOnce, // returns 0 immediately, like a hung-up line
    };

    // A byte that went out, and when (on the virtual clock; the epoch without one).
    struct TSent {
        int value;
        IClock::TTimePoint time;
    };

    // With a virtual clock, a read that waits out its time-out moves that clock on by the time-out
    // and every event is stamped with its time. Without one, such a read waits in real time, and a
    // close from another thread ends it early. The log keeps `logCapacity` events without
    // allocating, so that a worker using the port allocates nothing for it.
    explicit TScriptedPort(TVirtualClock* clock = nullptr, std::size_t logCapacity = 1 << 16) : clock(clock) {
        events.reserve(logCapacity);
    }

    // ---- Set-up ----

    // A path that Open finds, and what opening it gives. Every other path is Absent.
    void AddPath(const std::string& path, TOpenResult result = TOpenResult::Opened) {
        std::scoped_lock guard(lock);
        openResults[path] = result;
    }

    // The answers to `request` on the open port, used in order; the last one is repeated. An empty
    // answer is silence. With `path`, they hold only while that path is open and come before the
    // answers for every path.
    void Script(int request, std::vector<std::vector<uint8_t>> answers, const std::string& path = "") {
        std::scoped_lock guard(lock);
        scripts[request][path] = std::deque<std::vector<uint8_t>>(answers.begin(), answers.end());
    }

    // Every request of the read set without a script is answered with its block number and zeros.
    void AnswerEveryRequest() {
        std::scoped_lock guard(lock);
        answerAll = true;
    }

    void SetSilence(TSilence kind) {
        std::scoped_lock guard(lock);
        silence = kind;
    }

    // Runs inside Read, on the reading thread, before the answer is given.
    void SetReadHook(std::function<void(int request)> hook) {
        std::scoped_lock guard(lock);
        readHook = std::move(hook);
    }

    // Adds a Marker to the log, so that a test sees where something else happened among the bytes.
    void Mark() { Append({TKind::Mark, Marker, 0, {}}); }

    // The device goes away under the open port, as an unplugged adapter does: the port closes
    // itself and counts as lost until the owner closes or opens it. Its path now opens as `then`.
    void Lose(TOpenResult then = TOpenResult::Absent) {
        std::scoped_lock guard(lock);
        if (openPath >= 0) {
            AppendLocked({TKind::Lose, openPath, 0, NowLocked()});
            openResults[paths[openPath]] = then;
            openPath = -1;
            lost = true;
        }
    }

    // ---- What happened ----

    // The bytes sent while the port was open, with Marker and CloseMark entries, in order.
    std::vector<int> Log() const {
        std::scoped_lock guard(lock);
        std::vector<int> log;
        for (const TEvent& event : events) {
            if (event.kind == TKind::Send || event.kind == TKind::Mark) {
                log.push_back(event.value);
            } else if (event.kind == TKind::Close) {
                log.push_back(CloseMark);
            } else if (event.kind == TKind::Discard) {
                log.push_back(DiscardMark);
            } else if (event.kind == TKind::Lose) {
                log.push_back(LostMark);
            }
        }
        return log;
    }

    // Every call in words: "open P", "send 50", "read 10/25ms", "close P".
    std::vector<std::string> Events() const {
        std::scoped_lock guard(lock);
        std::vector<std::string> words;
        for (const TEvent& event : events) {
            switch (event.kind) {
            case TKind::Open:
                words.push_back("open " + paths[event.value]);
                break;
            case TKind::Send:
                words.push_back("send " + std::to_string(event.value));
                break;
            case TKind::Read:
                words.push_back("read " + std::to_string(event.value) + "/" +
                                std::to_string(event.timeoutMs) + "ms");
                break;
            case TKind::Close:
                words.push_back("close " + paths[event.value]);
                break;
            case TKind::Lose:
                words.push_back("lost " + paths[event.value]);
                break;
            case TKind::Discard:
                words.push_back("discard");
                break;
            case TKind::Mark:
                break;
            }
        }
        return words;
    }

    std::vector<TSent> Sent() const {
        std::scoped_lock guard(lock);
        std::vector<TSent> sent;
        for (const TEvent& event : events) {
            if (event.kind == TKind::Send) {
                sent.push_back({event.value, event.time});
            }
        }
        return sent;
    }

    // When each event given in words (as Events() gives them, such as "open /dev/x") happened.
    std::vector<IClock::TTimePoint> EventTimes(const std::string& words) const {
        const std::vector<std::string> all = Events();
        std::scoped_lock guard(lock);
        std::vector<IClock::TTimePoint> times;
        std::size_t next = 0;
        for (const TEvent& event : events) {
            if (event.kind == TKind::Mark) {
                continue; // Events() leaves marks out
            }
            if (next < all.size() && all[next] == words) {
                times.push_back(event.time);
            }
            ++next;
        }
        return times;
    }

    // The time-out of every read, in order.
    std::vector<int> ReadTimeouts() const {
        std::scoped_lock guard(lock);
        std::vector<int> timeouts;
        for (const TEvent& event : events) {
            if (event.kind == TKind::Read) {
                timeouts.push_back(event.timeoutMs);
            }
        }
        return timeouts;
    }

    bool WasOpened(const std::string& path) const {
        const std::vector<std::string> words = Events();
        return std::find(words.begin(), words.end(), "open " + path) != words.end();
    }

    // Bytes that a sender tried to put on the port while it was closed; the real link drops them.
    std::vector<int> BytesAfterClose() const {
        std::scoped_lock guard(lock);
        return bytesAfterClose;
    }

    int CloseCalls() const {
        std::scoped_lock guard(lock);
        return closeCalls;
    }

    // ---- ISerialPort ----

    TOpenResult Open(const std::string& path) override {
        std::scoped_lock guard(lock);
        paths.push_back(path);
        const int pathIndex = static_cast<int>(paths.size()) - 1;
        AppendLocked({TKind::Open, pathIndex, 0, NowLocked()});
        const auto found = openResults.find(path);
        lost = false; // an open closes first, as the link does
        const TOpenResult result = closedForGood                ? TOpenResult::Failed
                                   : found == openResults.end() ? TOpenResult::Absent
                                                                : found->second;
        if (result == TOpenResult::Opened) {
            openPath = pathIndex;
            lastSent = -1;
        }
        return result;
    }

    void SendByte(uint8_t value) override {
        std::scoped_lock guard(lock);
        if (openPath < 0) {
            bytesAfterClose.push_back(value);
            return;
        }
        AppendLocked({TKind::Send, value, 0, NowLocked()});
        lastSent = value;
    }

    int Read(uint8_t* buffer, int maxBytes, int timeoutMs) override {
        std::function<void(int)> hook;
        int request = -1;
        {
            std::scoped_lock guard(lock);
            AppendLocked({TKind::Read, maxBytes, timeoutMs, NowLocked()});
            request = lastSent;
            if (readHook) {
                hook = readHook;
            }
        }
        if (hook) {
            hook(request);
        }
        std::unique_lock guard(lock);
        if (openPath >= 0) {
            const int count = AnswerLocked(request, buffer, maxBytes);
            if (count > 0) {
                return count;
            }
        }
        if (silence == TSilence::ReturnsAtOnce || openPath < 0) {
            return 0;
        }
        if (clock != nullptr) {
            guard.unlock();
            clock->Advance(std::chrono::milliseconds(timeoutMs));
        } else {
            // Stands in for the line's read time-out; a close ends it early, as it does the link's.
            closed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return openPath < 0; });
        }
        return 0;
    }

    void RestoreAndClose() override {
        {
            std::scoped_lock guard(lock);
            if (openPath >= 0) {
                AppendLocked({TKind::Close, openPath, 0, NowLocked()});
            }
            openPath = -1;
            lost = false;
            ++closeCalls;
        }
        closed.notify_all();
    }

    void CloseForGood() override {
        {
            std::scoped_lock guard(lock);
            closedForGood = true;
        }
        RestoreAndClose();
    }

    bool IsOpen() const override {
        std::scoped_lock guard(lock);
        return openPath >= 0;
    }

    bool IsLost() const override {
        std::scoped_lock guard(lock);
        return lost;
    }

    // Answers are there at once unless a test gives them a line time.
    std::chrono::nanoseconds AnswerTime(int) const override {
        std::scoped_lock guard(lock);
        return answerTime;
    }
    void SetAnswerTime(std::chrono::nanoseconds time) {
        std::scoped_lock guard(lock);
        answerTime = time;
    }

    void DiscardInput() override {
        std::scoped_lock guard(lock);
        if (openPath >= 0) {
            AppendLocked({TKind::Discard, 0, 0, NowLocked()});
        }
    }

private:
    enum class TKind { Open, Send, Read, Close, Mark, Lose, Discard };
    struct TEvent {
        TKind kind;
        int value;     // Send: the byte; Read: bytes asked for; Open, Close: index into `paths`
        int timeoutMs; // Read
        IClock::TTimePoint time;
    };

    void Append(TEvent event) {
        std::scoped_lock guard(lock);
        event.time = NowLocked();
        AppendLocked(event);
    }
    void AppendLocked(const TEvent& event) { events.push_back(event); }

    // The clock keeps its own lock; it never calls back into the port.
    IClock::TTimePoint NowLocked() const { return clock != nullptr ? clock->Now() : IClock::TTimePoint{}; }

    // Copies the answer to `request` into `buffer`; 0 for silence.
    int AnswerLocked(int request, uint8_t* buffer, int maxBytes) {
        const auto forRequest = scripts.find(request);
        if (forRequest != scripts.end()) {
            auto script = forRequest->second.find(paths[openPath]);
            if (script == forRequest->second.end()) {
                script = forRequest->second.find(std::string());
            }
            if (script != forRequest->second.end() && !script->second.empty()) {
                const std::vector<uint8_t>& answer = script->second.front();
                const int count = std::min(static_cast<int>(answer.size()), maxBytes);
                std::copy_n(answer.begin(), count, buffer);
                if (script->second.size() > 1) {
                    script->second.pop_front();
                }
                return count;
            }
        }
        if (answerAll && IsReadCommand(request) && maxBytes > 0) {
            const int count = std::min(maxBytes, BlockSize);
            std::fill_n(buffer, count, 0);
            buffer[0] = BlockOf(request);
            return count;
        }
        return 0;
    }

    TVirtualClock* const clock;
    mutable std::mutex lock;
    std::condition_variable closed;
    std::vector<TEvent> events;
    std::vector<std::string> paths; // every path Open was called with, in order
    std::map<std::string, TOpenResult> openResults;
    int openPath = -1; // index into `paths`, -1 while closed
    int lastSent = -1;
    std::map<int, std::map<std::string, std::deque<std::vector<uint8_t>>>> scripts;
    bool answerAll = false;
    TSilence silence = TSilence::TimesOut;
    std::function<void(int)> readHook;
    std::vector<int> bytesAfterClose;
    int closeCalls = 0;
    bool lost = false;
    std::chrono::nanoseconds answerTime{0};
    bool closedForGood = false;
};

} // namespace kovarin::test
