// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/CurveOperations.h"

#include "settings/SoftwareCurveSettings.h"

namespace kovarin {

// Validates the request, hands the curve to the running profile, switches the channel's mode and
// writes the file last, so every early return leaves the file untouched. A failed write rolls
// nothing back: curve and mode stay set.
TCurveSaveResult SaveSoftwareCurve(IProfileCurves& curves, TDeviceControl& control, TIniFile& settings,
                                   int channelIndex, const TSoftwareCurve& curve) {
    if (channelIndex < 0 || channelIndex >= ChannelCount) {
        // Indexes count from 0 but messages from 1, so index -1 is reported as "no channel 0".
        return {TCurveSaveError::Invalid, TChangeRefusal::None,
                "no channel " + std::to_string(channelIndex + 1)};
    }
    if (const std::string problem = CurveProblem(curve); !problem.empty()) {
        return {TCurveSaveError::Invalid, TChangeRefusal::None, problem};
    }
    // Checked first: a curve set now would only wait for a mode the device cannot be told.
    if (const TChangeRefusal refusal = control.ChangeRefusal(); refusal != TChangeRefusal::None) {
        return {TCurveSaveError::NotTaken, refusal, "the device takes no change now"};
    }
    if (!curves.SetCurve(channelIndex, curve)) {
        return {TCurveSaveError::Invalid, TChangeRefusal::None, "the curve cannot run"};
    }
    // Reached only once the curve was accepted, so a rejected one leaves the mode alone.
    control.SetMode(channelIndex, cmCurve);
    TIniBatch batch;
    // The section takes the 1-based number: index 0 is written as channel 1.
    WriteSoftwareCurve(batch, channelIndex + 1, curve);
    try {
        settings.Apply(batch);
    } catch (const TSettingsWriteError& error) {
        return {TCurveSaveError::WriteFailed, TChangeRefusal::None, error.what()};
    }
    return {};
}

} // namespace kovarin
