// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A sysfs tree in a folder, laid out as the kernel lays out hwmon: class/hwmon/hwmonN is a link
// into devices/..., each chip folder has its `name`, its temp*_input files and a `device` link to
// the device it belongs to, and that device may have a power/runtime_status.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kovarin::test {

class TFakeSysfs {
public:
    explicit TFakeSysfs(std::filesystem::path root);

    const std::filesystem::path& Root() const { return root; }

    // devices/<device>, made with its folders; with a power/runtime_status when given one.
    std::filesystem::path Device(const std::string& device, std::optional<std::string> runtimeStatus = {});
    // A chip of name `name` as hwmon<number>, below devices/<device>/hwmon/ (or below
    // devices/virtual/hwmon/ without a device, and then without a `device` link). Returns its folder.
    std::filesystem::path Chip(int number, const std::string& name, const std::string& device);
    // temp<n>_input with `value` in the chip's folder, and temp<n>_label when given one.
    void Input(const std::filesystem::path& chip, int n, const std::string& value,
               std::optional<std::string> label = {});
    // The chip and its class link gone, as when a drive is unplugged.
    void Unplug(int number);

    // The chip folder of hwmon<number>.
    std::filesystem::path ChipFolder(int number) const;

private:
    std::filesystem::path root;
};

// One input of the standard tree below, with the value its file holds.
struct TFakeInput {
    std::string id;
    std::string chip;
    std::string label;
    std::string device;
    std::string value;
};

// The layouts of real machines, as their drivers make them: coretemp ("Package id 0", "Core 0",
// "Core 1"), k10temp (Tctl, Tccd1), two nvme drives (each "Composite", the second also "Sensor 1"),
// amdgpu (edge, junction, mem; its device can be suspended), drivetemp, an it87 without labels
// (temp3 stuck at 127000) and an acpitz whose temp1_fault is 1. Every value is different, so a
// reading shows which file it came from. `numbers` gives the hwmon number of each of the eight
// chips in the order above (their load order); without it they are numbered 0 to 7.
std::vector<TFakeInput> BuildStandardTree(TFakeSysfs& tree, std::vector<int> numbers = {});
inline constexpr int StandardChipCount = 8;

// `chips` chips of `inputsPerChip` inputs each, named "chipN" with labels "inputM", for timings.
void BuildLargeTree(TFakeSysfs& tree, int chips, int inputsPerChip);

} // namespace kovarin::test
