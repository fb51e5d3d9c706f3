// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The port watch of the worker tests: a test says which ports appear, the worker takes them.

#include "device/PortWatch.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kovarin::test {

// What the worker learns, and when: ports appear when the test says so and are forgotten at every
// Settle, as the real watch forgets what appeared while the link answered well. The test keeps a
// pointer while the worker owns the watch; every call may come from either thread.
class TFakePortWatch final : public IPortWatch {
public:
    void Appear(const std::string& path) {
        std::scoped_lock guard(lock);
        pending.push_back(path);
    }

    int Settles() const {
        std::scoped_lock guard(lock);
        return settles;
    }

    void Settle() override {
        std::scoped_lock guard(lock);
        ++settles;
        pending.clear();
    }

    std::vector<std::string> TakeAppeared() override {
        std::scoped_lock guard(lock);
        return std::exchange(pending, {});
    }

private:
    mutable std::mutex lock;
    std::vector<std::string> pending;
    int settles = 0;
};

} // namespace kovarin::test
