// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryPlot.h"

#include "history/HistoryFakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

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

// A kept renderer against a fresh picture of the same scene, step by step: each step changes what
// the picture shows, so a part of the last picture kept where it no longer holds would differ.
// Hours of lines that wander (sensor 1 far above the rest, so that hiding it changes the scale),
// one sample a second.
class KeptRenderer : public ::testing::Test {
public: // the steps below change the scene through the fixture
    static constexpr int64_t Hour = 3'600'000;

    KeptRenderer() {
        shown.fill(true);
        AddSeconds(6 * 3600);
    }

    void AddSeconds(int count) {
        for (int k = 0; k < count; ++k, ++second) {
            THistoryReadings r;
            for (int s = 0; s < SensorCount; ++s) {
                r.temps[s] = 30.0f + static_cast<float>(6 * std::sin(second / (300.0 + 40 * s)) +
                                                        (second * 7 + s) % 5);
            }
            r.temps[0] += 40;
            for (int c = 0; c < ChannelCount; ++c) {
                r.levels[c] = static_cast<int>(50 + 40 * std::sin(second / (200.0 + 60 * c)));
            }
            now += 1000;
            ring.Append(now, r);
        }
    }

    THistoryScene Scene() {
        const int64_t to = now + 1;
        BuildEnvelope(ring, to - span, to, THistoryPlotLayout::Columns(size, ratio), envelope);
        return {size, ratio, &envelope, shown, {now, wall + (now - T0)}};
    }

    THistoryRing ring;
    int64_t second = 0;
    int64_t now = T0;
    int64_t wall = 1'710'000'000'000;
    int64_t span = 24 * Hour;
    QSize size{1000, 400};
    qreal ratio = 1;
    std::array<bool, HistorySeriesCount> shown{};
    THistoryEnvelope envelope;
};

TEST_F(KeptRenderer, FollowsEveryChangeAsAFreshPictureDoes) {
    struct TStep {
        const char* what;
        std::function<void(KeptRenderer&)> change;
    };
    const std::vector<TStep> steps{
        {"a second of new samples", [](KeptRenderer& t) { t.AddSeconds(1); }},
        {"the next second", [](KeptRenderer& t) { t.AddSeconds(1); }},
        {"minutes of samples: the ticks move by pixels", [](KeptRenderer& t) { t.AddSeconds(300); }},
        {"a line hidden", [](KeptRenderer& t) { t.shown[3] = false; }},
        {"the hottest line hidden: a new scale", [](KeptRenderer& t) { t.shown[0] = false; }},
        {"an output level hidden", [](KeptRenderer& t) { t.shown[SensorCount + 1] = false; }},
        {"lines shown again", [](KeptRenderer& t) { t.shown.fill(true); }},
        {"a smaller window", [](KeptRenderer& t) { t.size = QSize(900, 380); }},
        {"twice the density", [](KeptRenderer& t) { t.ratio = 2; }},
        {"a second at twice the density", [](KeptRenderer& t) { t.AddSeconds(1); }},
        {"one and a half times the density", [](KeptRenderer& t) { t.ratio = 1.5; }},
        {"the range of an hour", [](KeptRenderer& t) { t.span = Hour; }},
        {"the device lost for a minute",
         [](KeptRenderer& t) {
             for (int k = 0; k < 60; ++k) {
                 t.now += 1000;
                 t.ring.AppendGap(t.now);
             }
             t.AddSeconds(5);
         }},
        {"the wall clock set an hour on", [](KeptRenderer& t) { t.wall += Hour; }},
        {"back to a day at the first size",
         [](KeptRenderer& t) {
             t.span = 24 * Hour;
             t.size = QSize(1000, 400);
             t.ratio = 1;
         }},
    };
    THistoryPlotRenderer renderer;
    QImage previous = renderer.Render(Scene()).copy();
    ASSERT_EQ(previous, RenderHistoryPlot(Scene()));
    for (const TStep& step : steps) {
        step.change(*this);
        const THistoryScene scene = Scene();
        const QImage fresh = RenderHistoryPlot(scene);
        ASSERT_NE(fresh, previous) << step.what << ": the step changes nothing to catch";
        const QImage& kept = renderer.Render(scene);
        EXPECT_EQ(kept.devicePixelRatio(), fresh.devicePixelRatio()) << step.what;
        EXPECT_TRUE(kept == fresh) << step.what;
        previous = fresh;
    }
}

// The widget keeps its envelope while nothing has changed, but a sample that comes in between two
// refreshes, a hidden line or a new size is in the next picture as in a fresh one.
TEST(HistoryPlotWidget, KeptEnvelopeAndPictureFollowSamplesLegendAndSize) {
    THistoryRing ring;
    TFakeClock clock;
    for (int k = 0; k < 1200; ++k) {
        clock.Advance(1000);
        ring.Append(clock.monotonic, Flat(30.0f + static_cast<float>(k % 17), k % 100));
    }
    const int64_t newest = clock.monotonic;
    clock.Advance(500); // the plot refreshes half a second after the last sample
    THistoryPlot plot(ring, clock);
    plot.resize(800, 300);
    plot.show(); // so that a resize reaches it at once
    plot.SetSpan(TenMinutes);
    const TWallClockMapping mapping = TWallClockMapping::Now(clock);
    std::array<bool, HistorySeriesCount> shown{};
    shown.fill(true);
    const auto fresh = [&](std::size_t* samples = nullptr) {
        THistoryEnvelope envelope;
        const int64_t to = mapping.monotonicMs + 1;
        BuildEnvelope(ring, to - TenMinutes, to,
                      THistoryPlotLayout::Columns(plot.size(), plot.devicePixelRatioF()), envelope);
        if (samples != nullptr) {
            *samples = envelope.samples;
        }
        return RenderHistoryPlot({plot.size(), plot.devicePixelRatioF(), &envelope, shown, mapping});
    };
    ASSERT_TRUE(plot.Picture() == fresh());

    // A spike taken before the refresh's reading of the clock but stored after it falls into the
    // range shown: hiding a line draws it although the clock has not moved.
    ASSERT_TRUE(ring.Append(newest + 300, Flat(90, 100)));
    plot.SetSeriesShown(5, false);
    shown[5] = false;
    std::size_t samples = 0;
    EXPECT_TRUE(plot.Picture() == fresh(&samples)) << "a line hidden";
    EXPECT_EQ(plot.Envelope().samples, samples);
    EXPECT_EQ(plot.Envelope().columns.back().max[0], 90) << "the late spike is in the last column";

    plot.resize(700, 280);
    EXPECT_TRUE(plot.Picture() == fresh()) << "a new size";
}

} // namespace
} // namespace kovarin::historytest
