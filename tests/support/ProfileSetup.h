// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The profile of a device read once, which the profile tests start from. They differ only in a few
// values, which each names where it calls. Beside it, the moment of a reset that the tests of the
// backup profile name.

#include "device/Profile.h"

#include <cstdint>
#include <ctime>

namespace kovarin::test {

struct TSetupValues {
    int32_t alarmHalfDegrees = 0;
    int32_t hysteresisHalfDegrees = 0;
    bool visualAlarm = false;
};

// The curve of the device's factory settings on every channel, each channel on the sensor of its
// number, Manual power 50 and the light-effect values the settings file gives by default; scale
// factors 100, fan steps 30, 8 and 5, PWM frequency 150; every channel Auto.
inline TProfile ReadSetupProfile(const TSetupValues& values) {
    TProfile p;
    for (int c = 0; c < ChannelCount; ++c) {
        TProfileChannel& ch = p.channels[c];
        ch.curveTemp = {0, 25, 30, 35, 40, 45};
        ch.curvePower = {0, 20, 35, 50, 65, 80};
        ch.fullPowerHalfDegrees = 100;
        ch.alarmHalfDegrees = values.alarmHalfDegrees;
        ch.hysteresisHalfDegrees = values.hysteresisHalfDegrees;
        ch.sensorIndex = c + 1;
        ch.manualPower = 50;
        ch.randomness = 20;
        ch.ticksHigh = ch.ticksLow = ch.increment = ch.decrement = 5;
        ch.ticksPerIncrement = ch.ticksPerDecrement = 5;
    }
    p.scaleFactors.fill(100);
    p.stepLimit = 30;
    p.stepUp = 8;
    p.stepDown = 5;
    p.pwmFrequency = 150;
    p.visualAlarm = values.visualAlarm;
    return p;
}

// The local time a reset's backup profile is named for, where a test compares the names that two
// paths give it: a fixed moment, so that both name the same minute.
inline std::tm ResetMoment() {
    std::tm when{};
    when.tm_year = 2027 - 1900;
    when.tm_mon = 0;
    when.tm_mday = 4;
    when.tm_hour = 3;
    when.tm_min = 41;
    return when;
}

} // namespace kovarin::test
