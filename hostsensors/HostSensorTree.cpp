// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostsensors/HostSensorTree.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <system_error>
#include <tuple>
#include <unistd.h>

namespace kovarin {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view HwmonIdPrefix = "hwmon:";

// Names and labels are short words; a longer file is not one.
constexpr std::size_t MaxNameBytes = 64;

struct TSmallRead {
    std::string text;
    int error = 0; // errno of the failed open or read; 0 when read
};

// At most `limit` bytes in one read, without blocking: a FIFO without a writer reads as empty, one
// with a writer that says nothing fails with EAGAIN, and an endless file gives its first bytes.
TSmallRead ReadSmallFile(const fs::path& path, std::size_t limit) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        return {{}, errno};
    }
    char buffer[MaxNameBytes];
    ssize_t got = -1;
    do {
        got = ::read(descriptor, buffer, std::min(limit, sizeof buffer));
    } while (got < 0 && errno == EINTR);
    const int readError = got < 0 ? errno : 0;
    ::close(descriptor);
    if (readError != 0) {
        return {{}, readError};
    }
    return {std::string(buffer, static_cast<std::size_t>(got)), 0};
}

std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == '\n' || c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

// The trimmed text of a short file; nullopt when it cannot be read.
std::optional<std::string> ReadWord(const fs::path& path) {
    const TSmallRead read = ReadSmallFile(path, MaxNameBytes);
    if (read.error != 0) {
        return std::nullopt;
    }
    return std::string(Trimmed(read.text));
}

// A chip name or label as it goes into an id and onto a terminal: a control character (a driver's
// stray line break, garbage in a fake file) becomes '?', so that every id can be written down.
std::string Printable(std::string text) {
    std::replace_if(
        text.begin(), text.end(),
        [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte < 0x20 || byte == 0x7f;
        },
        '?');
    return text;
}

std::string ErrnoName(int error) {
    if (const char* name = ::strerrorname_np(error)) {
        return name;
    }
    return "errno " + std::to_string(error);
}

// The chip's device below <root>/devices, as the kernel's link names it; empty without one.
std::string DevicePath(const fs::path& devices, const fs::path& chipFolder) {
    std::error_code error;
    const fs::path device = fs::canonical(chipFolder / "device", error);
    if (error) {
        return {};
    }
    const fs::path relative = device.lexically_relative(devices);
    if (relative.empty() || *relative.begin() == "..") {
        return {};
    }
    return relative.string();
}

// N of "tempN_input"; nullopt for any other name.
std::optional<int> InputNumber(std::string_view name) {
    constexpr std::string_view prefix = "temp";
    constexpr std::string_view suffix = "_input";
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || digits[0] == '-') {
        return std::nullopt;
    }
    return number;
}

struct TFound {
    THostSensor sensor;
    int number = 0; // N of tempN, to order a chip's inputs without labels
};

void ScanChip(const fs::path& devices, const fs::path& chipFolder, std::vector<TFound>& found) {
    // Old kernels kept the attributes in the device's folder rather than the hwmon folder.
    fs::path attributes = chipFolder;
    std::optional<std::string> chip = ReadWord(chipFolder / "name");
    if (!chip) {
        attributes = chipFolder / "device";
        chip = ReadWord(attributes / "name");
    }
    if (!chip || chip->empty()) {
        return;
    }
    *chip = Printable(*chip);
    const std::string device = DevicePath(devices, chipFolder);
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(attributes, error)) {
        const std::string name = entry.path().filename().string();
        const std::optional<int> number = InputNumber(name);
        if (!number) {
            continue;
        }
        const std::string prefix = name.substr(0, name.size() - std::string_view("_input").size());
        TFound input;
        input.number = *number;
        input.sensor.chip = *chip;
        input.sensor.label = Printable(ReadWord(attributes / (prefix + "_label")).value_or(prefix));
        if (input.sensor.label.empty()) {
            input.sensor.label = prefix;
        }
        input.sensor.device = device;
        input.sensor.input = entry.path();
        input.sensor.fault = attributes / (prefix + "_fault");
        if (!device.empty()) {
            input.sensor.runtimeStatus = chipFolder / "device" / "power" / "runtime_status";
        }
        found.push_back(std::move(input));
    }
}

} // namespace

std::string HostSensorId(std::string_view chip, std::string_view label, std::string_view device) {
    std::string id(HwmonIdPrefix);
    id.append(chip).append("/").append(label);
    if (!device.empty()) {
        id.append("@").append(device);
    }
    return id;
}

TSensorMatch FindHostSensor(const std::vector<THostSensor>& sensors, std::string_view id) {
    std::vector<const THostSensor*> matches;
    for (const THostSensor& sensor : sensors) {
        if (id == sensor.id || id == HostSensorId(sensor.chip, sensor.label, {}) ||
            id == HostSensorId(sensor.chip, sensor.label, sensor.device)) {
            matches.push_back(&sensor);
        }
    }
    if (matches.size() == 1) {
        return {matches.front(), false, {}};
    }
    TSensorMatch match;
    std::string candidates;
    const auto add = [&](const THostSensor& sensor) {
        candidates += candidates.empty() ? "" : ", ";
        candidates += sensor.id;
    };
    if (!matches.empty()) {
        match.ambiguous = true;
        for (const THostSensor* sensor : matches) {
            add(*sensor);
        }
        match.problem = std::string(id) + " fits " + std::to_string(matches.size()) +
                        " sensors; name one of them: " + candidates;
        return match;
    }
    // The candidates are the chip's other inputs, or every input when the chip is not there at all.
    std::string_view chip = id;
    if (chip.starts_with(HwmonIdPrefix)) {
        chip.remove_prefix(HwmonIdPrefix.size());
    }
    chip = chip.substr(0, chip.find('/'));
    for (const THostSensor& sensor : sensors) {
        if (sensor.chip == chip) {
            add(sensor);
        }
    }
    if (candidates.empty()) {
        for (const THostSensor& sensor : sensors) {
            add(sensor);
        }
    }
    match.problem = std::string(id) +
                    " names no sensor; there are: " + (candidates.empty() ? std::string("none") : candidates);
    return match;
}

THostSensorTree::THostSensorTree(fs::path root) : root(std::move(root)) {}

std::vector<THostSensor> THostSensorTree::Scan() const {
    std::error_code error;
    const fs::path devices = fs::weakly_canonical(root / "devices", error);
    std::vector<TFound> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(root / "class" / "hwmon", error)) {
        if (entry.path().filename().string().starts_with("hwmon")) {
            ScanChip(devices, entry.path(), found);
        }
    }
    std::sort(found.begin(), found.end(), [](const TFound& a, const TFound& b) {
        return std::tie(a.sensor.chip, a.sensor.label, a.sensor.device, a.number) <
               std::tie(b.sensor.chip, b.sensor.label, b.sensor.device, b.number);
    });

    std::map<std::pair<std::string, std::string>, int> sharing;
    for (const TFound& input : found) {
        ++sharing[{input.sensor.chip, input.sensor.label}];
    }
    std::vector<THostSensor> sensors;
    sensors.reserve(found.size());
    for (TFound& input : found) {
        THostSensor& sensor = input.sensor;
        const bool shared = sharing[{sensor.chip, sensor.label}] > 1;
        sensor.id = HostSensorId(sensor.chip, sensor.label, shared ? sensor.device : std::string());
        sensors.push_back(std::move(sensor));
    }
    return sensors;
}

TSensorReading THostSensorTree::Read(const THostSensor& sensor, bool* gone) const {
    if (gone != nullptr) {
        *gone = false;
    }
    // Reading the status never wakes the device; opening its temperature would, and so it would
    // on its way to sleep.
    if (!sensor.runtimeStatus.empty()) {
        const std::optional<std::string> status = ReadWord(sensor.runtimeStatus);
        if (status == "suspended" || status == "suspending") {
            return SuspendedReading();
        }
    }
    if (ReadWord(sensor.fault) == "1") {
        return InvalidReading("fault");
    }
    const TSmallRead read = ReadSmallFile(sensor.input, MaxInputBytes);
    if (read.error != 0) {
        if (gone != nullptr) {
            *gone = read.error == ENOENT;
        }
        return InvalidReading("read error: " + ErrnoName(read.error));
    }
    const std::string_view text = Trimmed(read.text);
    long long millidegrees = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), millidegrees);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return InvalidReading("not a number");
    }
    return ReadingOfCelsius(static_cast<double>(millidegrees) / 1000.0);
}

} // namespace kovarin
