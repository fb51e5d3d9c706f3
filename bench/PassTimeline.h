// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/Worker.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace kovarin::bench {

struct TPassRecord {
    uint64_t number = 0;
    int command = -1;
    bool refreshPending = false;
    bool slept = false; // idle passes slept through in one wait
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point pauseDue;
    std::chrono::steady_clock::time_point ended;
};

// Keeps the worker's passes in storage reserved up front, so that recording never allocates on
// the worker thread; passes beyond the capacity are not kept.
class TPassTimeline : public IPassObserver {
public:
    explicit TPassTimeline(std::size_t capacity) { records.reserve(capacity); }

    void OnPassEnd(const TPassInfo& pass) override {
        {
            std::scoped_lock guard(lock);
            if (records.size() < records.capacity()) {
                records.push_back({pass.number, pass.command, pass.refreshPending, pass.slept, pass.started,
                                   pass.pauseDue, pass.ended});
            }
            if (!pass.refreshPending && pass.command == -1 && !pass.slept) {
                ++idlePassesAfterRefresh;
            }
        }
        changed.notify_all();
    }

    // Waits until `condition(records, idle passes after the first refresh)` holds. Idle passes that
    // the worker slept through do not count: only those that ran pass by pass.
    bool WaitFor(const std::function<bool(const std::vector<TPassRecord>&, std::size_t)>& condition,
                 std::chrono::seconds limit) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, limit, [&] { return condition(records, idlePassesAfterRefresh); });
    }

    // A copy, to be analysed while the worker goes on (or after it has ended).
    std::vector<TPassRecord> Records() const {
        std::scoped_lock guard(lock);
        return records;
    }

private:
    mutable std::mutex lock;
    std::condition_variable changed;
    std::vector<TPassRecord> records;
    std::size_t idlePassesAfterRefresh = 0;
};

} // namespace kovarin::bench
