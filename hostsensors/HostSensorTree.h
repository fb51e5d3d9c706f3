// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/SensorReading.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The computer's own temperature sensors, read from the kernel's hwmon files directly: every
// temp*_input of every /sys/class/hwmon/hwmon*. libsensors reads the chips only once, at its
// start, so it cannot follow a drive that is plugged in later; the files can.
namespace kovarin {

// One temp*_input. The hwmon number is not part of it: it follows the order in which drivers were
// loaded and changes between boots.
struct THostSensor {
    // "hwmon:CHIP/LABEL", with "@DEVICE" added where two inputs share chip and label (two NVMe
    // drives, both "Composite").
    std::string id;
    std::string chip;   // the chip's `name`
    std::string label;  // temp*_label, or "tempN" without one
    std::string device; // the chip's device below /sys/devices ("pci0000:00/0000:00:18.3"); may be empty
    std::filesystem::path input;         // temp*_input
    std::filesystem::path fault;         // temp*_fault, which may not exist
    std::filesystem::path runtimeStatus; // the device's power/runtime_status, which may not exist
};

// The longest text read from a temp*_input: a temperature in millidegrees is a handful of digits,
// and a FIFO or an endless file in its place must not keep the read going.
inline constexpr std::size_t MaxInputBytes = 32;

// "hwmon:CHIP/LABEL" or "hwmon:CHIP/LABEL@DEVICE".
std::string HostSensorId(std::string_view chip, std::string_view label, std::string_view device);

// The outcome of looking for an id among the sensors.
struct TSensorMatch {
    const THostSensor* sensor = nullptr; // the one sensor the id names
    bool ambiguous = false;              // more than one sensor fits
    std::string problem;                 // without a sensor: English, naming the id and the candidates
};

// The sensor that `id` names. An id with the device names its sensor whether or not another
// sensor shares its chip and label now, and one without it names a sensor whose chip and label
// are unique, so an id written down while a second drive was present still finds the first.
TSensorMatch FindHostSensor(const std::vector<THostSensor>& sensors, std::string_view id);

// The hwmon tree below a root, which is /sys in the program and a temporary folder in the tests.
class THostSensorTree {
public:
    explicit THostSensorTree(std::filesystem::path root = "/sys");

    const std::filesystem::path& Root() const { return root; }

    // Every input of every chip, in the order of chip, label and device; never the hwmon number's.
    std::vector<THostSensor> Scan() const;

    // One reading. A sleeping device (runtime_status "suspended", or "suspending") is not woken:
    // its input is not opened at all. The read is bounded to MaxInputBytes and does not block. `gone` is set
    // when the input file no longer exists (a drive unplugged, the chip renumbered).
    TSensorReading Read(const THostSensor& sensor, bool* gone = nullptr) const;

private:
    std::filesystem::path root;
};

} // namespace kovarin
