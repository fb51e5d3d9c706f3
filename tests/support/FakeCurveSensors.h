// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/CurveDriver.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kovarin::test {

// The curves' host-sensor reader with the rounds a test sets, on a time that only the test moves:
// no thread, no files.
class TFakeCurveSensors final : public ICurveSensors {
public:
    explicit TFakeCurveSensors(int& alive) : alive(alive) { ++alive; }
    ~TFakeCurveSensors() override { --alive; }
    TFakeCurveSensors(const TFakeCurveSensors&) = delete;
    TFakeCurveSensors& operator=(const TFakeCurveSensors&) = delete;

    void Watch(std::vector<std::string> ids) override { watched = std::move(ids); }
    TSensorRound Latest() const override { return round; }
    IClock::TTimePoint Now() const override { return now; }

    // The next round, a second after the last: one reading of input `id`.
    void NextRound(const std::string& id, const TSensorReading& reading) {
        now += std::chrono::seconds(1);
        round = {round.number + 1, now, {{id, reading}}, {}};
    }

    std::vector<std::string> watched;
    TSensorRound round;
    IClock::TTimePoint now{std::chrono::hours(1)};
    int& alive;
};

// A factory for the curve driver that makes the fake and keeps a pointer to it in `made` (nullptr
// until a channel needs the reader) and counts the fakes alive in `alive`.
inline TCurveSensorsFactory FakeCurveSensorsFactory(TFakeCurveSensors*& made, int& alive) {
    return [&made, &alive](std::vector<std::string> ids, std::function<void()>) {
        auto sensors = std::make_unique<TFakeCurveSensors>(alive);
        sensors->watched = std::move(ids);
        made = sensors.get();
        return sensors;
    };
}

} // namespace kovarin::test
