// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/Clock.h"
#include "device/Guarded.h"
#include "device/ThreadSafety.h"
#include "hostsensors/SensorInputs.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kovarin {

// The readings of one round of the reader.
struct TSensorRound {
    std::uint64_t number = 0; // 0 before the first round; then 1, 2, ...
    IClock::TTimePoint at{};  // when the round began
    std::vector<TInputReading> readings;
    std::vector<std::string> problems; // ids that name no sensor, with the candidates
};

// Reads the watched host sensors once per period on a thread of its own and keeps the latest round
// for whoever evaluates the curves.
//
// Why a thread: reading a sensor file can take long. An NVMe drive's temperature fetches the
// drive's SMART log on every read, and a GPU that is waking up may answer slowly. Neither the
// worker's pass (which keeps the serial exchange in step) nor a repaint may wait for that, so the
// files are read here and the others only take the published round, under a lock that is never
// held while a file is read.
//
// The clock must be the reader's own: IClock serves one waiter, and the reader waits on it between
// rounds.
class THostSensorReader {
public:
    // `published` runs on the reader's thread, without the lock, after a round that brings news:
    // the first, one whose readings or problems differ from the round before, and one with an
    // invalid reading (each of which counts towards its input's failure). The curves are evaluated
    // as soon as such readings are there; a round that reads as the one before changes no power,
    // so it is left for whoever looks at Latest() next, and nobody is woken for it. `ids` are
    // watched from the first round on, which comes at once.
    THostSensorReader(const THostSensorTree& tree, IClock& clock,
                      std::chrono::nanoseconds period = std::chrono::seconds(1),
                      std::function<void()> published = {}, std::vector<std::string> ids = {});
    ~THostSensorReader();
    THostSensorReader(const THostSensorReader&) = delete;
    THostSensorReader& operator=(const THostSensorReader&) = delete;

    // The ids to read from the next round on; probe ids are left to the caller.
    void Watch(std::vector<std::string> ids) EXCLUDES(mutex);

    // The latest round, copied in one go.
    TSensorRound Latest() const EXCLUDES(mutex);
    // The latest reading of `id`; nullopt while it has not been read.
    std::optional<TSensorReading> ReadingOf(const std::string& id) const EXCLUDES(mutex);

private:
    void Run();

    TSensorInputs inputs; // the reader's thread alone uses it
    IClock& clock;
    const std::chrono::nanoseconds period;
    const std::function<void()> published;

    mutable TMutex mutex;
    std::vector<std::string> wanted GUARDED_BY(mutex);
    bool wantedChanged GUARDED_BY(mutex) = false;
    bool stopping GUARDED_BY(mutex) = false;
    TSensorRound latest GUARDED_BY(mutex);

    std::thread thread; // last: it starts once everything above is ready
};

} // namespace kovarin
