// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/CurveInputs.h"

#include "remote/SensorList.h"

#include <QCoreApplication>

namespace kovarin {

namespace {

// Builds the input picker's choices from host sensors and device probes. Both sources pass through
// ChoiceOf, so a choice holds either a temperature or, with celsius empty, the reading's reason.
TCurveInputChoice ChoiceOf(const std::string& id, const std::string& chip, const std::string& label,
                           const TSensorReading& reading) {
    TCurveInputChoice choice{id, chip, label, std::nullopt, {}};
    if (reading.Valid()) {
        choice.celsius = reading.celsius;
    } else {
        choice.reason = reading.reason;
    }
    return choice;
}

} // namespace

TCurveInputLister HostInputLister(std::filesystem::path root) {
    // The closure owns its copy of the path and may outlive this call. Sensors are listed anew
    // each time it runs, not when it is created.
    return [root = std::move(root)] {
        std::vector<TCurveInputChoice> choices;
        for (const TListedSensor& listed : ListHostSensors(THostSensorTree(root))) {
            const THostSensor& sensor = listed.sensor;
            choices.push_back(ChoiceOf(sensor.id, sensor.chip, sensor.label, listed.reading));
        }
        return choices;
    };
}

std::vector<TCurveInputChoice> ProbeChoices(const TDeviceOverview& overview) {
    std::vector<TCurveInputChoice> choices;
    // Probes count from 1 but the arrays from 0: probe 1 reads sensorNames[0] and, if that is
    // empty, is called "Sensor 1" before translation.
    for (int probe = 1; probe <= SensorCount; ++probe) {
        std::string name(overview.sensorNames[probe - 1].View());
        if (name.empty()) {
            name = QCoreApplication::translate("kovarin::TSoftwareCurvePanel", "Sensor %1")
                       .arg(probe)
                       .toStdString();
        }
        choices.push_back(ChoiceOf(ProbeInputId(probe), "Kovarin", name,
                                   ProbeReading(overview.readings.sensorTemps[probe - 1])));
    }
    return choices;
}

} // namespace kovarin
