// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "history/HistoryRing.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kovarin {

// Two samples further apart than this are not joined by a line: the recording paused in between
// (a suspend, a program that hung). The recording takes one sample a second.
inline constexpr int64_t MaxSampleStepMs = 5000;

// What one pixel column of the plot shows of each line: every value of the samples whose time falls
// into the column, as the span from min to max (so that a one-sample spike is never lost), and
// the first and last of them to join the neighbouring columns.
struct TEnvelopeColumn {
    bool present = false;       // at least one sample with values falls into the column
    bool joinsPrevious = false; // its first sample follows the previous present column's last one
                                // with no gap and no pause in between
    std::array<float, HistorySeriesCount> min{};
    std::array<float, HistorySeriesCount> max{};
    std::array<float, HistorySeriesCount> first{};
    std::array<float, HistorySeriesCount> last{};
};

// The samples of [fromMs, toMs) spread over `columns` equal columns of time.
struct THistoryEnvelope {
    int64_t fromMs = 0;
    int64_t toMs = 0;
    std::vector<TEnvelopeColumn> columns;
    std::size_t samples = 0; // samples with values in the range
};

// The column that time t falls into, or -1 outside [fromMs, toMs).
int EnvelopeColumnOf(int64_t t, int64_t fromMs, int64_t toMs, int columns);

// Fills `envelope` (its storage is reused from one call to the next).
void BuildEnvelope(const THistoryRing& ring, int64_t fromMs, int64_t toMs, int columns,
                   THistoryEnvelope& envelope);

} // namespace kovarin
