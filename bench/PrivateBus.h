// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The benchmarks that run the program on the session bus run it on a private one: the program
// registers its name there, and a bus of its own keeps it apart from the user's desktop (and from a
// copy of the program running there). The benchmark starts itself again under dbus-run-session,
// which ends the bus when the benchmark ends.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace kovarin::bench {

// Whether this process runs under the bus that RestartUnderPrivateBus started for it.
inline bool OnPrivateBus(const char* mark) {
    return std::getenv(mark) != nullptr;
}

// Replaces this process with itself under dbus-run-session, `mark` set in its environment; returns
// only when that failed, with the exit status to end with.
inline int RestartUnderPrivateBus(const char* programName, const char* mark, int argc, char** argv) {
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error) {
        std::cerr << programName << ": cannot find its own executable\n";
        return 2;
    }
    ::setenv(mark, "1", 1);
    std::vector<char*> args = {const_cast<char*>("dbus-run-session"), const_cast<char*>("--"),
                               const_cast<char*>(self.c_str())};
    for (int i = 1; i < argc; ++i) {
        args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    std::cerr << programName << ": cannot start dbus-run-session (package dbus): " << std::strerror(errno)
              << "\n";
    return 2;
}

} // namespace kovarin::bench
