#pragma once

#include "device/Beeper.h"
#include "device/SerialPort.h"
#include "device/Worker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace kovarin::testing {

// Generous: these waits only guard against a hang, they never measure anything.
inline constexpr std::chrono::seconds WaitLimit{20};

// The block each request brings: 49..52 bring 17..20, 55..62 bring 22..29, 64..71 bring 32..39.
inline uint8_t BlockOf(int request) {
    if (request >= 64) {
        return static_cast<uint8_t>(request - 32);
    }
    return static_cast<uint8_t>(request >= 55 ? request - 33 : request - 32);
}

// A serial port that records every byte sent, in order, and answers requests from a script.
// The log holds byte values 0..255; Mark() adds a Marker entry so that tests can see where in the
// byte stream something else (the refresh-complete callback) happened.
class TFakeSerialPort : public ISerialPort {
public:
    static constexpr int Marker = -1;

    // How a request without a scripted answer behaves.
    enum class TSilence {
        TimesOut,      // waits out the read time-out, like a device that does not answer
        ReturnsAtOnce, // returns 0 immediately, like a hung-up line
    };

    // Answers to `request`, used in order; the last one is repeated. An empty answer is silence.
    void Script(int request, std::vector<std::vector<uint8_t>> answers) {
        std::scoped_lock guard(lock);
        scripts[request] = std::deque<std::vector<uint8_t>>(answers.begin(), answers.end());
    }

    void SetSilence(TSilence kind) {
        std::scoped_lock guard(lock);
        silence = kind;
    }

    // Runs inside Read, on the worker thread, before the answer is given.
    void SetReadHook(std::function<void(int request)> hook) {
        std::scoped_lock guard(lock);
        readHook = std::move(hook);
    }

    void Mark() { Append(Marker); }

    std::vector<int> Log() const {
        std::scoped_lock guard(lock);
        return log;
    }

    // Waits until `condition` holds for the log; false when the wait limit ran out.
    bool WaitFor(const std::function<bool(const std::vector<int>&)>& condition) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, WaitLimit, [&] { return condition(log); });
    }

    TOpenResult Open(const std::string&) override { return TOpenResult::Opened; }
    void RestoreAndClose() override {}
    void CloseForGood() override {}
    bool IsOpen() const override { return true; }
    bool IsLost() const override { return false; }
    void DiscardInput() override {}

    void SendByte(uint8_t value) override { Append(value); }

    int Read(uint8_t* buffer, int maxBytes, int timeoutMs) override {
        std::function<void(int)> hook;
        int request = -1;
        {
            std::scoped_lock guard(lock);
            hook = readHook;
            request = lastSent;
        }
        if (hook) {
            hook(request);
        }
        const std::vector<uint8_t> answer = NextAnswer(request);
        if (answer.empty()) {
            return Silent(timeoutMs);
        }
        const int count = std::min(static_cast<int>(answer.size()), maxBytes);
        std::copy_n(answer.begin(), count, buffer);
        return count;
    }

private:
    void Append(int entry) {
        {
            std::scoped_lock guard(lock);
            log.push_back(entry);
            if (entry != Marker) {
                lastSent = entry;
            }
        }
        changed.notify_all();
    }

    std::vector<uint8_t> NextAnswer(int request) {
        std::scoped_lock guard(lock);
        const auto found = scripts.find(request);
        if (found == scripts.end() || found->second.empty()) {
            return {};
        }
        std::vector<uint8_t> answer = found->second.front();
        if (found->second.size() > 1) {
            found->second.pop_front();
        }
        return answer;
    }

    int Silent(int timeoutMs) {
        TSilence kind;
        {
            std::scoped_lock guard(lock);
            kind = silence;
        }
        if (kind == TSilence::TimesOut) {
            // Stands in for the line's read time-out; one wait per read, not a polling loop.
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        }
        return 0;
    }

    mutable std::mutex lock;
    std::condition_variable changed;
    std::vector<int> log;
    int lastSent = -1;
    std::map<int, std::deque<std::vector<uint8_t>>> scripts;
    TSilence silence = TSilence::TimesOut;
    std::function<void(int)> readHook;
};

class TCountingBeeper : public IBeeper {
public:
    void Beep() override { ++beeps; }
    int Count() const { return beeps.load(); }

private:
    std::atomic<int> beeps{0};
};

// Keeps every pass the worker reports.
class TPassRecorder : public IPassObserver {
public:
    void OnPassEnd(const TPassInfo& pass) override {
        {
            std::scoped_lock guard(lock);
            passes.push_back(pass);
        }
        changed.notify_all();
    }

    std::vector<TPassInfo> Passes() const {
        std::scoped_lock guard(lock);
        return passes;
    }

    bool WaitFor(const std::function<bool(const std::vector<TPassInfo>&)>& condition) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, WaitLimit, [&] { return condition(passes); });
    }

private:
    mutable std::mutex lock;
    std::condition_variable changed;
    std::vector<TPassInfo> passes;
};

} // namespace kovarin::testing
