// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/CommandQueue.h"

#include <optional>
#include <vector>

namespace kovarin::test {

// Everything the queue holds, in the order the worker would send it, as the worker takes it.
inline std::vector<TCommandPair> DrainQueue(TCommandQueue& queue) {
    std::vector<TCommandPair> pairs;
    while (const std::optional<TCommandPair> pair = queue.TakeNext()) {
        pairs.push_back(*pair);
    }
    return pairs;
}

} // namespace kovarin::test
