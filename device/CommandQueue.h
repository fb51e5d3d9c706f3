// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/Clock.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace kovarin {

// An argument of NoArgument means the command goes out alone, without an argument byte.
inline constexpr int NoArgument = -1;

struct TCommandPair {
    int16_t command = -1;
    int16_t argument = NoArgument;
    bool operator==(const TCommandPair&) const = default;
};

// Carries commands from the windows (and the worker's own refresh requests) to the worker.
// Two rules: at most one command per setting waits (a new value for a setting replaces the
// waiting one in place, so the device always ends with the latest value), and power commands
// jump ahead of everything else when the worker takes the next command.
class TCommandQueue {
public:
    static constexpr int Capacity = 49; // pairs

    TCommandQueue();

    // A command that arrives in an empty queue wakes the worker (see SetWaker).
    void Enqueue(int command, int argument = NoArgument);
    std::optional<TCommandPair> TakeNext();
    void Clear();
    // Drops the waiting requests and keeps the commands that change a setting (and a reset), in
    // their order: a reattach reads everything afresh, but what the user set must still go out.
    void DropRequests();

    // The worker sleeps while it has nothing to do. It names the clock it waits on here, before
    // it starts, and takes it back with RemoveWaker when it ends; the clock must outlive both.
    void SetWaker(IClock* clock);
    void RemoveWaker(IClock* clock); // only when `clock` is the one set
    // Something the worker acts on changed in the model without a command for the device (a
    // channel became an Effect channel): a sleeping worker wakes and looks again.
    void WakeWorker();

    int Count() const;                          // queued pairs
    std::vector<TCommandPair> Contents() const; // front to back; for tests and diagnostics

private:
    mutable std::mutex lock;
    std::array<TCommandPair, Capacity + 1> pairs; // 100 slots; the last pair is never used
    int count = 0;
    std::atomic<IClock*> waker{nullptr}; // read without the lock: Wake is called after releasing it
};

} // namespace kovarin
