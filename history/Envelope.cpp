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

    bool joinable = false; // the last sample seen had values and nothing broke the line since
    int64_t lastTime = 0;
    ring.Visit(ring.Range(fromMs, toMs), [&](int64_t t, bool gap, const auto& values) {
        if (gap) {
            joinable = false;
            return;
        }
        const bool joins = joinable && t - lastTime <= MaxSampleStepMs;
        joinable = true;
        lastTime = t;
        ++envelope.samples;

        TEnvelopeColumn& column =
            envelope.columns[static_cast<std::size_t>(EnvelopeColumnOf(t, fromMs, toMs, columns))];
        if (!column.present) {
            column.present = true;
            column.joinsPrevious = joins;
            column.min = values;
            column.max = values;
            column.first = values;
            column.last = values;
            return;
        }
        for (int s = 0; s < HistorySeriesCount; ++s) {
            column.min[s] = std::min(column.min[s], values[s]);
            column.max[s] = std::max(column.max[s], values[s]);
        }
        column.last = values;
    });
}

} // namespace kovarin
