// SPDX-License-Identifier: GPL-3.0-or-later
// A software curve as a map of named values, handed over in process: it reads back as the same
// curve. (WindowContractTest reads one that came through the bus.)

#include "remote/CurveMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kovarin {
namespace {

// Sends each curve of a table through CurveToMap and CurveFromMap and expects an empty problem and
// an equal curve. The failsafe entry is also checked in the map itself, because a round trip alone
// would still pass if writer and reader shared the same wrong spelling.
struct TRoundTrip {
    const char* name;
    TSoftwareCurve curve;
};

// Takes both lists by value and moves them into the curve, so that a table row can be written as
// one expression.
TSoftwareCurve Curve(std::vector<std::string> inputs, TCurveMix mix, std::vector<TCurvePoint> points,
                     double hysteresis, TCurveFailsafe failsafe) {
    TSoftwareCurve curve;
    curve.inputs = std::move(inputs);
    curve.mix = mix;
    curve.points = std::move(points);
    curve.hysteresis = hysteresis;
    curve.failsafe = failsafe;
    return curve;
}

// The second row holds zeros that must survive as values: its failsafe {false, 0} has to be
// written as "0", not "auto".
const TRoundTrip RoundTrips[] = {
    {"AutoFailsafe", Curve({"probe:1"}, TCurveMix::Max, {{30, 30}, {70, 100}}, 2, {})},
    {"FixedFailsafeOfZero",
     Curve({"probe:8", "hwmon:nvme/Composite@nvme1"}, TCurveMix::Min, {{0, 0}, {125, 100}}, 0, {false, 0})},
    {"EightInputsEightPoints",
     Curve({"probe:1", "probe:2", "probe:3", "probe:4", "hwmon:a/b", "hwmon:c/d", "hwmon:e/f", "hwmon:g/h"},
           TCurveMix::Average,
           {{10, 5}, {20, 10}, {30, 20}, {40, 30}, {50, 40}, {60, 60}, {70, 80}, {80, 100}}, 20,
           {false, 100})},
};

TEST(CurveMapTest, ACurveReadsBackAsItWasWritten) {
    for (const TRoundTrip& c : RoundTrips) {
        const QVariantMap map = CurveToMap(c.curve);
        const TCurveFromMap inProcess = CurveFromMap(map);
        // The checks don't stop the loop, so one run reports each failing row by its name.
        EXPECT_EQ(inProcess.problem.toStdString(), "") << c.name;
        EXPECT_EQ(inProcess.curve, c.curve) << c.name;
        // The percent counts only when automatic is false: {false, 100} gives "100".
        EXPECT_EQ(map.value("failsafe").toString(),
                  c.curve.failsafe.automatic ? "auto" : QString::number(c.curve.failsafe.percent))
            << c.name;
    }
}

} // namespace
} // namespace kovarin
