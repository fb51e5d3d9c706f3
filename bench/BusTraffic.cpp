// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/BusTraffic.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <unistd.h>

namespace kovarin::bench {

namespace fs = std::filesystem;

std::vector<TBusMessage> ReadMonitorProfile(const fs::path& output) {
    std::ifstream in(output);
    std::vector<TBusMessage> messages;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || in.eof()) {
            continue; // the header, or a line the monitor has not ended yet
        }
        // type, time stamp, serial, sender, destination, then path, interface and member for calls
        // and signals, or the serial replied to.
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) {
            fields.push_back(field);
        }
        if (fields.size() < 5) {
            continue;
        }
        TBusMessage message;
        message.type = fields[0];
        message.wallSeconds = std::stod(fields[1]);
        message.sender = fields[3];
        message.destination = fields[4];
        if ((message.type == "mc" || message.type == "sig") && fields.size() >= 8) {
            message.member = fields[7];
        }
        messages.push_back(std::move(message));
    }
    return messages;
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

TProgramTraffic TrafficOf(const std::vector<TBusMessage>& messages, const std::string& uniqueName,
                          double fromWallSeconds, double toWallSeconds) {
    TProgramTraffic traffic;
    for (const TBusMessage& message : messages) {
        if (message.wallSeconds < fromWallSeconds || message.wallSeconds >= toWallSeconds) {
            continue;
        }
        if (message.sender == uniqueName) {
            ++traffic.sent;
            traffic.beats += message.type == "sig" && message.member == "Beat" ? 1 : 0;
            traffic.propertiesChanged +=
                message.type == "sig" && message.member == "PropertiesChanged" ? 1 : 0;
        } else if (message.destination == uniqueName) {
            ++traffic.received;
        } else if (message.type == "sig" && message.destination == "<none>") {
            ++traffic.othersBroadcasts;
        }
    }
    return traffic;
}

namespace {

constexpr std::chrono::seconds AdmitLimit{30};

// A child is started by its path, so the monitor is looked for on PATH as a shell would.
std::string MonitorProgram() {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder) / "dbus-monitor";
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    throw std::runtime_error("dbus-monitor (package dbus-bin) is not installed");
}

} // namespace

TBusMonitor::TBusMonitor(const fs::path& folder)
    : output(folder / "bus-monitor.out"),
      monitor({MonitorProgram(), "--session", "--profile"}, output, folder / "bus-monitor.err") {
    // The bus gives the monitor a name and takes it back as it becomes one: from that line on,
    // every message is in the output.
    const auto limit = std::chrono::steady_clock::now() + AdmitLimit;
    for (;;) {
        const std::vector<TBusMessage> seen = Messages();
        for (const TBusMessage& message : seen) {
            if (message.member == "NameLost") {
                return;
            }
        }
        if (monitor.HasExited() || std::chrono::steady_clock::now() > limit) {
            throw std::runtime_error("dbus-monitor (package dbus-bin) did not become a monitor; see " +
                                     folder.string());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // waiting for a file to grow
    }
}

} // namespace kovarin::bench
