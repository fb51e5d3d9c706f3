// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A main window with its dialogs over a model that has been read once, with fakes for the
// desktop and a settings file in a temporary folder: what the window tests build on.

#include "core/InProcessFace.h"
#include "device/CommandQueue.h"
#include "device/DeviceControl.h"
#include "settings/IniFile.h"
#include "ui/MainWindow.h"

#include "UiFakes.h"
#include "tests/support/ReadDevice.h"

namespace kovarin::uitest {

struct TWindowHarness {
    TTempDir dir;
    test::TReadDeviceState state; // read once, so that every control is enabled and saves go out
    TCommandQueue queue;
    TDeviceControl control{state, queue};
    TIniFile settings{dir.Path("kovarin-controller.INI")};
    TCountingBeeper beeper;
    TFakeUrlOpener urls;
    TFakeMessageSink messages;
    TInProcessFace face{TInProcessParts{state, control, settings}};
    TUiContext context{face, beeper, urls, messages};
    TForm1 form{context, TTrayPresence::Available};
};

} // namespace kovarin::uitest
