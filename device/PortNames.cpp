// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/PortNames.h"

#include "device/PosixPaths.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <set>
#include <system_error>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kovarin {

namespace {

// The number after `prefix` in a device name like "ttyUSB10", or -1 when the name is not
// prefix + digits.
long DeviceNumber(const std::string& name, const std::string& prefix) {
    // At least one character must follow the prefix, so a bare "ttyS" gives -1. "ttyUSB0" tested
    // against "ttyS" fails at the fourth letter.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
        return -1;
    }
    long number = -1;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    const auto [end, error] = std::from_chars(first, last, number);
    // The number must reach the end of the name: "ttyUSB1a" stops at the "a" and gives -1, and so
    // does a number too large for long. from_chars accepts a minus sign, so "ttyUSB-5" returns -5;
    // callers therefore test for >= 0, not for != -1.
    return error == std::errc() && end == last ? number : -1;
}

// The device names of one group ("ttyUSB", ...) present in devDir, in numeric order.
std::vector<std::string> DevicesWithPrefix(const std::string& devDir, const std::string& prefix) {
    std::vector<std::pair<long, std::string>> found;
    for (const std::string& name : posix::FolderNames(devDir)) {
        const long number = DeviceNumber(name, prefix);
        if (number >= 0) {
            found.emplace_back(number, name);
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& entry : found) {
        names.push_back(std::move(entry.second));
    }
    return names;
}

// The number a sysfs attribute file starts with (after blanks); nullopt when it cannot be read or
// starts with something else. Read with open/read rather than a C++ stream: the first stream of a
// process sets up the standard library's locales, about half a megabyte of pages that the program
// otherwise never touches.
std::optional<int> ReadNumberFile(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        return std::nullopt;
    }
    char buffer[32];
    ssize_t got = -1;
    do {
        got = ::read(descriptor, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    ::close(descriptor);
    if (got <= 0) {
        return std::nullopt;
    }
    const char* first = buffer;
    const char* last = buffer + got;
    while (first != last && (*first == ' ' || *first == '\t' || *first == '\n')) {
        ++first;
    }
    int number = 0;
    const auto [end, error] = std::from_chars(first, last, number);
    return error == std::errc() && end != first ? std::optional<int>(number) : std::nullopt;
}

// ttySn always exists; only a detected UART (a non-zero `type`) is worth probing.
bool HasRealUart(const std::string& sysClassTtyDir, const std::string& name) {
    const std::string entry = posix::Join(sysClassTtyDir, name);
    if (!posix::Exists(posix::Join(entry, "device"))) {
        return false;
    }
    const std::optional<int> uartType = ReadNumberFile(posix::Join(entry, "type"));
    return uartType.has_value() && *uartType != 0;
}

// Where a path really leads, so that a /dev/serial/by-id link and its target compare equal.
std::string CanonicalPath(const std::string& path) {
    return posix::WeaklyCanonical(path).value_or(path);
}

} // namespace

bool IsSerialDeviceName(const std::string& name, const std::string& sysClassTtyDir) {
    return DeviceNumber(name, "ttyUSB") >= 0 || DeviceNumber(name, "ttyACM") >= 0 ||
           (DeviceNumber(name, "ttyS") >= 0 && HasRealUart(sysClassTtyDir, name));
}

bool SamePort(const std::string& first, const std::string& second) {
    return first == second || CanonicalPath(first) == CanonicalPath(second);
}

std::vector<std::string> ListSerialDevices(const std::string& devDir, const std::string& sysClassTtyDir) {
    std::vector<std::string> paths;
    for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
        const bool isBuiltInUart = std::string(prefix) == "ttyS";
        for (const std::string& name : DevicesWithPrefix(devDir, prefix)) {
            if (!isBuiltInUart || HasRealUart(sysClassTtyDir, name)) {
                paths.push_back(posix::Join(devDir, name));
            }
        }
    }
    return paths;
}

std::vector<std::string> AssignPortPaths(const std::vector<std::string>& explicitPaths,
                                         const std::string& devDir, const std::string& sysClassTtyDir) {
    std::vector<std::string> ports(PortCount);
    std::set<std::string> namedExplicitly;
    for (int i = 0; i < PortCount && i < static_cast<int>(explicitPaths.size()); ++i) {
        ports[i] = explicitPaths[i];
        if (!ports[i].empty()) {
            // Stored in resolved form, because the user may name a link while the device list
            // holds the kernel name; otherwise one device could get two port numbers.
            namedExplicitly.insert(CanonicalPath(ports[i]));
        }
    }

    const std::vector<std::string> devices = ListSerialDevices(devDir, sysClassTtyDir);
    auto nextDevice = devices.begin();
    // With port 2 set to /dev/ttyUSB0 and ttyUSB0 and ttyUSB1 present, port 1 skips ttyUSB0 and
    // takes ttyUSB1, port 2 keeps its path, and port 3 finds the list used up.
    for (std::string& port : ports) {
        if (!port.empty()) {
            continue;
        }
        while (nextDevice != devices.end() && namedExplicitly.count(CanonicalPath(*nextDevice)) != 0) {
            ++nextDevice;
        }
        if (nextDevice == devices.end()) {
            // Explicit paths were all placed by the first loop, so stopping here only leaves the
            // remaining unnamed ports at "".
            break;
        }
        port = *nextDevice++;
    }
    return ports;
}

} // namespace kovarin
