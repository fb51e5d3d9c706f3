// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/Envelope.h"

#include <algorithm>

namespace kovarin {

namespace {

// Columns are gathered in the ring's own integers and turned into values once each.
struct TRaw {
    THistoryRing::TTenths tenths{};
    THistoryRing::TLevels levels{};
};

// Takes a sample with values into a column's lowest and highest values. Whole arrays at a time,
// so that the compiler can use vector instructions.
inline void Widen(TRaw& low, TRaw& high, const THistoryRing::TPacked& sample) {
    for (int s = 0; s < SensorCount; ++s) {
        low.tenths[s] = sample.tenths[s] < low.tenths[s] ? sample.tenths[s] : low.tenths[s];
        high.tenths[s] = sample.tenths[s] > high.tenths[s] ? sample.tenths[s] : high.tenths[s];
    }
    for (int c = 0; c < ChannelCount; ++c) {
        low.levels[c] = sample.levels[c] < low.levels[c] ? sample.levels[c] : low.levels[c];
        high.levels[c] = sample.levels[c] > high.levels[c] ? sample.levels[c] : high.levels[c];
    }
}

} // namespace

int EnvelopeColumnOf(int64_t t, int64_t fromMs, int64_t toMs, int columns) {
    if (t < fromMs || t >= toMs || columns <= 0) {
        return -1;
    }
    return static_cast<int>((t - fromMs) * columns / (toMs - fromMs));
}

void BuildEnvelope(const THistoryRing& ring, int64_t fromMs, int64_t toMs, int columns,
                   THistoryEnvelope& envelope) {
    columns = std::max(columns, 0);
    envelope.fromMs = fromMs;
    envelope.toMs = toMs;
    envelope.samples = 0;
    envelope.columns.assign(static_cast<std::size_t>(columns), TEnvelopeColumn{});
    if (columns == 0 || toMs <= fromMs) {
        return;
    }

    TRaw low;
    TRaw high;
    TRaw first;
    TRaw last;
    int current = -1;
    const auto flush = [&] {
        if (current < 0) {
            return;
        }
        TEnvelopeColumn& column = envelope.columns[static_cast<std::size_t>(current)];
        const auto store = [](std::array<float, HistorySeriesCount>& values, const TRaw& raw) {
            for (int s = 0; s < SensorCount; ++s) {
                values[s] = static_cast<float>(raw.tenths[s]) / 10.0f;
            }
            for (int c = 0; c < ChannelCount; ++c) {
                values[SensorCount + c] = raw.levels[c];
            }
        };
        store(column.min, low);
        store(column.max, high);
        store(column.first, first);
        store(column.last, last);
    };

    // The first time that falls into a column: the smallest t with (t - from) * columns >= column * span.
    const auto ColumnStart = [&](int column) {
        return fromMs + (static_cast<int64_t>(column) * (toMs - fromMs) + columns - 1) / columns;
    };
    int64_t columnEnd = fromMs; // the first time past the current column

    bool joinable = false; // the last sample seen had values and nothing broke the line since
    int64_t lastTime = 0;
    using TPacked = THistoryRing::TPacked;
    const auto takeStretch = [&](const TPacked* slot, const TPacked* end) {
        while (slot != end) {
            if (THistoryRing::IsGap(*slot)) {
                joinable = false;
                ++slot;
                continue;
            }
            const int64_t t = ring.TimeOf(*slot);
            const bool joins = joinable && t - lastTime <= MaxSampleStepMs;
            TRaw runLow = low; // locals, which the compiler keeps in registers through the loop below
            TRaw runHigh = high;
            if (t >= columnEnd) {
                // On to the column of t: a division per column rather than per sample.
                const int c = EnvelopeColumnOf(t, fromMs, toMs, columns);
                columnEnd = ColumnStart(c + 1);
                flush();
                current = c;
                TEnvelopeColumn& column = envelope.columns[static_cast<std::size_t>(c)];
                column.present = true;
                column.joinsPrevious = joins;
                runLow = runHigh = first = {slot->tenths, slot->levels};
            } else {
                Widen(runLow, runHigh, *slot);
            }
            // The rest of the column up to its end or the next gap, in one tight loop: a single
            // comparison of the stamp tells both.
            const uint32_t limit = ring.StampLimit(columnEnd);
            const TPacked* run = slot + 1;
            for (; run != end && run->stamp < limit; ++run) {
                Widen(runLow, runHigh, *run);
            }
            low = runLow;
            high = runHigh;
            envelope.samples += static_cast<std::size_t>(run - slot);
            last = {run[-1].tenths, run[-1].levels};
            lastTime = ring.TimeOf(run[-1]);
            joinable = true;
            slot = run;
        }
    };
    ring.VisitStretches(ring.Range(fromMs, toMs), takeStretch);
    flush();
}

} // namespace kovarin
