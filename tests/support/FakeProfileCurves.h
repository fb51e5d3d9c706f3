// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/DeviceControl.h"
#include "settings/ProfileOperations.h"

#include <array>
#include <optional>

namespace kovarin::test {

// The software curves as the controller's curve driver keeps them, without its reader: a curve
// that cannot run is refused, and the model learns whether a channel has one.
class TFakeProfileCurves final : public IProfileCurves {
public:
    explicit TFakeProfileCurves(TDeviceControl& control) : control(control) {}
    const std::optional<TSoftwareCurve>& Curve(int channelIndex) const override {
        return curves.at(channelIndex);
    }
    bool SetCurve(int channelIndex, std::optional<TSoftwareCurve> curve) override {
        if (channelIndex < 0 || channelIndex >= ChannelCount || (curve && !CurveProblem(*curve).empty())) {
            return false;
        }
        curves[channelIndex] = std::move(curve);
        ++sets;
        return control.SetCurve(channelIndex, curves[channelIndex].has_value(), CurveFailsafeAuto);
    }

    std::array<std::optional<TSoftwareCurve>, ChannelCount> curves;
    int sets = 0; // calls of SetCurve that changed a curve

private:
    TDeviceControl& control;
};

} // namespace kovarin::test
