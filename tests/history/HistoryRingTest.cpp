// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryRing.h"

#include "history/HistoryFakes.h"

#include <gtest/gtest.h>

#include <vector>

namespace kovarin::historytest {
namespace {

TEST(HistoryRing, DayOfSamplesIsAboutTwoMegabytesAndNeverGrows) {
    THistoryRing ring;
    EXPECT_EQ(ring.Capacity(), 86400u);
    EXPECT_EQ(ring.MemoryBytes(), 86400u * 24u); // 2,073,600 bytes
    for (int64_t t = 0; t < 90000; ++t) {
        ASSERT_TRUE(ring.Append(t * 1000, Flat(static_cast<float>(t % 50), static_cast<int>(t % 101))));
    }
    EXPECT_EQ(ring.Size(), 86400u);
    EXPECT_EQ(ring.MemoryBytes(), 86400u * 24u);
    // The oldest 3600 samples have been overwritten: the ring holds the last day.
    EXPECT_EQ(ring.TimeAt(0), 3600 * 1000);
    EXPECT_EQ(ring.NewestTime(), 89999 * 1000);
}

// A small ring so that the wrap is easy to follow: times 1..8 s into a ring of five.
TEST(HistoryRing, WrapsAroundKeepingTheNewestInOrder) {
    THistoryRing ring(5);
    for (int k = 1; k <= 8; ++k) {
        ring.Append(k * 1000, Flat(20.0f + k, 10 * k));
    }
    ASSERT_EQ(ring.Size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        const int k = static_cast<int>(i) + 4;
        const THistorySample sample = ring.At(i);
        EXPECT_EQ(sample.timeMs, k * 1000) << i;
        EXPECT_FALSE(sample.gap) << i;
        EXPECT_FLOAT_EQ(sample.readings.temps[7], 20.0f + k) << i;
        EXPECT_EQ(sample.readings.levels[3], 10 * k) << i;
        EXPECT_FLOAT_EQ(ring.ValueAt(i, 0), 20.0f + k) << i;
        EXPECT_FLOAT_EQ(ring.ValueAt(i, SensorCount), static_cast<float>(10 * k)) << i;
    }
}

TEST(HistoryRing, TimesOnlyEverIncrease) {
    THistoryRing ring(4);
    ASSERT_TRUE(ring.Append(10'000, Flat(30, 50)));
    EXPECT_FALSE(ring.Append(10'000, Flat(31, 51))) << "the same moment twice";
    EXPECT_FALSE(ring.Append(9'000, Flat(32, 52))) << "a time before the newest";
    EXPECT_FALSE(ring.AppendGap(9'500));
    EXPECT_EQ(ring.Size(), 1u);
    EXPECT_FLOAT_EQ(ring.At(0).readings.temps[0], 30);
    EXPECT_TRUE(ring.Append(10'001, Flat(33, 53)));
}

TEST(HistoryRing, GapsAreMarkedAndCarryNoValues) {
    THistoryRing ring(8);
    ring.Append(1000, Flat(40, 70));
    ring.AppendGap(2000);
    ring.AppendGap(3000);
    ring.Append(4000, Flat(41, 71));
    ASSERT_EQ(ring.Size(), 4u);
    EXPECT_FALSE(ring.GapAt(0));
    EXPECT_TRUE(ring.GapAt(1));
    EXPECT_TRUE(ring.At(2).gap);
    EXPECT_EQ(ring.At(2).timeMs, 3000);
    EXPECT_FLOAT_EQ(ring.At(2).readings.temps[0], 0);
    EXPECT_FALSE(ring.At(3).gap);
    EXPECT_FLOAT_EQ(ring.At(3).readings.temps[0], 41);
}

struct TValueCase {
    const char* name;
    float temp;
    int level;
    float keptTemp;
    int keptLevel;
};

class HistoryRingValues : public ::testing::TestWithParam<TValueCase> {};

// Temperatures are kept to a tenth of a degree, levels as whole percent in 0..255.
TEST_P(HistoryRingValues, KeepsWhatTheCompactSampleCanHold) {
    const TValueCase& c = GetParam();
    THistoryRing ring(2);
    THistoryReadings readings;
    readings.temps.fill(c.temp);
    readings.levels.fill(c.level);
    ring.Append(0, readings);
    const THistorySample sample = ring.At(0);
    for (int s = 0; s < SensorCount; ++s) {
        EXPECT_FLOAT_EQ(sample.readings.temps[s], c.keptTemp) << s;
    }
    for (int ch = 0; ch < ChannelCount; ++ch) {
        EXPECT_EQ(sample.readings.levels[ch], c.keptLevel) << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HistoryRingValues,
                         ::testing::Values(TValueCase{"HalfDegrees", 23.5f, 40, 23.5f, 40},
                                           TValueCase{"ScaledTenths", 31.24f, 100, 31.2f, 100},
                                           TValueCase{"BelowZero", -12.5f, 0, -12.5f, 0},
                                           TValueCase{"DeviceLevelAbove100", 127.5f, 120, 127.5f, 120},
                                           TValueCase{"NegativeLevel", 0, -3, 0, 0},
                                           TValueCase{"HugeValues", 9000.0f, 1000, 3276.7f, 255}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TRangeCase {
    const char* name;
    int64_t from;
    int64_t to;
    std::size_t first;
    std::size_t last;
};

class HistoryRingRanges : public ::testing::TestWithParam<TRangeCase> {};

// Ten samples at 1 s .. 10 s in a ring of eight: after the wrap it holds 3 s .. 10 s at 0..7.
TEST_P(HistoryRingRanges, FindsTheSamplesFromInclusiveToExclusive) {
    const TRangeCase& c = GetParam();
    THistoryRing ring(8);
    for (int k = 1; k <= 10; ++k) {
        ring.Append(k * 1000, Flat(static_cast<float>(k), k));
    }
    const THistoryRing::TIndexRange range = ring.Range(c.from, c.to);
    EXPECT_EQ(range.first, c.first);
    EXPECT_EQ(range.last, c.last);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryRingRanges,
    ::testing::Values(TRangeCase{"Everything", 0, 20'000, 0, 8}, TRangeCase{"ExactEnds", 3000, 10'000, 0, 7},
                      TRangeCase{"BetweenSamples", 4500, 6500, 2, 4},
                      TRangeCase{"OneSample", 5000, 5001, 2, 3}, TRangeCase{"OverwrittenPast", 0, 3000, 0, 0},
                      TRangeCase{"Future", 11'000, 20'000, 8, 8}, TRangeCase{"Empty", 6000, 6000, 3, 3},
                      TRangeCase{"Reversed", 8000, 4000, 5, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// Times are kept as offsets of 31 bits from an origin that moves up as the ring moves on; the
// program may run for months, so the times must come out exact far beyond 2^31 ms.
TEST(HistoryRing, TimesStayExactAcrossTheOffsetLimit) {
    constexpr int64_t Limit = int64_t{1} << 31;
    THistoryRing ring(4);
    const std::vector<int64_t> times{0, Limit - 2000, Limit - 1000, Limit, Limit + 1000, 5 * Limit + 7};
    for (const int64_t t : times) {
        ASSERT_TRUE(ring.Append(t, Flat(static_cast<float>(t % 100), 1)));
    }
    // 5 * Limit + 7 lies weeks after the rest: only it is left, at its exact time.
    ASSERT_EQ(ring.Size(), 1u);
    EXPECT_EQ(ring.TimeAt(0), 5 * Limit + 7);

    // A run that passes the limit while its samples stay within reach of each other: the kept
    // ones are counted from a new origin and keep their times.
    THistoryRing steady(3);
    for (const int64_t t : {int64_t{0}, Limit / 2, Limit - 1000, Limit + 5000}) {
        ASSERT_TRUE(steady.Append(t, Flat(static_cast<float>(t % 7), 1)));
    }
    ASSERT_EQ(steady.Size(), 3u);
    EXPECT_EQ(steady.TimeAt(0), Limit / 2);
    EXPECT_EQ(steady.TimeAt(1), Limit - 1000);
    EXPECT_EQ(steady.TimeAt(2), Limit + 5000);
    EXPECT_EQ(steady.LowerBound(Limit), 2u);
    ASSERT_TRUE(steady.Append(2 * Limit, Flat(1, 1)));
    ASSERT_EQ(steady.Size(), 2u) << "the samples 2^31 ms or more before the newest are dropped";
    EXPECT_EQ(steady.TimeAt(0), Limit + 5000);
    EXPECT_EQ(steady.TimeAt(1), 2 * Limit);
    EXPECT_FLOAT_EQ(steady.At(0).readings.temps[0], static_cast<float>((Limit + 5000) % 7));
}

} // namespace
} // namespace kovarin::historytest
