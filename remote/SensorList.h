// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/SensorReading.h"
#include "hostsensors/HostSensorTree.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace kovarin {

// One host sensor with its reading at the moment it was listed.
struct TListedSensor {
    THostSensor sensor;
    TSensorReading reading;
};

// Every host sensor of the tree, each read once. A sleeping device is listed, not woken.
std::vector<TListedSensor> ListHostSensors(const THostSensorTree& tree);

// --list-sensors: one line a sensor in aligned columns, under a header: the id, chip, label,
// device and "55.1 °C" or "invalid: REASON".
QString SensorTable(const std::vector<TListedSensor>& sensors);

// --list-sensors --json: an array of objects with "id", "chip", "label", "device", "value" (°C, or
// null), "valid" and "reason" (empty when valid), and a line end.
QByteArray SensorJson(const std::vector<TListedSensor>& sensors);

// --list-sensors [--json] on standard output, from /sys. Returns the exit status: 0, or 1 when
// the output cannot be written.
int PrintHostSensors(bool json);

} // namespace kovarin
