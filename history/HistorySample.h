// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/DeviceControl.h"
#include "history/HistoryClock.h"
#include "history/HistoryRing.h"

namespace kovarin {

// One second's sample into the ring: the scaled temperatures and output levels while the link is
// connected, a gap otherwise, timed by the clock that keeps counting through a suspend.
void RecordSample(THistoryRing& ring, const IHistoryClock& clock, const TDeviceOverview& overview);
// The same sample at a time of the caller's: a client's mirror of the ring takes the service's.
void RecordSampleAt(THistoryRing& ring, int64_t timeMs, const TDeviceOverview& overview);

} // namespace kovarin
