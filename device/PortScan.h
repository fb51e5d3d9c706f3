// SPDX-License-Identifier: GPL-3.0-or-later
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
    std::string port; // the device's path when found
    std::string
        message; // when not found: the failure text, maybe with busy ports and a permission hint below
};

// What one probe found on one port.
enum class TProbeOutcome {
    Found,        // the device's signature: the port stays open
    NotTheDevice, // a whole block without the signature: something else answers there
    Silent,       // fewer than 10 bytes within the time-out
    NotOpened,    // the port could not be opened (see TProbeResult::opened)
};

struct TProbeResult {
    TProbeOutcome outcome = TProbeOutcome::NotOpened;
    TOpenResult opened = TOpenResult::Absent;
};

// Opens `path` on `link`, sends the probe byte 50 and reads up to 10 bytes within ProbeTimeoutMs.
// Found leaves the port open; every other outcome leaves `link` closed.
TProbeResult ProbePort(ISerialPort& link, const std::string& path);

// Probes portPaths[0] (port 1) to portPaths[15] (port 16) in order, skipping "" entries, and stops
// at the first port that answers the probe with a whole 10-byte block.
//
// Found: `link` stays open on that port. Not found: `link` is closed; the scan shows nothing, the
// caller shows `message`. A port that gives 10 bytes without the device's signature ends the scan
// as not found; later ports are not tried. A port held by another program is named in the message,
// one line each under the first: "/dev/ttyUSB0 is in use by another program."
TScanOutcome ScanPorts(ISerialPort& link, const std::vector<std::string>& portPaths);

} // namespace kovarin
