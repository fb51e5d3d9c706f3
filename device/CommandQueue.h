// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/Clock.h"
#include "device/Guarded.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <optional>
#include <span>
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
//
// The queue has a place for every setting the device has, so a change is never turned away: it
// takes its setting's waiting command or its setting's place. Requests and resets share a room of
// their own, which they cannot take from the settings.
class TCommandQueue {
public:
    // One waiting command per setting (CommandQueue.cpp counts them from the protocol).
    static constexpr int SettingRoom = 88;
    // The requests and resets that may wait at once: two full refreshes (19 each), the periodic
    // one (3), the dialogs' live requests (3) and a reset leave room to spare.
    static constexpr int RequestRoom = 48;
    static constexpr int Capacity = SettingRoom + RequestRoom; // pairs

    TCommandQueue();

    // A command that arrives in an empty queue wakes the worker (see SetWaker). True when the queue
    // took it: a set command always (see SettingOf); a request, a reset or an unknown code while
    // fewer than RequestRoom of them wait.
    bool Enqueue(int command, int argument = NoArgument) EXCLUDES(mutex);
    // The pairs in order, each under the rule of Enqueue, in one step: the worker takes none of them
    // before all are queued. False, queueing nothing, when they would not all fit (only requests
    // can fail to fit).
    bool EnqueueBatch(std::span<const TCommandPair> batch) EXCLUDES(mutex);
    std::optional<TCommandPair> TakeNext() EXCLUDES(mutex);
    void Clear() EXCLUDES(mutex);
    // Drops the waiting requests and keeps the commands that change a setting (and a reset), in
    // their order: a reattach reads everything afresh, but what the user set must still go out.
    void DropRequests() EXCLUDES(mutex);

    // The worker sleeps while it has nothing to do. It names the clock it waits on here, before
    // it starts, and takes it back with RemoveWaker when it ends; the clock must outlive both.
    void SetWaker(IClock* clock);
    void RemoveWaker(IClock* clock); // only when `clock` is the one set
    // Something the worker acts on changed in the model without a command for the device (a
    // channel became an Effect channel): a sleeping worker wakes and looks again.
    void WakeWorker();

    // Waits (in real time, on the calling thread) until the worker has taken every command, or
    // for `limit`; true when the queue is empty. For the program's end, which must let the last
    // commands out before it stops the worker.
    bool WaitUntilEmpty(std::chrono::milliseconds limit) EXCLUDES(mutex);

    int Count() const EXCLUDES(mutex);                          // queued pairs
    std::vector<TCommandPair> Contents() const EXCLUDES(mutex); // front to back; for tests and diagnostics

private:
    // The queue's lock for a scope. Debug builds also check the lock order: the thread that takes
    // it holds no guard of the model (nor of any other TGuarded value).
    class SCOPED_CAPABILITY TQueueLock {
    public:
        explicit TQueueLock(TMutex& mutex) ACQUIRE(mutex);
        ~TQueueLock() RELEASE();
        TQueueLock(const TQueueLock&) = delete;
        TQueueLock& operator=(const TQueueLock&) = delete;

    private:
        TMutex& held;
    };

    // Replaces the waiting command of the pair's setting or appends the pair; false when the pair
    // is no set command and the request room is full.
    bool PlaceLocked(const TCommandPair& pair) REQUIRES(mutex);

    mutable TMutex mutex;
    std::condition_variable_any emptied; // the worker took the last command

    std::array<TCommandPair, Capacity> pairs GUARDED_BY(mutex);
    int count GUARDED_BY(mutex) = 0;
    std::atomic<IClock*> waker{nullptr}; // read without the lock: Wake is called after releasing it
};

} // namespace kovarin
