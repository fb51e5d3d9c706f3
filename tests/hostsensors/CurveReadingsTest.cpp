// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostsensors/CurveReadings.h"

#include <gtest/gtest.h>

#include <array>

namespace kovarin {
namespace {

using namespace std::chrono_literals;

// A fixed moment, so the age of a round is plain arithmetic and no test has to wait.
const IClock::TTimePoint Start = IClock::TTimePoint{} + 1000h;
// Index n holds probe n + 1, so "probe:3" is 41. A 0 is reported as "no probe", and 130 is out of
// range.
const std::array<double, 8> Probes = {35.5, 0, 41, 0, 0, 0, 0, 130};

TSensorRound RoundAt(IClock::TTimePoint at) {
    return {7,
            at,
            {{"hwmon:k10temp/Tctl", ReadingOfCelsius(55.125)}, {"hwmon:amdgpu/edge", SuspendedReading()}},
            {}};
}

// Results follow the order of the inputs, not of the round or the probes. The nvme input is absent
// from the round and so counts as not read yet.
TEST(CurveReadingsTest, ProbesAndHostSensorsInTheCurvesOrder) {
    const std::vector<std::string> inputs = {
        "probe:3", "hwmon:k10temp/Tctl",   "probe:2", "hwmon:amdgpu/edge",
        "probe:8", "hwmon:nvme/Composite", "probe:1"};
    const std::vector<TSensorReading> expected = {
        ReadingOfCelsius(41),   ReadingOfCelsius(55.125),       InvalidReading("no probe"),
        SuspendedReading(),     InvalidReading("out of range"), InvalidReading("not read yet"),
        ReadingOfCelsius(35.5),
    };
    EXPECT_EQ(CurveReadings(inputs, RoundAt(Start), Start + 1s, Probes), expected);
}

// The limit is inclusive: a round exactly StaleRoundAfter old still counts, one millisecond more
// does not. Probe values are passed separately and do not age with the round.
TEST(CurveReadingsTest, AStaleRoundIsNotBelievedButTheProbesAre) {
    const std::vector<std::string> inputs = {"hwmon:k10temp/Tctl", "probe:1"};
    EXPECT_EQ(CurveReadings(inputs, RoundAt(Start), Start + StaleRoundAfter, Probes)[0],
              ReadingOfCelsius(55.125));
    const std::vector<TSensorReading> stale =
        CurveReadings(inputs, RoundAt(Start), Start + StaleRoundAfter + 1ms, Probes);
    EXPECT_EQ(stale, (std::vector{InvalidReading("stale"), ReadingOfCelsius(35.5)}));
    EXPECT_EQ(CurveReadings(inputs, TSensorRound{}, Start, Probes)[0], InvalidReading("not read yet"))
        << "before the reader's first round";
}

} // namespace
} // namespace kovarin
