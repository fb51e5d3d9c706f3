// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <utility>

namespace kovarin {

// One reading of one curve input, whether a host sensor or one of the device's probes.
enum class TReadingState {
    Valid,
    Invalid,   // a read error, garbage, a fault flag or a value out of range: counts towards failure
    Suspended, // the sensor's device sleeps: no value, but nothing is wrong either
};

struct TSensorReading {
    TReadingState state = TReadingState::Invalid;
    double celsius = 0;
    // Why it is not valid, as --list-sensors --json gives it: "fault", "out of range",
    // "read error: EIO", "suspended", ... Empty when valid.
    std::string reason;

    bool Valid() const { return state == TReadingState::Valid; }
    bool operator==(const TSensorReading&) const = default;
};

// Sensors report whatever they like; only (0, 125] °C is believed. That leaves out the -128 that
// some chips give for "unused", the +127 of an unconnected input and the 0 of a missing probe.
inline constexpr double LowestTrustedCelsius = 0;    // exclusive
inline constexpr double HighestTrustedCelsius = 125; // inclusive

inline TSensorReading ReadingOfCelsius(double celsius) {
    if (!(celsius > LowestTrustedCelsius && celsius <= HighestTrustedCelsius)) {
        return {TReadingState::Invalid, 0, "out of range"};
    }
    return {TReadingState::Valid, celsius, {}};
}

inline TSensorReading InvalidReading(std::string reason) {
    return {TReadingState::Invalid, 0, std::move(reason)};
}

inline TSensorReading SuspendedReading() {
    return {TReadingState::Suspended, 0, "suspended"};
}

// One of the device's eight probes as a curve input, from its scaled temperature. The device
// reports a probe that is not there as 0 °C.
inline TSensorReading ProbeReading(double celsius) {
    if (celsius == 0) {
        return InvalidReading("no probe");
    }
    return ReadingOfCelsius(celsius);
}

} // namespace kovarin
