// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/DeviceControl.h"
#include "device/SoftwareCurve.h"
#include "settings/IniFile.h"
#include "settings/ProfileOperations.h"

#include <string>

namespace kovarin {

enum class TCurveSaveError {
    None,
    Invalid,     // the curve cannot run (CurveProblem) or the channel is out of range
    NotTaken,    // the device takes no change now (`refusal` says why)
    WriteFailed, // the curve runs, but its section did not reach the settings file
};

struct TCurveSaveResult {
    TCurveSaveError error = TCurveSaveError::None;
    TChangeRefusal refusal = TChangeRefusal::None;
    std::string reason; // English: the curve's problem, or the write's failure
    bool Ok() const { return error == TCurveSaveError::None; }
};

// The channel dialog's "Save" for a channel steered by the computer's sensors, in one call for
// every front end: the channel gets the curve, its section goes to the settings file (so that the
// next start resumes it) and the channel switches to Curve mode. It is a change by hand, as any
// mode change from a window. A curve that cannot run, or a device that takes no change, changes
// nothing.
TCurveSaveResult SaveSoftwareCurve(IProfileCurves& curves, TDeviceControl& control, TIniFile& settings,
                                   int channelIndex, const TSoftwareCurve& curve);

} // namespace kovarin
