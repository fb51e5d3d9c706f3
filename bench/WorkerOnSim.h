// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/Clock.h"
#include "device/CommandQueue.h"
#include "device/DeviceState.h"
#include "device/PortScan.h"
#include "device/SerialLink.h"
#include "device/Worker.h"
#include "tests/support/CountingBeeper.h"
#include "tests/support/Emulator.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

namespace kovarin::bench {

// The worker on a link found by the scan, with nothing but the emulator's path to search.
// `onRefreshComplete` runs on the worker's thread at the end of each full refresh.
class TWorkerOnSim {
public:
    explicit TWorkerOnSim(
        const std::string& linkPath, std::function<void()> onRefreshComplete = [] {})
        : worker{state, queue, link, beeper, clock, std::move(onRefreshComplete)} {
        const TScanOutcome found = test::ScanUntilFound(link, {linkPath});
        if (!found.found) {
            throw std::runtime_error("the emulator did not answer the probe");
        }
        TDeviceState::TLocked(state)->portPath = found.port;
        worker.Start();
    }
    ~TWorkerOnSim() {
        worker.Terminate();
        worker.Join();
        link.CloseForGood();
    }
    TWorkerOnSim(const TWorkerOnSim&) = delete;
    TWorkerOnSim& operator=(const TWorkerOnSim&) = delete;

    TDeviceState& State() { return state; }
    TCommandQueue& Queue() { return queue; }

private:
    TSerialLink link;
    TDeviceState state;
    TCommandQueue queue;
    test::TCountingBeeper beeper;
    TSteadyClock clock;
    TRead worker;
};

} // namespace kovarin::bench
