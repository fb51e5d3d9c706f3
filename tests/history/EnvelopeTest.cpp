// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/Envelope.h"

#include "history/HistoryFakes.h"

#include <gtest/gtest.h>

#include <functional>

namespace kovarin::historytest {
namespace {

constexpr int64_t Day = 86'400'000;

// A full day at one sample a second, every temperature at 40 °C and every level at 30 %, except
// for single samples that the test puts in.
class DayEnvelope : public ::testing::Test {
protected:
    void Fill(const std::function<THistoryReadings(int64_t second)>& readings) {
        for (int64_t k = 0; k < 86'400; ++k) {
            ring.Append(k * 1000, readings(k));
        }
    }
    THistoryRing ring;
    THistoryEnvelope envelope;
};

// 86,400 samples on 1000 columns: 86.4 samples a column. A spike of one sample, up or down, in any
// line must show in its column; the neighbours stay flat.
TEST_F(DayEnvelope, OneSampleSpikeSurvives) {
    constexpr int64_t UpAt = 50'000;   // column 578
    constexpr int64_t DownAt = 12'345; // column 142
    Fill([](int64_t k) {
        THistoryReadings r = Flat(40, 30);
        if (k == UpAt) {
            r.temps[3] = 95.5f;
            r.levels[2] = 100;
        }
        if (k == DownAt) {
            r.temps[6] = 5.0f;
            r.levels[0] = 0;
        }
        return r;
    });
    BuildEnvelope(ring, 0, Day, 1000, envelope);
    ASSERT_EQ(envelope.columns.size(), 1000u);
    EXPECT_EQ(envelope.samples, 86'400u);

    const int up = EnvelopeColumnOf(UpAt * 1000, 0, Day, 1000);
    const int down = EnvelopeColumnOf(DownAt * 1000, 0, Day, 1000);
    ASSERT_EQ(up, 578);
    ASSERT_EQ(down, 142);
    EXPECT_FLOAT_EQ(envelope.columns[up].max[3], 95.5f);
    EXPECT_FLOAT_EQ(envelope.columns[up].min[3], 40.0f);
    EXPECT_FLOAT_EQ(envelope.columns[up].max[SensorCount + 2], 100);
    EXPECT_FLOAT_EQ(envelope.columns[down].min[6], 5.0f);
    EXPECT_FLOAT_EQ(envelope.columns[down].max[6], 40.0f);
    EXPECT_FLOAT_EQ(envelope.columns[down].min[SensorCount + 0], 0);
    for (const int neighbour : {up - 1, up + 1, down - 1, down + 1}) {
        for (int s = 0; s < HistorySeriesCount; ++s) {
            const float flat = IsTemperatureSeries(s) ? 40.0f : 30.0f;
            EXPECT_FLOAT_EQ(envelope.columns[neighbour].min[s], flat) << neighbour << " " << s;
            EXPECT_FLOAT_EQ(envelope.columns[neighbour].max[s], flat) << neighbour << " " << s;
        }
    }
}

// Every column of a full day is present and joined to the one before.
TEST_F(DayEnvelope, FullDayIsOneUnbrokenLine) {
    Fill([](int64_t) { return Flat(40, 30); });
    BuildEnvelope(ring, 0, Day, 1000, envelope);
    for (std::size_t c = 0; c < envelope.columns.size(); ++c) {
        ASSERT_TRUE(envelope.columns[c].present) << c;
        ASSERT_EQ(envelope.columns[c].joinsPrevious, c > 0) << c;
    }
}

struct TColumnCase {
    int64_t t;
    int expected;
};

class EnvelopeColumns : public ::testing::TestWithParam<TColumnCase> {};

// The range 10 s .. 20 s on four columns of 2.5 s.
TEST_P(EnvelopeColumns, TimeFallsIntoItsColumn) {
    EXPECT_EQ(EnvelopeColumnOf(GetParam().t, 10'000, 20'000, 4), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, EnvelopeColumns,
                         ::testing::Values(TColumnCase{10'000, 0}, TColumnCase{12'499, 0},
                                           TColumnCase{12'500, 1}, TColumnCase{19'999, 3},
                                           TColumnCase{20'000, -1}, TColumnCase{9'999, -1}));

// Fewer samples than columns: ten minutes on 1200 columns. Each sample has a column of its own, and
// the columns between are empty; lines are joined across them unless something broke the line.
TEST(Envelope, GapsAndPausesBreakTheLine) {
    THistoryRing ring;
    int64_t t = 0;
    auto sample = [&](int64_t step, float temp) {
        t += step;
        ring.Append(t, Flat(temp, 50));
    };
    sample(1000, 30);  // 1 s
    sample(1000, 31);  // 2 s: joined to 1 s
    t += 1000;         //
    ring.AppendGap(t); // 3 s: the device is lost
    sample(1000, 32);  // 4 s: after a gap, not joined
    sample(5000, 33);  // 9 s: 5 s after the last sample, joined
    sample(5001, 34);  // 14.001 s: a pause in the recording, not joined
    sample(1000, 35);  // 15.001 s

    THistoryEnvelope envelope;
    BuildEnvelope(ring, 0, 600'000, 1200, envelope); // 500 ms a column
    EXPECT_EQ(envelope.samples, 6u);
    struct TExpected {
        int column;
        bool joins;
        float value;
    };
    for (const TExpected e : {TExpected{2, false, 30}, TExpected{4, true, 31}, TExpected{8, false, 32},
                              TExpected{18, true, 33}, TExpected{28, false, 34}, TExpected{30, true, 35}}) {
        const TEnvelopeColumn& column = envelope.columns[e.column];
        ASSERT_TRUE(column.present) << e.column;
        EXPECT_EQ(column.joinsPrevious, e.joins) << e.column;
        EXPECT_FLOAT_EQ(column.first[0], e.value) << e.column;
        EXPECT_FLOAT_EQ(column.last[0], e.value) << e.column;
    }
    EXPECT_FALSE(envelope.columns[6].present) << "the gap's own column has no values";
    int present = 0;
    for (const TEnvelopeColumn& column : envelope.columns) {
        present += column.present ? 1 : 0;
    }
    EXPECT_EQ(present, 6);
}

// A column is gathered across the ring's wrap and past a gap inside it, and a gap as a column's
// last sample keeps the next column from joining it. A ring of 30 holds seconds 15..44 of 45, the
// wrap falling between 29 and 30; 20 and 34 are gaps. Three columns of 10 s.
TEST(Envelope, ColumnsSpanTheWrapAndGapsInside) {
    THistoryRing ring(30);
    for (int k = 0; k < 45; ++k) {
        if (k == 20 || k == 34) {
            ring.AppendGap(k * 1000);
        } else {
            ring.Append(k * 1000, Flat(static_cast<float>(k), k));
        }
    }
    THistoryEnvelope envelope;
    BuildEnvelope(ring, 15'000, 45'000, 3, envelope);
    EXPECT_EQ(envelope.samples, 28u);
    struct TExpected {
        float low, high, first, last;
        bool joins;
    };
    const std::array<TExpected, 3> expected{
        {{15, 24, 15, 24, false}, {25, 33, 25, 33, true}, {35, 44, 35, 44, false}}};
    for (std::size_t c = 0; c < expected.size(); ++c) {
        const TEnvelopeColumn& column = envelope.columns[c];
        ASSERT_TRUE(column.present) << c;
        for (const int s : {0, SensorCount + 3}) {
            EXPECT_FLOAT_EQ(column.min[s], expected[c].low) << c << " " << s;
            EXPECT_FLOAT_EQ(column.max[s], expected[c].high) << c << " " << s;
            EXPECT_FLOAT_EQ(column.first[s], expected[c].first) << c << " " << s;
            EXPECT_FLOAT_EQ(column.last[s], expected[c].last) << c << " " << s;
        }
        EXPECT_EQ(column.joinsPrevious, expected[c].joins) << c;
    }
}

// The range ends where the samples end and starts after the first ones: only what falls inside
// counts, and a range with nothing in it is empty.
TEST(Envelope, OnlyTheRangeCounts) {
    THistoryRing ring;
    for (int k = 0; k < 100; ++k) {
        ring.Append(k * 1000, Flat(static_cast<float>(k), k));
    }
    THistoryEnvelope envelope;
    BuildEnvelope(ring, 40'000, 60'000, 2, envelope);
    EXPECT_EQ(envelope.samples, 20u);
    EXPECT_FLOAT_EQ(envelope.columns[0].min[0], 40);
    EXPECT_FLOAT_EQ(envelope.columns[0].max[0], 49);
    EXPECT_FLOAT_EQ(envelope.columns[1].first[0], 50);
    EXPECT_FLOAT_EQ(envelope.columns[1].last[0], 59);
    EXPECT_FALSE(envelope.columns[0].joinsPrevious) << "nothing before the range is joined";

    BuildEnvelope(ring, 200'000, 300'000, 10, envelope);
    EXPECT_EQ(envelope.samples, 0u);
    for (const TEnvelopeColumn& column : envelope.columns) {
        EXPECT_FALSE(column.present);
    }
}

} // namespace
} // namespace kovarin::historytest
