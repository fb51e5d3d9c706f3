// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/CurveGraph.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>

#include <optional>

namespace kovarin {
namespace {

const QColor Silver(192, 192, 192);
const QColor Blue(0, 0, 255);
const QColor Red(255, 0, 0);
const QColor Yellow(255, 255, 0);
const QColor Black(0, 0, 0);

// Flat along 0 % up to the full-power temperature and straight up at x = 317, so it stays clear of
// the grid lines between x = 47 and x = 314.
const TCurvePoints StepTemps{0, 70, 70, 70, 70, 70, 70};
const TCurvePoints StepPowers{0, 0, 0, 0, 0, 0, 100};
// A curve with T = 70 whose points spread over the scale.
const TCurvePoints SpreadTemps{0, 10, 35, 50, 60, 65, 70};
const TCurvePoints SpreadPowers{0, 10, 30, 50, 60, 70, 100};
constexpr float OffScaleTemp = 200; // puts the current-temperature line outside the image

bool Is(const QImage& image, int x, int y, const QColor& colour) {
    return image.pixelColor(x, y) == colour;
}

// Bounding box of the pixels of one colour inside an area.
QRect BoxOf(const QImage& image, const QRect& area, const QColor& colour) {
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (Is(image, x, y, colour)) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

bool Contains(const QImage& image, const QColor& colour) {
    return !BoxOf(image, image.rect(), colour).isNull();
}

TEST(CurveGraph, InvalidCurveLeavesOnlySilver) {
    const QImage image = DrawCurve(SpreadTemps, SpreadPowers, false, 35);
    ASSERT_EQ(image.size(), QSize(337, 225));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ASSERT_TRUE(Is(image, x, y, Silver)) << "at " << x << "," << y;
        }
    }
}

TEST(CurveGraph, GridLinesRunFromX47ToX314) {
    const QImage image = DrawCurve(StepTemps, StepPowers, true, OffScaleTemp);
    for (int power = 10; power <= 90; power += 10) {
        const int y = 207 - 2 * power; // the 50 % line at y = 107
        for (int x = 47; x <= 314; ++x) {
            ASSERT_TRUE(Is(image, x, y, Blue)) << power << " % at x = " << x;
        }
        EXPECT_TRUE(Is(image, 46, y, Silver)) << power << " %";
        EXPECT_TRUE(Is(image, 315, y, Silver)) << power << " %";
        EXPECT_TRUE(Is(image, 100, y - 1, Silver)) << "one pixel wide at " << power << " %";
    }
}

TEST(CurveGraph, StepCurveRunsAlongZeroThenClimbsAtX317) {
    const QImage image = DrawCurve(StepTemps, StepPowers, true, OffScaleTemp);
    for (int x = 70; x <= 310; ++x) { // right of point 0's label " 0"
        ASSERT_TRUE(Is(image, x, 207, Blue)) << "x = " << x;
    }
    for (int y = 15; y <= 200; ++y) {
        ASSERT_TRUE(Is(image, 317, y, Blue)) << "y = " << y;
    }
}

// Each scale label lies in its own band from its top (202 - 2p) down one text line, between x = 11
// and the grid; the '%' signs line up because the numbers are right-aligned in four places.
TEST(CurveGraph, PowerScaleLabelsStandAtTheirLines) {
    const QImage image = DrawCurve(StepTemps, StepPowers, true, OffScaleTemp);
    constexpr int BandHeight = 14;
    std::optional<int> rightEdge;
    for (int power = 0; power <= 100; power += 10) {
        const int top = 202 - 2 * power;
        const QRect band(0, top, 47, BandHeight);
        const QRect text = BoxOf(image, band, Black);
        ASSERT_FALSE(text.isNull()) << power << " %";
        EXPECT_GE(text.left(), 11) << power << " %";
        if (rightEdge) {
            EXPECT_EQ(text.right(), *rightEdge) << power << " %";
        }
        rightEdge = text.right();
    }
    // Above the 100 % label and below the 0 % label there is no text.
    EXPECT_TRUE(BoxOf(image, QRect(0, 0, 47, 2), Black).isNull());
    EXPECT_TRUE(BoxOf(image, QRect(0, 202 + BandHeight, 47, 225 - 202 - BandHeight), Black).isNull());
}

struct TPointCase {
    int expectedX;
    int expectedY;
};

class CurveGraphPoints : public ::testing::TestWithParam<TPointCase> {};

// The red marker ring is centred on the point and the curve passes through its middle.
TEST_P(CurveGraphPoints, MarkerSitsOnTheMappedPixel) {
    const TPointCase c = GetParam();
    const QImage image = DrawCurve(SpreadTemps, SpreadPowers, true, OffScaleTemp);
    const QRect ring = BoxOf(image, QRect(c.expectedX - 6, c.expectedY - 6, 11, 13), Red);
    ASSERT_FALSE(ring.isNull());
    EXPECT_EQ(ring.left() + ring.right(), 2 * c.expectedX);
    EXPECT_EQ(ring.top() + ring.bottom(), 2 * c.expectedY);
    EXPECT_TRUE(Is(image, c.expectedX, c.expectedY, Blue));
    // The label "%2d" starts five pixels right of the point.
    const QRect label = BoxOf(image, QRect(c.expectedX + 5, c.expectedY - 4, 20, 14), Black);
    EXPECT_FALSE(label.isNull());
}

INSTANTIATE_TEST_SUITE_P(T70, CurveGraphPoints,
                         ::testing::Values(TPointCase{85, 187},   // point 1, 10 °C: 85.57 cut to 85
                                           TPointCase{182, 147},  // point 2, 35 °C: exactly half way
                                           TPointCase{239, 107},  // point 3, 50 °C: 239.86 cut to 239
                                           TPointCase{47, 207})); // point 0

struct TAxisCase {
    long double t;
    int fullPowerTemp;
    int expectedX;
};

class CurveGraphAxis : public ::testing::TestWithParam<TAxisCase> {};

TEST_P(CurveGraphAxis, MapsTemperatureToColumn) {
    const TAxisCase c = GetParam();
    EXPECT_EQ(CurveX(c.t, c.fullPowerTemp), c.expectedX);
}

INSTANTIATE_TEST_SUITE_P(Cases, CurveGraphAxis,
                         ::testing::Values(TAxisCase{0, 70, 47}, TAxisCase{10, 70, 85},
                                           TAxisCase{35, 70, 182}, TAxisCase{70, 70, 317},
                                           TAxisCase{35.5L, 70, 183}, TAxisCase{0, 0, 47},
                                           // A zero-width scale puts anything warmer off the image.
                                           TAxisCase{5, 0, 1000000}, TAxisCase{1.0e30L, 1, 1000000}));

TEST(CurveGraphAxis, PowerMapsTwoPixelsPerPercent) {
    EXPECT_EQ(CurveY(0), 207);
    EXPECT_EQ(CurveY(50), 107);
    EXPECT_EQ(CurveY(100), 7);
}

struct TCurrentTempCase {
    const char* name;
    TCurvePoints temps;
    TCurvePoints powers;
    float current;
    std::optional<int> expectedX; // nothing: no yellow pixel anywhere
};

class CurveGraphCurrentTemp : public ::testing::TestWithParam<TCurrentTempCase> {};

TEST_P(CurveGraphCurrentTemp, YellowLineStandsAtTheSensorTemperature) {
    const TCurrentTempCase& c = GetParam();
    const QImage image = DrawCurve(c.temps, c.powers, true, c.current);
    if (!c.expectedX) {
        EXPECT_FALSE(Contains(image, Yellow));
        return;
    }
    const int x = *c.expectedX;
    // From y = 207 up to, but not including, y = 5; drawn over everything else.
    for (int y = 6; y <= 207; ++y) {
        ASSERT_TRUE(Is(image, x, y, Yellow)) << "y = " << y;
    }
    EXPECT_FALSE(Is(image, x, 5, Yellow));
    EXPECT_FALSE(Is(image, x, 208, Yellow));
    const QRect all = BoxOf(image, image.rect(), Yellow);
    EXPECT_LE(all.width(), 2);
}

const TCurvePoints FlatZero{0, 0, 0, 0, 0, 0, 0};
const TCurvePoints RisingPowers{0, 20, 40, 60, 80, 90, 100};

INSTANTIATE_TEST_SUITE_P(
    Cases, CurveGraphCurrentTemp,
    ::testing::Values(TCurrentTempCase{"NoSensor", SpreadTemps, SpreadPowers, 0, 47},
                      TCurrentTempCase{"HalfWay", SpreadTemps, SpreadPowers, 35, 182},
                      TCurrentTempCase{"HalfDegreeCounts", SpreadTemps, SpreadPowers, 35.5f, 183},
                      TCurrentTempCase{"AboveFullPowerOffImage", SpreadTemps, SpreadPowers, 80, std::nullopt},
                      TCurrentTempCase{"ZeroScaleAtZero", FlatZero, RisingPowers, 0, 47},
                      TCurrentTempCase{"ZeroScaleWarmer", FlatZero, RisingPowers, 20, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// With all seven temperatures at 0 the scale has no width: every point stands at x = 47.
TEST(CurveGraph, ZeroFullPowerTemperatureDrawsEveryPointAtTheLeft) {
    const QImage image = DrawCurve(FlatZero, RisingPowers, true, 20);
    for (const int power : RisingPowers) {
        const int y = CurveY(power);
        const QRect ring = BoxOf(image, QRect(40, y - 6, 14, 13), Red);
        ASSERT_FALSE(ring.isNull()) << power << " %";
        EXPECT_EQ(ring.left() + ring.right(), 2 * 47) << power << " %";
    }
    EXPECT_TRUE(Is(image, 47, CurveY(50), Blue));
}

// Aligned 2 × 2 blocks of device pixels that are not all one colour, inside a logical area. A picture
// painted at one pixel per unit and blown up to ratio 2 has none.
int MixedBlocks(const QImage& image, const QRect& logicalArea) {
    int mixed = 0;
    for (int y = logicalArea.top(); y <= logicalArea.bottom(); ++y) {
        for (int x = logicalArea.left(); x <= logicalArea.right(); ++x) {
            const QRgb first = image.pixel(2 * x, 2 * y);
            if (image.pixel(2 * x + 1, 2 * y) != first || image.pixel(2 * x, 2 * y + 1) != first ||
                image.pixel(2 * x + 1, 2 * y + 1) != first) {
                ++mixed;
            }
        }
    }
    return mixed;
}

// On a high-density screen the picture has twice the pixels in each direction: a grid line is one
// logical pixel, two device rows, of solid blue from x = 47 to 314 with silver on either side, and
// the sloping curve between points 2 and 3 is drawn at device resolution, not as 2 × 2 blocks.
TEST(CurveGraph, AtRatioTwoLinesArePaintedAtDeviceResolution) {
    const QImage image = DrawCurve(SpreadTemps, SpreadPowers, true, OffScaleTemp, 2);
    ASSERT_EQ(image.size(), QSize(674, 450));
    EXPECT_EQ(image.devicePixelRatio(), 2);

    const int gridY = CurveY(90); // y = 27, clear of the curve and its labels from x = 60 to 280
    for (int x = 2 * 60; x <= 2 * 280 + 1; ++x) {
        ASSERT_TRUE(Is(image, x, 2 * gridY, Blue)) << "x = " << x;
        ASSERT_TRUE(Is(image, x, 2 * gridY + 1, Blue)) << "x = " << x;
        ASSERT_TRUE(Is(image, x, 2 * gridY - 1, Silver)) << "x = " << x;
        ASSERT_TRUE(Is(image, x, 2 * gridY + 2, Silver)) << "x = " << x;
    }
    // The grid still starts at x = 47 and leaves x = 315 unpainted.
    EXPECT_TRUE(Is(image, 2 * 47, 2 * gridY, Blue));
    EXPECT_TRUE(Is(image, 2 * 47 - 1, 2 * gridY, Silver));
    EXPECT_TRUE(Is(image, 2 * 314 + 1, 2 * gridY, Blue));
    EXPECT_TRUE(Is(image, 2 * 315, 2 * gridY, Silver));

    // Between points 2 (182, 147) and 3 (239, 107), away from their markers and labels.
    EXPECT_GT(MixedBlocks(image, QRect(195, 112, 30, 30)), 0) << "the curve is a blown-up staircase";
}

// ---- Editing on the graph ---------------------------------------------------------------------

struct TClampCase {
    const char* name;
    int index;
    TGraphPoint wanted;
    TGraphPoint expected;
};

class CurveGraphClamp : public ::testing::TestWithParam<TClampCase> {};

// A moved point stops at its neighbours' temperature and power, so the curve cannot fall; point 0
// keeps 0 °C, point 6 keeps 100 % and goes no higher than 127 °C.
TEST_P(CurveGraphClamp, PointStaysBetweenItsNeighbours) {
    const TClampCase& c = GetParam();
    EXPECT_EQ(ClampedPoint(SpreadTemps, SpreadPowers, c.index, c.wanted), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Spread, CurveGraphClamp,
                         ::testing::Values(TClampCase{"Inside", 3, {52, 55}, {52, 55}},
                                           TClampCase{"PastTheNextPoint", 3, {80, 90}, {60, 60}},
                                           TClampCase{"PastThePreviousPoint", 3, {10, 5}, {35, 30}},
                                           TClampCase{"EqualToANeighbour", 2, {10, 10}, {10, 10}},
                                           TClampCase{"PointZeroKeepsZeroDegrees", 0, {8, 5}, {0, 5}},
                                           TClampCase{"PointZeroBelowPointOne", 0, {0, 40}, {0, 10}},
                                           TClampCase{"PointZeroNotNegative", 0, {0, -3}, {0, 0}},
                                           TClampCase{"FullPowerKeepsHundred", 6, {72, 20}, {72, 100}},
                                           TClampCase{"FullPowerAtMost127", 6, {140, 100}, {127, 100}},
                                           TClampCase{"FullPowerNotBelowPointFive", 6, {50, 100}, {65, 100}},
                                           TClampCase{"OutsideTheSeven", 7, {50, 50}, {0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A curve that already falls leaves a point no room: it stays where it is.
TEST(CurveGraphClampFalling, PointOfAFallingPairStays) {
    const TCurvePoints powers{0, 10, 70, 50, 60, 70, 100};
    EXPECT_EQ(ClampedPoint(SpreadTemps, powers, 3, {52, 55}), (TGraphPoint{50, 50}));
}

// A pointer on a point's pixel gives back that point's temperature and power, at any scale.
TEST(CurveGraphAxis, PointerPositionMapsBackToTheScale) {
    for (const int fullPowerTemp : {1, 45, 70, 127}) {
        for (int t = 0; t <= fullPowerTemp; ++t) {
            ASSERT_EQ(CurveTempAt(CurveX(t, fullPowerTemp), fullPowerTemp), t)
                << t << " of " << fullPowerTemp;
        }
    }
    for (int p = 0; p <= 100; ++p) {
        ASSERT_EQ(CurvePowerAt(CurveY(p)), p);
    }
    EXPECT_EQ(CurveTempAt(200, 0), 0) << "a scale without width";
    EXPECT_LT(CurveTempAt(10, 70), 0) << "left of the scale: the clamp takes it to the neighbour";
}

struct TGrabCase {
    const char* name;
    QPoint at;
    int expected;
};

class CurveGraphGrab : public ::testing::TestWithParam<TGrabCase> {};

// Points 0..5 are grabbed within six pixels; point 6 is not grabbed at all.
TEST_P(CurveGraphGrab, PressGrabsTheNearestPointWithinReach) {
    EXPECT_EQ(PointNear(SpreadTemps, SpreadPowers, GetParam().at), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Spread, CurveGraphGrab,
                         ::testing::Values(TGrabCase{"OnPoint2", {182, 147}, 2},
                                           TGrabCase{"SixPixelsOff", {188, 141}, 2},
                                           TGrabCase{"SevenPixelsOff", {189, 147}, -1},
                                           TGrabCase{"PointZero", {49, 205}, 0},
                                           TGrabCase{"FullPowerPoint", {317, 7}, -1},
                                           // points 4 (278, 87) and 5 (297, 67): the nearer wins
                                           TGrabCase{"BetweenTwoNearerTheLater", {293, 72}, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TProblemCase {
    const char* name;
    TCurvePoints temps;
    TCurvePoints powers;
    TCurveProblem expected;
};

class CurveGraphProblem : public ::testing::TestWithParam<TProblemCase> {};

// The first reason a curve cannot be saved: values past the curve's end before a falling pair.
TEST_P(CurveGraphProblem, NamesTheFirstFaultAndItsPoint) {
    const TProblemCase& c = GetParam();
    EXPECT_EQ(FindCurveProblem(c.temps, c.powers), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CurveGraphProblem,
    ::testing::Values(
        TProblemCase{"Valid", SpreadTemps, SpreadPowers, {}},
        TProblemCase{"EqualNeighbours", {0, 10, 10, 50, 60, 70, 70}, {0, 30, 30, 50, 60, 100, 100}, {}},
        TProblemCase{"PowerFalls", SpreadTemps, {0, 10, 30, 25, 60, 70, 100}, {TCurveFault::PowerFalls, 3}},
        TProblemCase{"TempFalls", {0, 10, 35, 30, 60, 65, 70}, SpreadPowers, {TCurveFault::TempFalls, 3}},
        TProblemCase{
            "PowerAbove100", SpreadTemps, {0, 10, 30, 50, 60, 200, 100}, {TCurveFault::PowerAbove100, 5}},
        TProblemCase{"Above100BeforeAnEarlierFall",
                     SpreadTemps,
                     {0, 10, 5, 50, 60, 101, 100},
                     {TCurveFault::PowerAbove100, 5}},
        TProblemCase{"TempAboveFullPower",
                     {0, 10, 35, 50, 60, 75, 70},
                     SpreadPowers,
                     {TCurveFault::TempAboveFullPower, 5}},
        TProblemCase{"PointZeroAboveHundred",
                     SpreadTemps,
                     {150, 10, 30, 50, 60, 70, 100},
                     {TCurveFault::PowerAbove100, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Without marks the picture is the plain one above; the selected point gets a black square five
// pixels out from it, and a chosen sensor's reading stands in black at the yellow line's top.
TEST(CurveGraph, MarksAddTheSelectionAndTheReadingOnly) {
    const QImage plain = DrawCurve(SpreadTemps, SpreadPowers, true, 35);
    EXPECT_EQ(DrawCurve(SpreadTemps, SpreadPowers, true, 35, 1, TCurveMarks{}), plain);

    // Point 3 at (239, 107); its label " 50" starts at x = 244.
    const QImage selected = DrawCurve(SpreadTemps, SpreadPowers, true, OffScaleTemp, 1, {3, false});
    const QImage unselected = DrawCurve(SpreadTemps, SpreadPowers, true, OffScaleTemp);
    for (const QPoint corner : {QPoint(234, 102), QPoint(244, 102), QPoint(234, 112), QPoint(244, 112)}) {
        EXPECT_TRUE(Is(selected, corner.x(), corner.y(), Black)) << corner.x() << "," << corner.y();
        EXPECT_FALSE(Is(unselected, corner.x(), corner.y(), Black)) << corner.x() << "," << corner.y();
    }
    EXPECT_EQ(BoxOf(selected, QRect(225, 95, 9, 25), Black), QRect()) << "no wider than five pixels out";

    const QImage withReading = DrawCurve(SpreadTemps, SpreadPowers, true, 35, 1, {-1, true});
    // Point 6's label stands at the top right, from x = 322.
    const QRect reading = BoxOf(withReading, QRect(183, 0, 300 - 183, 14), Black);
    ASSERT_FALSE(reading.isNull());
    EXPECT_GE(reading.left(), 185) << "right of the line";
    EXPECT_LE(reading.top(), 4) << "at its top";
    EXPECT_TRUE(BoxOf(plain, QRect(183, 0, 300 - 183, 14), Black).isNull());
    // Near the scale's end the reading moves to the line's left, inside the picture.
    const QImage atTheEnd = DrawCurve(SpreadTemps, SpreadPowers, true, 69, 1, {-1, true});
    const int lineX = CurveX(69, 70);
    EXPECT_FALSE(BoxOf(atTheEnd, QRect(lineX - 60, 0, 58, 14), Black).isNull());
    // With the line off the picture there is nothing to label.
    const QImage offScale = DrawCurve(SpreadTemps, SpreadPowers, true, OffScaleTemp, 1, {-1, true});
    EXPECT_EQ(offScale, DrawCurve(SpreadTemps, SpreadPowers, true, OffScaleTemp));
}

// A point's label is written over the yellow line, which no longer hides it.
TEST(CurveGraph, YellowLineLeavesThePointLabelsReadable) {
    // Point 2 stands at (182, 147) with its label from x = 187; the line at 37.1 °C runs at x = 190.
    const QImage image = DrawCurve(SpreadTemps, SpreadPowers, true, 37.1f);
    ASSERT_TRUE(Is(image, 190, 120, Yellow));
    EXPECT_FALSE(BoxOf(image, QRect(189, 143, 2, 14), Black).isNull());
}

} // namespace
} // namespace kovarin
