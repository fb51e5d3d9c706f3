// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/CommandQueue.h"

#include "device/Protocol.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace kovarin {

TCommandQueue::TQueueLock::TQueueLock(TMutex& mutex) : held(mutex) {
    assert(!HoldsGuardedValue() && "the queue's lock is taken while the model's guard is held");
    held.lock();
}

TCommandQueue::TQueueLock::~TQueueLock() {
    held.unlock();
}

TCommandQueue::TCommandQueue() {
    pairs.fill(TCommandPair{});
}

namespace {

// The distinct settings of the set commands: the size of the queue's setting room.
constexpr int CountSettings() {
    int settings = 0;
    for (int command = 0; command <= 255; ++command) {
        settings += SettingOf(command) == command ? 1 : 0;
    }
    return settings;
}

static_assert(TCommandQueue::SettingRoom == CountSettings(), "one place per setting the device has");

} // namespace

bool TCommandQueue::PlaceLocked(const TCommandPair& pair) {
    const int setting = SettingOf(pair.command);
    int requests = 0;
    for (int i = 0; i < count; ++i) {
        const int waiting = SettingOf(pairs[i].command);
        // The waiting command for the same setting takes the new value where it stands, so that
        // no older value can reach the device after it.
        if (setting != NoSetting && waiting == setting) {
            pairs[i] = pair;
            return true;
        }
        requests += waiting == NoSetting ? 1 : 0;
    }
    // A setting without a waiting command has its place free: at most SettingRoom - 1 others wait.
    if (setting == NoSetting && requests >= RequestRoom) {
        return false;
    }
    assert(count < Capacity);
    pairs[count++] = pair;
    return true;
}

bool TCommandQueue::Enqueue(int command, int argument) {
    const TCommandPair pair{static_cast<int16_t>(command), static_cast<int16_t>(argument)};
    {
        const TQueueLock guard(mutex);
        const int before = count;
        if (!PlaceLocked(pair)) {
            return false;
        }
        if (before != 0 || count == 0) {
            return true; // the worker only sleeps on an empty queue: it has been told already
        }
    }
    WakeWorker(); // after the queue's lock is released: the wake takes the clock's lock
    return true;
}

bool TCommandQueue::EnqueueBatch(std::span<const TCommandPair> batch) {
    bool wake = false;
    {
        const TQueueLock guard(mutex);
        const std::array<TCommandPair, Capacity> kept = pairs;
        const int keptCount = count;
        for (const TCommandPair& pair : batch) {
            if (!PlaceLocked(pair)) {
                pairs = kept;
                count = keptCount;
                return false;
            }
        }
        wake = keptCount == 0 && count > 0;
    }
    if (wake) {
        WakeWorker();
    }
    return true;
}

void TCommandQueue::SetWaker(IClock* clock) {
    waker.store(clock, std::memory_order_release);
}

void TCommandQueue::RemoveWaker(IClock* clock) {
    waker.compare_exchange_strong(clock, nullptr, std::memory_order_acq_rel);
}

void TCommandQueue::WakeWorker() {
    if (IClock* clock = waker.load(std::memory_order_acquire)) {
        clock->Wake();
    }
}

std::optional<TCommandPair> TCommandQueue::TakeNext() {
    const TQueueLock guard(mutex);
    if (count == 0) {
        return std::nullopt;
    }
    // Promotion: every power command met on the walk is swapped with the current front, so the
    // one nearest the back goes out first.
    for (int i = 1; i < count; ++i) {
        if (IsPowerCommand(pairs[i].command)) {
            std::swap(pairs[i], pairs[0]);
        }
    }
    const TCommandPair front = pairs[0];
    std::move(pairs.begin() + 1, pairs.begin() + count, pairs.begin());
    --count;
    pairs[count] = TCommandPair{};
    if (count == 0) {
        emptied.notify_all();
    }
    return front;
}

void TCommandQueue::Clear() {
    const TQueueLock guard(mutex);
    pairs.fill(TCommandPair{});
    count = 0;
    emptied.notify_all();
}

void TCommandQueue::DropRequests() {
    const TQueueLock guard(mutex);
    const auto kept = std::remove_if(pairs.begin(), pairs.begin() + count,
                                     [](const TCommandPair& pair) { return IsReadCommand(pair.command); });
    count = static_cast<int>(kept - pairs.begin());
    std::fill(kept, pairs.end(), TCommandPair{});
}

bool TCommandQueue::WaitUntilEmpty(std::chrono::milliseconds limit) {
    const TQueueLock guard(mutex);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The wait lets go of the lock and takes it back before it returns. A loop rather than a
    // predicate: the analysis cannot see that a predicate runs with the lock held.
    while (count != 0) {
        if (emptied.wait_until(mutex, deadline) == std::cv_status::timeout) {
            return count == 0;
        }
    }
    return true;
}

int TCommandQueue::Count() const {
    const TQueueLock guard(mutex);
    return count;
}

std::vector<TCommandPair> TCommandQueue::Contents() const {
    const TQueueLock guard(mutex);
    return {pairs.begin(), pairs.begin() + count};
}

} // namespace kovarin
