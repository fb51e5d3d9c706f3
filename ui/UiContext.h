#pragma once

#include "device/Beeper.h"
#include "device/CommandQueue.h"
#include "device/DeviceState.h"
#include "settings/IniFile.h"
#include "ui/UiServices.h"

namespace kovarin {

// What the windows share, owned by the application and handed in by reference.
struct TUiContext {
    TDeviceState& state;
    TCommandQueue& queue;
    TIniFile& settings;
    IBeeper& beeper;
    IUrlOpener& urls;
    IMessageSink& messages;
};

} // namespace kovarin
