// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/BusHistory.h"

#include "client/BusCall.h"
#include "history/HistorySample.h"
#include "serviceproxy.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kovarin {

// If a sample stamped 5000 arrives when the local clock reads 4990, the offset is 10. A later one
// stamped 6000 at local 5995 gives a bound of only 5, so 10 stays.
void TServiceHistoryClock::Saw(int64_t serviceMs) {
    const int64_t bound = serviceMs - local.MonotonicMs();
    offset = offset ? std::max(*offset, bound) : bound;
}

TBusHistory::TBusHistory(TServiceLink& link, const IHistoryClock& localClock, std::size_t capacity)
    : link(link), ring(capacity), clock(localClock) {}

const THistoryRing& TBusHistory::Ring() {
    if (!filled) {
        TopUp();
    }
    return ring;
}

bool TBusHistory::TopUp() {
    if (fetching || (mayAsk && !mayAsk())) {
        return false;
    }
    fetching = true;
    const std::optional<int64_t> newest = ring.NewestTime();
    // Starting one past the newest keeps that sample from being appended twice; an empty ring asks
    // from the lowest possible time.
    const qlonglong from = newest ? *newest + 1 : std::numeric_limits<qlonglong>::min();
    QDBusPendingReply<QList<qlonglong>, QList<bool>, QList<double>> call =
        link.Proxy().HistorySamples(from, std::numeric_limits<qlonglong>::max());
    const QDBusMessage reply = AwaitReply(call);
    fetching = false;
    if (reply.type() != QDBusMessage::ReplyMessage || call.isError()) {
        return false;
    }
    // Set even if the answer turns out empty or misshapen, so Ring() does not ask again; a failed
    // call returns earlier and leaves the next Ring() to retry.
    filled = true;
    return Take(call.argumentAt<0>(), call.argumentAt<1>(), call.argumentAt<2>());
}

void TBusHistory::TakeBeat(int64_t sampleMs, int64_t beforeMs, const TDeviceOverview& overview) {
    if (!filled || fetching || sampleMs < 0) {
        return;
    }
    const std::optional<int64_t> newest = ring.NewestTime();
    if (newest && *newest >= sampleMs) {
        return; // the fill brought it already
    }
    // An empty ring counts as -1, matching a beat with no earlier sample. If the mirror ends at
    // 2000 and the beat says 4000 after 3000, TopUp asks from 2001.
    if (newest.value_or(-1) != beforeMs) {
        TopUp();
        return;
    }
    RecordSampleAt(ring, sampleMs, overview);
    clock.Saw(sampleMs);
}

bool TBusHistory::Take(const QList<qlonglong>& times, const QList<bool>& gaps, const QList<double>& values) {
    // Checked before anything is appended, so a misshapen answer leaves the ring as it was.
    if (gaps.size() != times.size() || values.size() != times.size() * HistorySeriesCount) {
        return false;
    }
    for (qsizetype i = 0; i < times.size(); ++i) {
        if (gaps[i]) {
            ring.AppendGap(times[i]);
            continue;
        }
        THistoryReadings readings;
        // Each time has a full row in the flat list, gaps included: temperatures first, then
        // levels.
        const qsizetype first = i * HistorySeriesCount;
        for (int s = 0; s < SensorCount; ++s) {
            readings.temps[s] = static_cast<float>(values[first + s]);
        }
        for (int c = 0; c < ChannelCount; ++c) {
            readings.levels[c] = static_cast<int>(std::lround(values[first + SensorCount + c]));
        }
        ring.Append(times[i], readings);
    }
    if (!times.isEmpty()) {
        clock.Saw(times.back());
    }
    return !times.isEmpty();
}

} // namespace kovarin
