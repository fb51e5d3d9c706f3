// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace kovarin {

// The program probes ports 1 to 16, in that order.
inline constexpr int PortCount = 16;

// Maps port numbers to device paths. Entry 0 is port 1; "" means no device for that number.
//
// explicitPaths[n - 1] is a path given for port n, or "" (the settings file's [Ports] keys are read
// into this list by the settings). An explicit path always wins for its number. The other numbers
// take, in order, the present serial devices that no explicit path already names: ttyUSB*, then
// ttyACM*, then those ttyS* that have a real UART behind them; within each group in numeric order
// (ttyUSB2 before ttyUSB10).
std::vector<std::string> AssignPortPaths(const std::vector<std::string>& explicitPaths,
                                         const std::string& devDir = "/dev",
                                         const std::string& sysClassTtyDir = "/sys/class/tty");

// The present serial devices in probing order (see above), as paths inside devDir.
//
// The kernel creates ttyS0..ttyS31 whether or not a UART exists, so a ttyS device counts only when
// sysClassTtyDir/ttySn has a `device` link and its `type` file (the UART type) is not 0, which is
// "unknown/none". Without that sysfs entry a ttyS device is skipped.
std::vector<std::string> ListSerialDevices(const std::string& devDir, const std::string& sysClassTtyDir);

// Whether a device called `name` belongs to the usual order, by the rules above.
bool IsSerialDeviceName(const std::string& name, const std::string& sysClassTtyDir);

// Whether two paths lead to the same place (a /dev/serial/by-id link and its device, say).
bool SamePort(const std::string& first, const std::string& second);

} // namespace kovarin
