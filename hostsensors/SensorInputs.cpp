// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostsensors/SensorInputs.h"

#include "device/SoftwareCurve.h"

#include <algorithm>

namespace kovarin {

// Turns a list of wanted sensor ids into one reading each per round. Watch replaces the list and
// binds ids to sensors through Rescan; ReadAll reads the bound ones, unbinds a sensor whose file
// has gone, and calls Rescan again when something is missing and the interval has passed. The tree
// is held by reference, so it must outlive this object.
TSensorInputs::TSensorInputs(const THostSensorTree& tree) : tree(tree) {}

void TSensorInputs::Watch(const std::vector<std::string>& ids, TTimePoint now) {
    watched.clear();
    for (const std::string& id : ids) {
        const bool known = std::any_of(watched.begin(), watched.end(),
                                       [&](const TWatched& other) { return other.id == id; });
        if (!known && !ProbeOfInputId(id)) {
            watched.push_back({id, std::nullopt, "not looked for yet", false});
        }
    }
    Rescan(now);
}

std::vector<TInputReading> TSensorInputs::ReadAll(TTimePoint now) {
    std::vector<TInputReading> readings;
    readings.reserve(watched.size());
    // Runs parallel to `watched` and `readings`, so each pass of the loop must push exactly one
    // reading.
    std::vector<bool> missing(watched.size(), false);
    for (std::size_t i = 0; i < watched.size(); ++i) {
        TWatched& input = watched[i];
        if (!input.sensor) {
            readings.push_back({input.id, MissingReading(input)});
            missing[i] = true;
            continue;
        }
        bool gone = false;
        readings.push_back({input.id, tree.Read(*input.sensor, &gone)});
        if (gone) {
            input.sensor.reset();
            input.problem = input.id + " has gone";
            missing[i] = true;
        }
    }
    const bool anyMissing = std::find(missing.begin(), missing.end(), true) != missing.end();
    // With a scan at 0 s and a sensor lost at 4 s, its reading stays invalid until a round at 10 s
    // or later scans again.
    if (anyMissing && (!lastScan || now - *lastScan >= RescanInterval)) {
        Rescan(now);
        // What the scan found again is read at once.
        for (std::size_t i = 0; i < watched.size(); ++i) {
            if (missing[i] && watched[i].sensor) {
                readings[i].reading = tree.Read(*watched[i].sensor);
            }
        }
    }
    return readings;
}

std::vector<std::string> TSensorInputs::Problems() const {
    std::vector<std::string> problems;
    for (const TWatched& input : watched) {
        if (!input.sensor) {
            problems.push_back(input.problem);
        }
    }
    return problems;
}

void TSensorInputs::Rescan(TTimePoint now) {
    lastScan = now;
    ++scans;
    const std::vector<THostSensor> sensors = tree.Scan();
    for (TWatched& input : watched) {
        // A bound sensor keeps its paths until ReadAll unbinds it; a scan never moves it.
        if (input.sensor) {
            continue;
        }
        const TSensorMatch match = FindHostSensor(sensors, input.id);
        if (match.sensor != nullptr) {
            // Copied, because the match points into `sensors`, which ends with this call.
            input.sensor = *match.sensor;
            input.problem.clear();
        } else {
            input.problem = match.problem;
        }
        input.ambiguous = match.ambiguous;
    }
}

TSensorReading TSensorInputs::MissingReading(const TWatched& input) const {
    return InvalidReading(input.ambiguous ? "ambiguous" : "missing");
}

} // namespace kovarin
