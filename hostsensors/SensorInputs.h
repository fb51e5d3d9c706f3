// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/SensorReading.h"
#include "hostsensors/HostSensorTree.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kovarin {

// A missing sensor is looked for again at most this often: a scan lists every chip's folder.
inline constexpr std::chrono::seconds RescanInterval{10};

// One input's reading of one round.
struct TInputReading {
    std::string id;
    TSensorReading reading;
    bool operator==(const TInputReading&) const = default;
};

// The host sensors that the curves need, by id, read once per round. Each id is resolved once and
// then read at its file. An id that names no sensor (or several), and a sensor whose file has gone,
// are missing: their reading is invalid, and the tree is scanned again, at most every
// RescanInterval while anything is missing. Not thread-safe: the reader's thread owns it.
class TSensorInputs {
public:
    using TTimePoint = std::chrono::steady_clock::time_point;

    explicit TSensorInputs(const THostSensorTree& tree);

    // The ids to read from now on (probe ids and duplicates are left out); scans the tree at once.
    void Watch(const std::vector<std::string>& ids, TTimePoint now);

    // One reading of each watched id, in the order of Watch.
    std::vector<TInputReading> ReadAll(TTimePoint now);

    // Why each missing id has no sensor, naming the id and the candidates.
    std::vector<std::string> Problems() const;

    // How many times the tree has been scanned, for the tests of the rescan's rhythm.
    int Scans() const { return scans; }

private:
    struct TWatched {
        std::string id;
        std::optional<THostSensor> sensor;
        std::string problem; // without a sensor
        bool ambiguous = false;
    };

    void Rescan(TTimePoint now);
    TSensorReading MissingReading(const TWatched& watched) const;

    const THostSensorTree& tree;
    std::vector<TWatched> watched;
    std::optional<TTimePoint> lastScan;
    int scans = 0;
};

} // namespace kovarin
