// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/LightEffects.h"

#include "device/Protocol.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace kovarin {

namespace {

// Values loaded from the settings file are used as they are; these keep the arithmetic defined for
// any of them (a counter that never resets would otherwise overflow after about 500 days).
void CountTick(int32_t& counter) {
    if (counter < std::numeric_limits<int32_t>::max()) {
        ++counter;
    }
}

int32_t Step(int32_t power, int64_t delta) {
    const int64_t next = static_cast<int64_t>(power) + delta;
    return static_cast<int32_t>(
        std::clamp<int64_t>(next, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// At most two power commands per channel and tick (Blink and Up/Down can turn within one tick).
class TPendingCommands {
public:
    void Add(int channel, int power) {
        if (count < static_cast<int>(pairs.size())) {
            pairs[count++] = {static_cast<uint8_t>(PowerCommand(channel)), static_cast<uint8_t>(power)};
        }
    }
    void SendAll(IByteSender& sender) const {
        for (int i = 0; i < count; ++i) {
            sender.SendByte(pairs[i][0]);
            sender.SendByte(pairs[i][1]);
        }
    }

private:
    std::array<std::array<uint8_t, 2>, 2> pairs{};
    int count = 0;
};

void FlickerTick(TEffectData& e, int r, int channel, TPendingCommands& out) {
    if (e.randomness > r && !e.isOn) {
        e.isOn = true;
        out.Add(channel, 100);
        e.tickCounter = 0;
    }
    CountTick(e.tickCounter);
    if (e.tickCounter > 2) {
        // tickCounter is not reset, so the off command repeats on every tick until the next flash.
        out.Add(channel, 0);
        e.isOn = false;
    }
}

void BlinkTick(TEffectData& e, int channel, TPendingCommands& out) {
    if (!e.isOn) {
        CountTick(e.tickCounter);
        if (e.tickCounter > e.ticksLow) {
            out.Add(channel, 100);
            e.isOn = true;
            e.tickCounter = 0;
        }
    }
    if (e.isOn) {
        CountTick(e.tickCounter);
        if (e.tickCounter > e.ticksHigh) {
            out.Add(channel, 0);
            e.isOn = false;
            e.tickCounter = 0;
        }
    }
}

void UpDownTick(TEffectData& e, int channel, TPendingCommands& out) {
    if (e.isOn) { // ramping up
        CountTick(e.tickCounter);
        if (e.tickCounter > e.ticksPerIncrement) {
            e.tickCounter = 0;
            e.effectPower = Step(e.effectPower, e.increment);
            if (e.effectPower > 100) {
                out.Add(channel, 100);
                e.isOn = false;
                e.effectPower = 100;
            } else {
                out.Add(channel, e.effectPower);
            }
        }
    }
    if (!e.isOn) { // ramping down
        CountTick(e.tickCounter);
        if (e.tickCounter > e.ticksPerDecrement) {
            e.tickCounter = 0;
            e.effectPower = Step(e.effectPower, -static_cast<int64_t>(e.decrement));
            if (e.effectPower < 0) {
                out.Add(channel, 0);
                e.isOn = true;
                e.effectPower = 0;
            } else {
                out.Add(channel, e.effectPower);
            }
        }
    }
}

} // namespace

int TLightEffects::RandomBelow(int n) {
    if (n <= 0) {
        return 0;
    }
    return std::uniform_int_distribution<int>(0, n - 1)(generator);
}

void TLightEffects::RunEffects(TDeviceState& state, IByteSender& sender) {
    for (int c = 0; c < ChannelCount; ++c) {
        const int channel = c + 1;
        TPendingCommands out;
        {
            TDeviceState::TLocked model(state);
            if (model->channels[c].mode != cmEffect) {
                continue;
            }
            TEffectData& effect = model->effects[c];
            switch (model->channels[c].effectKind) {
            case ekFlicker:
                FlickerTick(effect, RandomBelow(250), channel, out);
                break;
            case ekBlink:
                BlinkTick(effect, channel, out);
                break;
            case ekUpDown:
                UpDownTick(effect, channel, out);
                break;
            default:
                break; // an unknown kind leaves the channel alone
            }
        }
        out.SendAll(sender);
    }
}

} // namespace kovarin
