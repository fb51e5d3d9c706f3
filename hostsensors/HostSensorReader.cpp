// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostsensors/HostSensorReader.h"

#include <algorithm>
#include <utility>

#include <pthread.h>

namespace kovarin {

namespace {

bool AnyInvalid(const std::vector<TInputReading>& readings) {
    return std::any_of(readings.begin(), readings.end(), [](const TInputReading& input) {
        return input.reading.state == TReadingState::Invalid;
    });
}

// Whether `round` can change what the curves do, after `before`.
bool BringsNews(const TSensorRound& round, const TSensorRound& before) {
    return before.number == 0 || round.readings != before.readings || round.problems != before.problems ||
           AnyInvalid(round.readings);
}

} // namespace

THostSensorReader::THostSensorReader(const THostSensorTree& tree, IClock& clock,
                                     std::chrono::nanoseconds period, std::function<void()> published,
                                     std::vector<std::string> ids)
    : inputs(tree), clock(clock), period(period), published(std::move(published)), wanted(std::move(ids)),
      wantedChanged(!wanted.empty()), thread([this] { Run(); }) {
    // Named, so that top, a debugger, strace and the benchmarks' figures per thread tell it from
    // the thread that started it, whose name it would otherwise inherit.
    ::pthread_setname_np(thread.native_handle(), "kovarin-sensors");
}

THostSensorReader::~THostSensorReader() {
    {
        const TMutexLock guard(mutex);
        stopping = true;
    }
    clock.Wake();
    thread.join();
}

void THostSensorReader::Watch(std::vector<std::string> ids) {
    const TMutexLock guard(mutex);
    wanted = std::move(ids);
    wantedChanged = true;
}

TSensorRound THostSensorReader::Latest() const {
    const TMutexLock guard(mutex);
    return latest;
}

std::optional<TSensorReading> THostSensorReader::ReadingOf(const std::string& id) const {
    const TMutexLock guard(mutex);
    const auto found = std::find_if(latest.readings.begin(), latest.readings.end(),
                                    [&](const TInputReading& reading) { return reading.id == id; });
    if (found == latest.readings.end()) {
        return std::nullopt;
    }
    return found->reading;
}

void THostSensorReader::Run() {
    IClock::TTimePoint next = clock.Now();
    std::uint64_t number = 0;
    for (;;) {
        std::optional<std::vector<std::string>> ids;
        {
            const TMutexLock guard(mutex);
            if (stopping) {
                return;
            }
            if (wantedChanged) {
                ids = wanted;
                wantedChanged = false;
            }
        }
        const IClock::TTimePoint now = clock.Now();
        if (now >= next) {
            // The files are read, and the tree scanned, without the lock.
            if (ids) {
                inputs.Watch(*ids, now);
            }
            TSensorRound round{++number, now, inputs.ReadAll(now), inputs.Problems()};
            bool news = false;
            {
                const TMutexLock guard(mutex);
                news = BringsNews(round, latest);
                latest = std::move(round);
            }
            if (news && published) {
                published();
            }
            // Rounds keep their rhythm; after a long stall the next one is a period away.
            next += period;
            if (next <= now) {
                next = now + period;
            }
        } else if (ids) {
            inputs.Watch(*ids, now);
        }
        clock.WaitUntil(next);
    }
}

} // namespace kovarin
