// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "history/HistoryClock.h"
#include "history/HistoryRing.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

namespace kovarin::historytest {

// A clock the test sets. Its monotonic and wall times move together unless the test jumps one.
class TFakeClock final : public IHistoryClock {
public:
    int64_t MonotonicMs() const override { return monotonic; }
    int64_t WallMs() const override { return wall; }
    void Advance(int64_t ms) {
        monotonic += ms;
        wall += ms;
    }
    int64_t monotonic = 5'000'000;
    int64_t wall = 1'710'000'000'000; // 2024-03-09T16:00:00Z
};

// Readings with every temperature at `temp` and every level at `level`.
inline THistoryReadings Flat(float temp, int level) {
    THistoryReadings readings;
    readings.temps.fill(temp);
    readings.levels.fill(level);
    return readings;
}

// Sets the process's time zone for one test and puts the old one back afterwards.
class TTimeZone {
public:
    explicit TTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            previous = old;
            hadPrevious = true;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TTimeZone() {
        if (hadPrevious) {
            setenv("TZ", previous.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    TTimeZone(const TTimeZone&) = delete;
    TTimeZone& operator=(const TTimeZone&) = delete;

private:
    std::string previous;
    bool hadPrevious = false;
};

} // namespace kovarin::historytest
