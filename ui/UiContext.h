// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/Beeper.h"
#include "device/DeviceControl.h"
#include "device/DeviceState.h"
#include "settings/IniFile.h"
#include "settings/ProfileOperations.h"
#include "ui/UiServices.h"

namespace kovarin {

// What the windows share, owned by the application and handed in by reference. The windows read
// the model to show it and change the device only through the operations of `control`.
struct TUiContext {
    TDeviceState& state;
    TDeviceControl& control;
    TIniFile& settings;
    IBeeper& beeper;
    IUrlOpener& urls;
    IMessageSink& messages;
    // The profile operations, for the backup before a hardware reset; none in some tests.
    TProfileOperations* profiles = nullptr;
};

} // namespace kovarin
