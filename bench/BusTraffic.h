// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The messages on a session bus as the bus itself shows them to a monitor: `dbus-monitor
// --profile` (package dbus-bin) becomes a monitor through org.freedesktop.DBus.Monitoring and
// writes one line per message, with the bus's unique names of sender and destination. A monitor
// only listens, so the counted programs pay nothing for being counted.

#include "tests/support/ChildProcess.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kovarin::bench {

struct TBusMessage {
    double wallSeconds = 0; // the monitor's time stamp: the wall clock, in seconds since 1970
    std::string type;       // "mc" call, "mr" return, "err" error, "sig" signal
    std::string sender;
    std::string destination; // "<none>" for a signal to whoever listens
    std::string member;      // empty for returns and errors
};

// The messages of a `dbus-monitor --profile` output, in order; a line still being written is left.
std::vector<TBusMessage> ReadMonitorProfile(const std::filesystem::path& output);

// The wall clock now, as the monitor stamps its lines.
double WallSeconds();

// The messages a program exchanged over a span of time, told apart by the bus's unique name.
struct TProgramTraffic {
    int sent = 0;     // with the program as sender (its signals, calls and replies)
    int received = 0; // with the program as destination
    int beats = 0;    // of those sent, the signal Beat
    // Of those sent, PropertiesChanged: the service sends one at a beat whose readings changed,
    // client or not, so their number follows the emulator's readings.
    int propertiesChanged = 0;
    // Signals to no one in particular from the others: the program hears those it has asked for.
    int othersBroadcasts = 0;
};

TProgramTraffic TrafficOf(const std::vector<TBusMessage>& messages, const std::string& uniqueName,
                          double fromWallSeconds, double toWallSeconds);

// dbus-monitor on the session bus, its output in `folder`, from the constructor (which returns once
// the monitor has been admitted) until the object goes.
class TBusMonitor {
public:
    explicit TBusMonitor(const std::filesystem::path& folder);

    std::vector<TBusMessage> Messages() const { return ReadMonitorProfile(output); }
    void Stop() { monitor.Stop(); }

private:
    std::filesystem::path output;
    test::TChild monitor;
};

} // namespace kovarin::bench
