// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryPlot.h"

#include "history/HistoryFakes.h"

#include <gtest/gtest.h>

namespace kovarin::historytest {
namespace {

constexpr int64_t T0 = 1'000'000;
constexpr int64_t TenMinutes = 600'000;
const QColor Black(0, 0, 0);            // sensor 1, channel 1
const QColor Orange(0xE6, 0x9F, 0x00);  // sensor 2, channel 2
const QColor SkyBlue(0x56, 0xB4, 0xE9); // sensor 3
const QColor Green(0x00, 0x9E, 0x73);   // sensor 4

bool Is(const QImage& image, int x, int y, const QColor& colour) {
    return image.pixelColor(x, y) == colour;
}

bool Contains(const QImage& image, const QRect& area, const QColor& colour) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (Is(image, x, y, colour)) {
                return true;
            }
        }
    }
    return false;
}

// Ten minutes, one sample a second: sensor 1 at 30 °C, sensor 2 at 35 °C, sensor 3 at 33 °C
// (hidden), channel 1 at 50 %, channel 2 at 80 %; the device is lost from 300 s to 359 s.
// At 1000 × 400 the temperature plot spans x = 48..987, y = 8..219 with the scale 20..40 °C, and
// the level plot y = 236..377 with 0..100 %.
class HistoryPlotPixels : public ::testing::Test {
protected:
    HistoryPlotPixels() {
        for (int k = 0; k < 600; ++k) {
            if (k >= 300 && k < 360) {
                ring.AppendGap(T0 + k * 1000);
                continue;
            }
            THistoryReadings r = Flat(33, 0);
            r.temps[0] = 30;
            r.temps[1] = 35;
            r.levels[0] = 50;
            r.levels[1] = 80;
            ring.Append(T0 + k * 1000, r);
        }
        shown.fill(false);
        shown[0] = shown[1] = true;
        shown[SensorCount] = shown[SensorCount + 1] = true;
    }

    QImage Render(qreal ratio) {
        const QSize size(1000, 400);
        BuildEnvelope(ring, T0, T0 + TenMinutes, THistoryPlotLayout::Columns(size, ratio), envelope);
        return RenderHistoryPlot({size, ratio, &envelope, shown, {T0, 1'710'000'000'000}});
    }

    THistoryRing ring;
    THistoryEnvelope envelope;
    std::array<bool, HistorySeriesCount> shown{};
};

TEST_F(HistoryPlotPixels, LinesStandAtTheirValuesAndBreakAtTheGap) {
    const QImage image = Render(1);
    ASSERT_EQ(image.size(), QSize(1000, 400));
    const THistoryPlotLayout layout = THistoryPlotLayout::For({1000, 400});
    ASSERT_EQ(layout.upper, QRect(48, 8, 940, 212));
    ASSERT_EQ(layout.lower, QRect(48, 236, 940, 142));

    // Samples 0..299 cover x = 48..516, samples 360..599 x = 612..986.
    for (const int x : {48, 100, 300, 516, 612, 800, 986}) {
        EXPECT_TRUE(Is(image, x, 114, Black)) << "30 °C at x = " << x;
        EXPECT_FALSE(Is(image, x, 113, Black)) << x;
        EXPECT_FALSE(Is(image, x, 115, Black)) << x;
        EXPECT_TRUE(Is(image, x, 61, Orange)) << "35 °C at x = " << x;
        EXPECT_TRUE(Is(image, x, 307, Black)) << "50 % at x = " << x;
        EXPECT_TRUE(Is(image, x, 264, Orange)) << "80 % at x = " << x;
    }
    // Nothing is drawn while the device was lost: no flat line across the gap.
    const QRect gapColumns(518, 8, 93, 370);
    EXPECT_FALSE(Contains(image, gapColumns, Black));
    EXPECT_FALSE(Contains(image, gapColumns, Orange));
    // A hidden line leaves no trace.
    EXPECT_FALSE(Contains(image, image.rect(), SkyBlue));
}

// At twice the density the lines stay one logical pixel thick, two device rows, and still break
// at the gap.
TEST_F(HistoryPlotPixels, AtRatioTwoLinesAreTwoDevicePixelsThick) {
    const QImage image = Render(2);
    ASSERT_EQ(image.size(), QSize(2000, 800));
    EXPECT_EQ(image.devicePixelRatio(), 2);
    for (const int x : {100, 601, 1032, 1226, 1972}) {
        EXPECT_TRUE(Is(image, x, 227, Black)) << x;
        EXPECT_TRUE(Is(image, x, 228, Black)) << x;
        EXPECT_FALSE(Is(image, x, 226, Black)) << x;
        EXPECT_FALSE(Is(image, x, 229, Black)) << x;
    }
    EXPECT_FALSE(Contains(image, QRect(1040, 16, 180, 740), Black));
}

// A day on 940 columns: one sample of 95.5 °C among 86,400 at 40 °C still reaches its height.
TEST(HistoryPlot, OneSampleSpikeShowsInADay) {
    THistoryRing ring;
    for (int64_t k = 0; k < 86'400; ++k) {
        THistoryReadings r = Flat(40, 20);
        if (k == 50'000) {
            r.temps[3] = 95.5f;
        }
        ring.Append(T0 + k * 1000, r);
    }
    std::array<bool, HistorySeriesCount> shown{};
    shown[3] = true;
    THistoryEnvelope envelope;
    const QSize size(1000, 400);
    BuildEnvelope(ring, T0, T0 + 86'400'000, THistoryPlotLayout::Columns(size, 1), envelope);
    const QImage image = RenderHistoryPlot({size, 1, &envelope, shown, {T0, 1'710'000'000'000}});
    // Scale 30..100 °C: 95.5 °C at y = 21, 40 °C at y = 189; the spike's column is x = 48 + 543.
    EXPECT_TRUE(Is(image, 591, 21, Green));
    EXPECT_TRUE(Is(image, 591, 100, Green)) << "the column spans from 40 °C up to the spike";
    EXPECT_FALSE(Is(image, 590, 21, Green));
    EXPECT_FALSE(Is(image, 592, 21, Green));
    EXPECT_TRUE(Is(image, 590, 189, Green));
    EXPECT_TRUE(Is(image, 592, 189, Green));
}

} // namespace
} // namespace kovarin::historytest
