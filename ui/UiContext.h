// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ControllerFace.h"
#include "device/Beeper.h"
#include "ui/UiServices.h"

namespace kovarin {

// What the windows share, owned by the application and handed in by reference. The windows read
// and change the program only through `face`, which may be the controller of their own process or
// one behind the bus; the rest is the desktop's.
struct TUiContext {
    IControllerFace& face;
    IBeeper& beeper;
    IUrlOpener& urls;
    IMessageSink& messages;
};

} // namespace kovarin
