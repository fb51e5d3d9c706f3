// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/Alarms.h"
#include "device/DeviceControl.h"

namespace kovarin {

// What a window shows of one beat, read from the beat's one copy of the model: the readings, the
// names and the link, the fans' live values, the device-wide settings and what the alarm rules
// read. A window needs nothing else of a beat, so the service sends just this to a window that
// runs as its client, and both faces read it with the same function below.
struct TFaceSnapshot {
    TDeviceOverview overview;
    TFanView fans;
    TGeneralSettings general;
    TAlarmInputs alarmInputs;
};

// What a window shows of one copy of the model. The copy is nobody else's: reading it takes no
// lock that the worker could hold.
TFaceSnapshot ReadFaceSnapshot(const TDeviceState& copy);

// The refusal that TDeviceControl::ChangeRefusal gives for a model that stood as `overview` says
// (the end of the program aside, which the overview does not hold).
TChangeRefusal RefusalOf(const TDeviceOverview& overview);

// The channels' set-up as the overview holds it, as a full refresh or a channel save hands it on.
TChannelSetup SetupOf(const TDeviceOverview& overview);

} // namespace kovarin
