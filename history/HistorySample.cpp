// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistorySample.h"

namespace kovarin {

// Turns the state of the device into one history sample: the values are gathered first, then the
// link state decides whether they are appended or a gap takes their place at that time.
void RecordSample(THistoryRing& ring, const IHistoryClock& clock, const TDeviceOverview& overview) {
    RecordSampleAt(ring, clock.MonotonicMs(), overview);
}

void RecordSampleAt(THistoryRing& ring, int64_t timeMs, const TDeviceOverview& overview) {
    THistoryReadings readings;
    readings.temps = overview.readings.sensorTemps;
    for (int c = 0; c < ChannelCount; ++c) {
        readings.levels[c] = overview.outputLevels[c];
    }
    if (overview.linkState == TLinkState::Connected) {
        ring.Append(timeMs, readings);
    } else {
        ring.AppendGap(timeMs);
    }
}

} // namespace kovarin
