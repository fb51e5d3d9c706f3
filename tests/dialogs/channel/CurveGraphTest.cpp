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

} // namespace
} // namespace kovarin
