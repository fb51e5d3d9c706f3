// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/FaceSnapshot.h"

namespace kovarin {

// Gathers one copy of the model into the values a window shows; the other two functions work from
// such an overview alone, without the model.
TFaceSnapshot ReadFaceSnapshot(const TDeviceState& copy) {
    const TDeviceReader reading(copy);
    // Filled by position, so the order must match TFaceSnapshot's members.
    return TFaceSnapshot{reading.Overview(), reading.Fans(), reading.GeneralSettings(),
                         ReadAlarmInputs(copy)};
}

TChangeRefusal RefusalOf(const TDeviceOverview& overview) {
    return RefusalFor(overview.linkState, overview.refreshStage, overview.resetting);
}

TChannelSetup SetupOf(const TDeviceOverview& overview) {
    // Also filled by position: reordering TChannelSetup's members means reordering these.
    return TChannelSetup{overview.readings.modes, overview.readings.shownPower, overview.sensorIndex};
}

} // namespace kovarin
