// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/Protocol.h"
#include "device/Worker.h"
#include "tests/support/CountingBeeper.h"

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace kovarin::testing {

// The requests of the full refresh, as the port's log holds them.
inline const std::vector<int> FullRefresh(FullRefreshRequests.begin(), FullRefreshRequests.end());

// Joins the parts in order, so an expected log can be written in pieces: {{49, 17}, {}, {55}}
// gives 49, 17, 55, the empty part adding nothing.
inline std::vector<int> Concat(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Keeps every pass the worker reports.
class TPassRecorder : public IPassObserver {
public:
    void OnPassEnd(const TPassInfo& pass) override {
        std::scoped_lock guard(lock);
        passes.push_back(pass);
    }

    // Returns a copy taken under the lock: a caller can iterate over it while OnPassEnd goes on
    // appending, which may reallocate the vector.
    std::vector<TPassInfo> Passes() const {
        std::scoped_lock guard(lock);
        return passes;
    }

private:
    // Mutable, so that the const Passes can lock it.
    mutable std::mutex lock;
    std::vector<TPassInfo> passes;
};

} // namespace kovarin::testing
