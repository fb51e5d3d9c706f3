// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/FakeSysfs.h"

#include "tests/support/TempDir.h"

#include <stdexcept>

namespace kovarin::test {

namespace fs = std::filesystem;

TFakeSysfs::TFakeSysfs(fs::path root) : root(std::move(root)) {
    fs::create_directories(this->root / "class" / "hwmon");
    fs::create_directories(this->root / "devices");
}

// May be called again for the same device, as create_directories accepts folders that exist: Chip
// makes the folder, and a later call can add the power state. Without a status no power file is
// written.
fs::path TFakeSysfs::Device(const std::string& device, std::optional<std::string> runtimeStatus) {
    const fs::path folder = root / "devices" / device;
    fs::create_directories(folder);
    if (runtimeStatus) {
        fs::create_directories(folder / "power");
        WriteFile(folder / "power" / "runtime_status", *runtimeStatus + "\n");
    }
    return folder;
}

// Chip(2, "it87", "platform/it87.2624") makes devices/platform/it87.2624/hwmon/hwmon2 and links
// class/hwmon/hwmon2 to it. Without a device the chip goes under devices/virtual/hwmon and has no
// `device` link. A number still in use throws, because its link already exists.
fs::path TFakeSysfs::Chip(int number, const std::string& name, const std::string& device) {
    const std::string hwmon = "hwmon" + std::to_string(number);
    const fs::path parent =
        device.empty() ? root / "devices" / "virtual" / "hwmon" : Device(device) / "hwmon";
    const fs::path folder = parent / hwmon;
    fs::create_directories(folder);
    WriteFile(folder / "name", name + "\n");
    if (!device.empty()) {
        // The kernel's links are relative: hwmonN/device -> ../../ (the device's folder).
        fs::create_directory_symlink(fs::path("..") / "..", folder / "device");
    }
    // The target is relative to the folder that holds the link, such as
    // ../../devices/platform/it87.2624/hwmon/hwmon2, so it does not depend on where the root lies.
    fs::create_directory_symlink(fs::relative(folder, root / "class" / "hwmon"),
                                 root / "class" / "hwmon" / hwmon);
    return folder;
}

// The value is written as given, without a check; hwmon counts in thousandths of a degree, so
// "48000" is 48 °C.
void TFakeSysfs::Input(const fs::path& chip, int n, const std::string& value,
                       std::optional<std::string> label) {
    const std::string prefix = "temp" + std::to_string(n);
    WriteFile(chip / (prefix + "_input"), value + "\n");
    if (label) {
        WriteFile(chip / (prefix + "_label"), *label + "\n");
    }
}

// Follows the class link to the real folder; canonical throws when no chip has this number.
fs::path TFakeSysfs::ChipFolder(int number) const {
    return fs::canonical(root / "class" / "hwmon" / ("hwmon" + std::to_string(number)));
}

void TFakeSysfs::Unplug(int number) {
    // Resolved first, since the link is the only way from the number to the folder. The device's
    // own folder stays.
    const fs::path folder = ChipFolder(number);
    fs::remove(root / "class" / "hwmon" / ("hwmon" + std::to_string(number)));
    fs::remove_all(folder);
}

std::vector<TFakeInput> BuildStandardTree(TFakeSysfs& tree, std::vector<int> numbers) {
    if (numbers.empty()) {
        for (int i = 0; i < StandardChipCount; ++i) {
            numbers.push_back(i);
        }
    }
    // numbers[i] goes to the chip in row i. Other numbers move the hwmon folders but leave the ids
    // as they are, since no id contains a number.
    if (numbers.size() != StandardChipCount) {
        throw std::invalid_argument("BuildStandardTree needs one hwmon number per chip");
    }
    struct TInputRow {
        int n;
        const char* label; // nullptr: no label file
        const char* value;
        // nullptr: the id is built below with the device's path, for a label that two chips of the
        // same name share.
        const char* id;
    };
    struct TChipRow {
        const char* name;
        const char* device;
        std::vector<TInputRow> inputs;
    };
    // Named variables, as the rows keep only c_str pointers into these strings, which must live
    // until the loop is done.
    const std::string nvme0 = "pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0";
    const std::string nvme1 = "pci0000:00/0000:00:01.2/0000:02:00.0/nvme/nvme1";
    const std::vector<TChipRow> chips = {
        {"coretemp",
         "platform/coretemp.0",
         {{1, "Package id 0", "48000", "hwmon:coretemp/Package id 0"},
          {2, "Core 0", "46000", "hwmon:coretemp/Core 0"},
          {3, "Core 1", "47000", "hwmon:coretemp/Core 1"}}},
        {"k10temp",
         "pci0000:00/0000:00:18.3",
         {{1, "Tctl", "55125", "hwmon:k10temp/Tctl"}, {3, "Tccd1", "53250", "hwmon:k10temp/Tccd1"}}},
        {"nvme", nvme0.c_str(), {{1, "Composite", "38850", nullptr}}},
        {"nvme",
         nvme1.c_str(),
         {{1, "Composite", "41850", nullptr}, {2, "Sensor 1", "43850", "hwmon:nvme/Sensor 1"}}},
        {"amdgpu",
         "pci0000:00/0000:00:03.1/0000:0a:00.0",
         {{1, "edge", "51000", "hwmon:amdgpu/edge"},
          {2, "junction", "58000", "hwmon:amdgpu/junction"},
          {3, "mem", "62000", "hwmon:amdgpu/mem"}}},
        {"drivetemp",
         "pci0000:00/0000:00:11.0/ata1/host0/target0:0:0/0:0:0:0",
         {{1, nullptr, "33000", "hwmon:drivetemp/temp1"}}},
        {"it87",
         "platform/it87.2624",
         {{1, nullptr, "36000", "hwmon:it87/temp1"},
          {2, nullptr, "39000", "hwmon:it87/temp2"},
          {3, nullptr, "127000", "hwmon:it87/temp3"}}},
        {"acpitz", "virtual/thermal/thermal_zone0", {{1, nullptr, "27800", "hwmon:acpitz/temp1"}}},
    };
    std::vector<TFakeInput> inputs;
    for (std::size_t i = 0; i < chips.size(); ++i) {
        const TChipRow& chip = chips[i];
        const fs::path folder = tree.Chip(numbers[i], chip.name, chip.device);
        for (const TInputRow& input : chip.inputs) {
            tree.Input(folder, input.n, input.value,
                       input.label ? std::optional<std::string>(input.label) : std::nullopt);
            const std::string label = input.label ? input.label : "temp" + std::to_string(input.n);
            // Both nvme chips have a "Composite", so the first one's id becomes
            // "hwmon:nvme/Composite@" followed by its device path. "Sensor 1" exists on one of
            // them only and keeps its short id.
            const std::string id =
                input.id ? input.id : "hwmon:" + std::string(chip.name) + "/" + label + "@" + chip.device;
            inputs.push_back({id, chip.name, label, chip.device, input.value});
        }
    }
    // The amdgpu's device reports its runtime power state; it is awake here.
    tree.Device("pci0000:00/0000:00:03.1/0000:0a:00.0", "active");
    // Row 7 is acpitz. Its input is marked as faulty but remains in the returned list.
    WriteFile(tree.ChipFolder(numbers[7]) / "temp1_fault", "1\n");
    return inputs;
}

void BuildLargeTree(TFakeSysfs& tree, int chips, int inputsPerChip) {
    for (int chip = 0; chip < chips; ++chip) {
        const fs::path folder =
            tree.Chip(chip, "chip" + std::to_string(chip), "platform/chip." + std::to_string(chip));
        for (int input = 1; input <= inputsPerChip; ++input) {
            // Values depend on the input alone: input 3 reads 30030 on every chip.
            tree.Input(folder, input, std::to_string(30000 + input * 10), "input" + std::to_string(input));
        }
    }
}

} // namespace kovarin::test
