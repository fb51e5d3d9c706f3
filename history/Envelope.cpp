// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/Envelope.h"

#include <algorithm>

namespace kovarin {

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

    // Columns are gathered in the ring's own integers and turned into values once each.
    struct TRaw {
        THistoryRing::TTenths tenths{};
        THistoryRing::TLevels levels{};
    };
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
    ring.VisitRaw(ring.Range(fromMs, toMs), [&](int64_t t, bool gap, const THistoryRing::TTenths& tenths,
                                                const THistoryRing::TLevels& levels) {
        if (gap) {
            joinable = false;
            return;
        }
        const bool joins = joinable && t - lastTime <= MaxSampleStepMs;
        joinable = true;
        lastTime = t;
        ++envelope.samples;

        if (t >= columnEnd) {
            // On to the column of t: a division per column rather than per sample.
            const int c = EnvelopeColumnOf(t, fromMs, toMs, columns);
            columnEnd = ColumnStart(c + 1);
            flush();
            current = c;
            TEnvelopeColumn& column = envelope.columns[static_cast<std::size_t>(c)];
            column.present = true;
            column.joinsPrevious = joins;
            low = high = first = {tenths, levels};
        } else {
            // Whole arrays at a time, so that the compiler can use vector instructions.
            const THistoryRing::TTenths inTenths = tenths;
            const THistoryRing::TLevels inLevels = levels;
            for (int s = 0; s < SensorCount; ++s) {
                low.tenths[s] = inTenths[s] < low.tenths[s] ? inTenths[s] : low.tenths[s];
                high.tenths[s] = inTenths[s] > high.tenths[s] ? inTenths[s] : high.tenths[s];
            }
            for (int ch = 0; ch < ChannelCount; ++ch) {
                low.levels[ch] = inLevels[ch] < low.levels[ch] ? inLevels[ch] : low.levels[ch];
                high.levels[ch] = inLevels[ch] > high.levels[ch] ? inLevels[ch] : high.levels[ch];
            }
        }
        last = {tenths, levels};
    });
    flush();
}

} // namespace kovarin
