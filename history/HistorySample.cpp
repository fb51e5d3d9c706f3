// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistorySample.h"

namespace kovarin {

void RecordSample(THistoryRing& ring, const IHistoryClock& clock, const TDeviceOverview& overview) {
    THistoryReadings readings;
    readings.temps = overview.readings.sensorTemps;
    for (int c = 0; c < ChannelCount; ++c) {
        readings.levels[c] = overview.outputLevels[c];
    }
    const int64_t now = clock.MonotonicMs();
    if (overview.linkState == TLinkState::Connected) {
        ring.Append(now, readings);
    } else {
        ring.AppendGap(now);
    }
}

} // namespace kovarin
