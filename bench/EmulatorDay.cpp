// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/EmulatorDay.h"

#include "history/History.h"
#include "sim/SimDevice.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <random>

namespace kovarin::bench {

namespace {

// Degrees added to each sensor at an hour of the day (0..24).
std::array<double, SensorCount> DailyCourse(double hour) {
    // Gives a trapezoid from 0 to 1: zero outside from..to, a climb over `ramp` hours, a plateau,
    // then a fall that reaches zero at `to`. With (20.0, 22.5, 0.25), hour 20.125 gives a rise of
    // 0.5 and a fall clamped to 1, so games add 9 degrees.
    const auto bump = [hour](double from, double to, double ramp) {
        const double rise = std::clamp((hour - from) / ramp, 0.0, 1.0);
        const double fall = std::clamp((to - hour) / ramp, 0.0, 1.0);
        return std::min(rise, fall);
    };
    const double room = 2.5 * std::sin((hour - 9.0) / 24.0 * 2 * std::numbers::pi); // warmest at 15:00
    const double backup = 14 * bump(2.0, 2.75, 0.1);
    const double games = 18 * bump(20.0, 22.5, 0.25);
    const double work = 6 * bump(9.0, 17.5, 0.5);
    return {room + backup + work,
            room + games + 0.3 * work,
            room + 0.4 * (backup + work),
            room + 0.5 * games,
            room + 0.3 * games,
            room,
            room + 0.3 * (backup + work + games),
            room * 1.2};
}

} // namespace

void TEmulatorDay::Run(const std::function<void(int64_t, bool, const THistoryReadings&)>& sample) const {
    sim::TSimDevice device;
    std::mt19937 random(seed);
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(startWallMs).toLocalTime();
    const double startHour = start.time().msecsSinceStartOfDay() / 3'600'000.0;
    // Adding 24 keeps the argument of fmod positive when the run starts after 15:18. A start at
    // 18:00 gives 21.3 hours, about 76,680 seconds into the run.
    const auto outageBegin = static_cast<int64_t>(std::fmod(15.3 - startHour + 24, 24) * 3600);

    for (int64_t second = 0; second < seconds; ++second) {
        if (second % DriftEverySeconds == 0) {
            device.DriftTemperatures(random);
        }
        const bool lost = withOutage && second >= outageBegin && second < outageBegin + 25 * 60;
        const sim::TSimState& state = device.State();
        const auto course = DailyCourse(std::fmod(startHour + second / 3600.0, 24.0));
        THistoryReadings readings;
        std::array<int, SensorCount> halfDegrees{};
        for (int s = 0; s < SensorCount; ++s) {
            // The sum is in half degrees, hence the doubled course: 14.3 degrees add lround(28.6)
            // = 29 steps, which is 14.5 degrees once halved below.
            halfDegrees[s] =
                std::clamp(static_cast<int>(sim::ScaledTemp(state, s) + std::lround(2 * course[s])), 0, 255);
            readings.temps[s] = static_cast<float>(halfDegrees[s]) / 2;
        }
        for (int c = 0; c < ChannelCount; ++c) {
            // Channel c follows sensor c, with the daily course included, so the levels agree with
            // the temperatures reported beside them.
            readings.levels[c] = sim::CurvePower(state.channels[c], halfDegrees[c]);
        }
        sample(second, lost, readings);
    }
}

void RecordSecond(bool lost, const THistoryReadings& readings, TDeviceState& state, TDayClock& clock,
                  THistory& history) {
    {
        // The readings go in even for a lost second; only linkState marks it. The block ends the
        // model's lock before Record runs.
        TDeviceState::TLocked model(state);
        model->linkState = lost ? TLinkState::Lost : TLinkState::Connected;
        for (int s = 0; s < SensorCount; ++s) {
            model->sensors[s].scaledTemp = readings.temps[s];
        }
        for (int c = 0; c < ChannelCount; ++c) {
            model->channels[c].outputLevel = static_cast<int16_t>(readings.levels[c]);
        }
    }
    // Both clocks step together, and before Record, so a sample is taken at the end of its second.
    clock.monotonic += 1000;
    clock.wall += 1000;
    history.Record();
}

void RecordDay(const TEmulatorDay& day, TDeviceState& state, TDayClock& clock, THistory& history) {
    // The second's index is ignored: time comes from `clock` alone, so the caller must set
    // clock.wall to match day.startWallMs.
    day.Run([&](int64_t, bool lost, const THistoryReadings& readings) {
        RecordSecond(lost, readings, state, clock, history);
    });
}

} // namespace kovarin::bench
