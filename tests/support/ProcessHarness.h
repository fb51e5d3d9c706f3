// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The real program as a child process: kovarin-controller copied into a directory of its own
// beside its settings file, against kovarin-sim from tests/support. Shared by the end-to-end and
// the fault tests; the including target defines KOVARIN_CONTROLLER_PATH.

#include "tests/support/ChildProcess.h"
#include "tests/support/Emulator.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace kovarin::e2e {

namespace fs = std::filesystem;

using test::ReadFile;
using test::TChild;
using test::TChildSetup;
using test::TEmulator;
using test::TTempDir;
using test::WriteFile;

// Generous: these waits only guard against a hang, they never measure anything.
// How often `part` stands in `text`, overlapping ones counted.
inline std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

inline constexpr std::chrono::seconds WaitLimit = test::ProcessWaitLimit;

// Polls `condition` until it holds; false when the wait limit ran out.
inline bool WaitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + WaitLimit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// What an earlier session left in the device: the bytes are sent over the terminal, then request
// 61 (block 28, whose bytes 5..8 tell the manual channels) shows that the device took them.
inline std::array<uint8_t, 10> PresetDevice(const std::string& ptyPath,
                                            const std::vector<uint8_t>& commands) {
    const int fd = ::open(ptyPath.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + ptyPath);
    }
    termios raw{};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    std::vector<uint8_t> out = commands;
    out.push_back(61);
    const bool written = ::write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size());
    std::array<uint8_t, 10> block{};
    std::size_t got = 0;
    WaitUntil([&] {
        pollfd readable{fd, POLLIN, 0};
        if (written && ::poll(&readable, 1, 10) > 0) {
            const ssize_t n = ::read(fd, block.data() + got, block.size() - got);
            got += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        return !written || got == block.size();
    });
    ::close(fd);
    return block;
}

// ---- The program -------------------------------------------------------------------------------------

inline constexpr const char* ProgramName = "kovarin-controller";
// The window's program, which the program starts in its place; a copy of the program takes it along.
inline constexpr const char* WindowProgramName = "kovarin-controller-window";
inline constexpr const char* SettingsName = "kovarin-controller.INI";

// The settings file's [Ports] section naming all sixteen numbers, port 1 as given (when not empty)
// and the others as paths that do not exist, so no real port of the machine is ever probed.
inline std::string PortsSection(const std::string& port1) {
    std::string text = "[Ports]\n";
    for (int n = 1; n <= 16; ++n) {
        text += "COM" + std::to_string(n) + "=" +
                (n == 1 && !port1.empty() ? port1 : "/nonexistent/tty" + std::to_string(n)) + "\n";
    }
    return text;
}

inline std::string ModeLine(int channel, int mode) {
    return "Mode for channel " + std::to_string(channel) + "=" + std::to_string(mode) + "\n";
}

// Copies the program into `home` and writes its settings file there.
inline void CopyProgram(const fs::path& folder) {
    fs::copy_file(KOVARIN_CONTROLLER_PATH, folder / ProgramName);
    fs::copy_file(KOVARIN_WINDOW_PROGRAM_PATH, folder / WindowProgramName);
}

inline void InstallProgram(const fs::path& home, const std::string& settings) {
    CopyProgram(home);
    WriteFile(home / SettingsName, settings);
}

struct TProgramStart {
    // Started as "./kovarin-controller" from its own directory rather than by its full path.
    bool relativeName = false;
    std::vector<int> droppedCapabilities; // see TChildSetup
    std::vector<std::string> arguments;   // after the program's name
    std::vector<std::string> environment; // "NAME=value" entries that replace the test's own
};

// kovarin-controller installed in `home`, started headless; its stdout and stderr go to files in
// `outputDir`.
class TProgram {
public:
    // Installs the program into the test's directory and starts it there.
    TProgram(const TTempDir& dir, const std::string& settings, const TProgramStart& start = {})
        : TProgram(Installed(dir.Dir(), settings), dir.Dir(), start) {}

    TProgram(const fs::path& home, const fs::path& outputDir, const TProgramStart& start = {})
        : settingsPath(home / SettingsName), stderrPath(outputDir / "program.err"),
          child(CommandLine(home, start), outputDir / "program.out", stderrPath, Environment(start),
                {start.relativeName ? home : fs::path(), start.droppedCapabilities}) {}

    TChild& Process() { return child; }
    const fs::path& SettingsPath() const { return settingsPath; }
    std::string Settings() const { return ReadFile(settingsPath); }
    std::string Stderr() const { return ReadFile(stderrPath); }

private:
    static std::vector<std::string> CommandLine(const fs::path& home, const TProgramStart& start) {
        std::vector<std::string> args = {start.relativeName ? std::string("./") + ProgramName
                                                            : (home / ProgramName).string()};
        args.insert(args.end(), start.arguments.begin(), start.arguments.end());
        return args;
    }

    static std::vector<std::string> Environment(const TProgramStart& start) {
        std::vector<std::string> environment = start.environment;
        environment.emplace_back("QT_QPA_PLATFORM=offscreen");
        return environment;
    }

    static const fs::path& Installed(const fs::path& home, const std::string& settings) {
        InstallProgram(home, settings);
        return home;
    }

    fs::path settingsPath;
    fs::path stderrPath;
    TChild child;
};

// ---- Byte sequences ------------------------------------------------------------------------------------

// What the program asks the device for, as the device sees it: the scan's probe, the full refresh
// at the worker's start, then one group of the periodic refresh about every two seconds. The
// emulator watches every fan's speed from its start, so each group begins with the speeds' request.
inline constexpr int ProbeByte = 50;
inline const std::vector<int> FullRefresh = {49, 55, 56, 57, 58, 59, 60, 61, 62, 64,
                                             65, 66, 67, 68, 69, 70, 71, 52, 51};
inline const std::vector<int> PeriodicRefresh = {51, 49, 57, 60};

inline bool EndsWith(const std::vector<int>& bytes, const std::vector<int>& tail) {
    return bytes.size() >= tail.size() &&
           std::equal(tail.begin(), tail.end(), bytes.end() - static_cast<long>(tail.size()));
}

// The argument of the last command `command` in the bytes a device received; -1 when none. The
// commands that carry no argument byte are the requests, the probe, the reset and the alarms.
inline int LastArgumentOf(const std::vector<int>& sent, int command) {
    const auto alone = [](int b) {
        return (b >= 49 && b <= 62) || (b >= 64 && b <= 71) || (b >= 1 && b <= 4);
    };
    int last = -1;
    for (std::size_t k = 0; k < sent.size(); ++k) {
        if (alone(sent[k]) || k + 1 == sent.size()) {
            continue;
        }
        if (sent[k] == command) {
            last = sent[k + 1];
        }
        ++k; // the argument
    }
    return last;
}

inline std::vector<int> From(const std::vector<int>& bytes, std::size_t start) {
    return start < bytes.size() ? std::vector<int>(bytes.begin() + static_cast<long>(start), bytes.end())
                                : std::vector<int>{};
}

} // namespace kovarin::e2e
