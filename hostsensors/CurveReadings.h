// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/SensorReading.h"
#include "hostsensors/HostSensorReader.h"

#include <chrono>
#include <span>
#include <string>
#include <vector>

namespace kovarin {

// A round of the reader older than this is not believed: its thread is stuck in a read (a drive
// that does not answer), and a reading that froze must not keep steering a fan.
inline constexpr std::chrono::seconds StaleRoundAfter{3};

// One reading per curve input, in the curve's order, for one evaluation at `now`: the device's
// probes ("probe:N") from `probeCelsius` (the eight scaled temperatures, 0 for a missing probe),
// the host sensors from the reader's latest `round`. A host input that the round does not hold
// reads "not read yet", and every host input of a stale round reads "stale".
std::vector<TSensorReading> CurveReadings(const std::vector<std::string>& inputs, const TSensorRound& round,
                                          IClock::TTimePoint now, std::span<const double> probeCelsius);

} // namespace kovarin
