// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// kovarin-sim as a child process for the link tests, with its byte log in a temporary directory.

#include "TestPty.h"

#include "device/PortScan.h"
#include "device/SerialPort.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kovarin::testing {

namespace simfs = std::filesystem;

// kovarin-sim running in the background; stopped with SIGTERM when the test is done.
class TSimProcess {
public:
    explicit TSimProcess(const std::vector<std::string>& options) {
        int output[2];
        if (pipe2(output, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        std::vector<std::string> args = {KOVARIN_SIM_PATH};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&pid, KOVARIN_SIM_PATH, &actions, nullptr, argv.data(), environ) != 0) {
            pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(output[1]);
        port = ReadFirstLine(output[0]);
        close(output[0]);
    }
    ~TSimProcess() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    TSimProcess(const TSimProcess&) = delete;
    TSimProcess& operator=(const TSimProcess&) = delete;

    // The terminal the emulator printed, or "" when it did not start.
    const std::string& Port() const { return port; }

    void Signal(int number) const {
        if (pid > 0) {
            kill(pid, number);
        }
    }

    // Waits (generously) for the emulator to end by itself; returns whether it did.
    bool WaitForExit() {
        const int pidFd =
            static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); // a descriptor that polls readable on exit
        pollfd watched{pidFd, POLLIN, 0};
        const bool ended = pidFd >= 0 && poll(&watched, 1, 20000) == 1;
        if (pidFd >= 0) {
            close(pidFd);
        }
        if (ended) {
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        return ended;
    }

private:
    static std::string ReadFirstLine(int fd) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + EventualLimit;
        char c = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd watched{fd, POLLIN, 0};
            if (poll(&watched, 1, 100) == 1 && read(fd, &c, 1) == 1) {
                if (c == '\n') {
                    return line;
                }
                line += c;
            } else if (watched.revents & POLLHUP) {
                break;
            }
        }
        return "";
    }

    pid_t pid = -1;
    std::string port;
};

// A temporary directory for the emulator's log and link.
class TSimTempDir {
public:
    TSimTempDir() {
        std::string pattern = (simfs::temp_directory_path() / "kovarin-sim-XXXXXX").string();
        path = mkdtemp(pattern.data()) != nullptr ? pattern : "";
    }
    ~TSimTempDir() {
        std::error_code ignored;
        simfs::remove_all(path, ignored);
    }
    std::string path;
};

inline std::string ReadWhole(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Waits until the log holds `line` (a whole line, such as "rx 49" after its timestamp).
inline bool LogShows(const std::string& logPath, const std::string& entry) {
    const auto deadline = std::chrono::steady_clock::now() + EventualLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ReadWhole(logPath).find(" " + entry + "\n") != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The probe's answer has to arrive within 25 ms. A machine busy with other work can miss that
// now and then, so a miss is retried; the device must be found in the end.
inline TScanOutcome ScanUntilFound(ISerialPort& link, const std::vector<std::string>& ports) {
    TScanOutcome outcome;
    for (int attempt = 0; attempt < 20 && !outcome.found; ++attempt) {
        outcome = ScanPorts(link, ports);
    }
    return outcome;
}

} // namespace kovarin::testing
