#pragma once

#include "device/SerialPort.h"

#include <string>
#include <vector>

namespace kovarin {

// What the scan waits for the probe's answer.
inline constexpr int ProbeTimeoutMs = 25;

inline constexpr const char* ScanFailedText = "Couldn't find any Kovarins ???";

struct TScanOutcome {
    bool found = false;
    std::string port;    // the device's path when found
    std::string message; // when not found: the failure text, maybe with a permission hint below
};

// Probes portPaths[0] (port 1) to portPaths[15] (port 16) in order, skipping "" entries, and stops
// at the first port that answers the probe with a whole 10-byte block.
//
// Found: `link` stays open on that port. Not found: `link` is closed; the scan shows nothing, the
// caller shows `message`. A port that gives 10 bytes without the device's signature ends the scan
// as not found; later ports are not tried.
TScanOutcome ScanPorts(ISerialPort& link, const std::vector<std::string>& portPaths);

} // namespace kovarin
