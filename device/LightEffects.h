// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/ByteSender.h"
#include "device/DeviceState.h"

#include <random>

namespace kovarin {

// Plays Flicker, Blink and Up/Down on the channels in Effect mode, one tick per worker pass.
class TLightEffects {
public:
    // Advances every Effect channel (1..4 in order) by one tick. The effect state is updated under
    // the model's lock; the resulting power commands are sent after it has been released.
    void RunEffects(TDeviceState& state, IByteSender& sender);

    // Uniform over 0..n-1, 0 when n <= 0. The generator is never seeded, so every run of the
    // program flickers in the same sequence.
    int RandomBelow(int n);

private:
    std::mt19937 generator; // default seed
};

} // namespace kovarin
