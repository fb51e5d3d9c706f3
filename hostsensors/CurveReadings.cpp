// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostsensors/CurveReadings.h"

#include "device/SoftwareCurve.h"

#include <algorithm>

namespace kovarin {

// Answers each input id with exactly one reading, in order, so that result i belongs to input i;
// whatever cannot be supplied becomes an invalid reading with its reason rather than being left
// out.
std::vector<TSensorReading> CurveReadings(const std::vector<std::string>& inputs, const TSensorRound& round,
                                          IClock::TTimePoint now, std::span<const double> probeCelsius) {
    // A round exactly three seconds old still counts as fresh.
    const bool stale = round.number == 0 || now - round.at > StaleRoundAfter;
    std::vector<TSensorReading> readings;
    readings.reserve(inputs.size());
    for (const std::string& id : inputs) {
        if (const std::optional<int> probe = ProbeOfInputId(id)) {
            // Probe 1 is index 0; a number of 0 would wrap to a huge index and fail the size check
            // below.
            const auto index = static_cast<std::size_t>(*probe - 1);
            readings.push_back(index < probeCelsius.size() ? ProbeReading(probeCelsius[index])
                                                           : InvalidReading("no probe"));
            continue;
        }
        const auto found = std::find_if(round.readings.begin(), round.readings.end(),
                                        [&](const TInputReading& reading) { return reading.id == id; });
        // Absence is tested before age, so a missing id reads "not read yet" even in an old round.
        if (found == round.readings.end()) {
            readings.push_back(InvalidReading("not read yet"));
        } else if (stale) {
            readings.push_back(InvalidReading("stale"));
        } else {
            readings.push_back(found->reading);
        }
    }
    return readings;
}

} // namespace kovarin
