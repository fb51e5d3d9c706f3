// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/Beeper.h"
#include "device/DeviceControl.h"
#include "device/DeviceState.h"
#include "history/HistoryClock.h"
#include "history/HistoryRing.h"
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
    // The controller's history and its clock, which the History window shows; none: the window
    // keeps a history of its own (a window on its own, in the widget tests).
    const THistoryRing* historyRing = nullptr;
    const IHistoryClock* historyClock = nullptr;
};

} // namespace kovarin
