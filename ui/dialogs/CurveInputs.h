// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/DeviceControl.h"
#include "ui/dialogs/SoftwareCurvePanel.h"

#include <filesystem>
#include <vector>

namespace kovarin {

// The input picker's host sensors: every temperature input of the hwmon tree below `root` (/sys in
// the program), each read once, as --list-sensors lists them. A sleeping device is listed with its
// reason and not woken. It reads files only, so it may run on the panel's listing thread.
TCurveInputLister HostInputLister(std::filesystem::path root = "/sys");

// The device's eight probes with their names and scaled temperatures, as `overview` has them; a
// probe that reads 0 has none connected.
std::vector<TCurveInputChoice> ProbeChoices(const TDeviceOverview& overview);

} // namespace kovarin
