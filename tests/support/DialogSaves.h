// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the dialogs save, as the tests that compare one save over two paths (the bus and one process,
// the D-Bus call and the dialog's own) make it. Each value differs from what the tests' seeded
// devices hold, so that every save changes something the comparison can see.

#include "device/DeviceControl.h"

#include <optional>

namespace kovarin::test {

// The channel dialog's save: a curve, full power, alarm and hysteresis all unlike the seeded ones,
// on sensor 3.
inline TChannelSettings ChannelSave() {
    TChannelSettings settings;
    settings.curveTemp = {0, 25, 35, 45, 55, 65};
    settings.curvePower = {0, 15, 25, 35, 45, 60};
    settings.fullPowerTemp = 75;
    settings.alarmTemp = 85;
    settings.hysteresis = 4;
    settings.sensorIndex = 3;
    return settings;
}

// The sensor dialog's save: a name for each sensor and scale factors 90, 91, ... By default the
// eighth stands at the dialog's top value, so that the save carries the highest byte a factor has.
inline TSensorSettings SensorSave(int eighthScaleFactor = MaxScaleFactor) {
    TSensorSettings settings;
    const char* names[] = {"CPU", "GPU", "Case", "Disk", "PSU", "VRM", "Water in", "Water out"};
    for (int s = 0; s < SensorCount; ++s) {
        settings.names[s] = names[s];
        settings.scaleFactors[s] = 90 + s;
    }
    settings.scaleFactors[SensorCount - 1] = eighthScaleFactor;
    return settings;
}

// The fan dialog's save: a name for each channel, the speed shown for the first and the third, and
// the step fields as typed (nullopt: a field left empty, which falls back as the dialog's does).
inline TFanSetup FanSave(std::optional<int> stepLimit, std::optional<int> stepUp,
                         std::optional<int> stepDown) {
    TFanSetup setup;
    setup.names = {"Front", "Rear", "Top", "Radiator"};
    setup.monitorRpm = {true, false, true, false};
    setup.stepLimit = stepLimit;
    setup.stepUp = stepUp;
    setup.stepDown = stepDown;
    return setup;
}

} // namespace kovarin::test
