// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/Emulator.h"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kovarin::test {

namespace fs = std::filesystem;

namespace {

// Starts the emulator as a child process and follows it through files: its stdout for the
// terminal's path, its stderr for error texts and its log for the bytes. Arguments runs while the
// members are initialised and sets the log and link paths on the way; the constructor's body then
// polls the output until the terminal is named. The log queries read the file anew on each call,
// so they see what was written up to then. Waits poll at this interval, up to ProcessWaitLimit.
constexpr auto PollInterval = std::chrono::milliseconds(20);
constexpr int ScanAttempts = 20;

// The program under test gives a probe 25 ms for its answer, as it would a real device. On a
// machine whose cores are all busy an emulator of ordinary priority may wait longer than that for
// its turn, and the start would fail for a reason no test is about; it runs ahead of the rest.
TChildSetup EmulatorSetup() {
    TChildSetup setup;
    setup.niceness = -10;
    return setup;
}

// The value after `option` in `options`; empty when the option is not there.
std::string OptionValue(const std::vector<std::string>& options, const std::string& option) {
    const auto found = std::find(options.begin(), options.end(), option);
    // The value has to be the next element of the list, as in {"--log", "a.log"}. An option that
    // stands last has no value and gives an empty string.
    return found != options.end() && found + 1 != options.end() ? *(found + 1) : std::string();
}

bool HasOption(const std::vector<std::string>& options, const std::string& option) {
    return std::find(options.begin(), options.end(), option) != options.end();
}

} // namespace

std::string BuiltEmulatorPath() {
    return KOVARIN_SIM_PATH;
}

// Relies on the order of the members: logPath and linkPath are declared before `child`, so they
// already exist when Arguments assigns them. Declared after it, they would be initialised later
// and lose those values.
TEmulator::TEmulator(const fs::path& folder, const std::vector<std::string>& options, const std::string& name,
                     const std::string& program)
    : outPath(folder / (name + ".out")), errPath(folder / (name + ".err")),
      child(Arguments(program, folder, name, options), outPath, errPath, {}, EmulatorSetup()) {
    WaitUntilNamed();
    port = linkPath.empty() ? terminalPath : linkPath;
}

std::vector<std::string> TEmulator::Arguments(const std::string& program, const fs::path& folder,
                                              const std::string& name,
                                              const std::vector<std::string>& options) {
    std::vector<std::string> args = {program};
    if (HasOption(options, "--log")) {
        logPath = OptionValue(options, "--log");
    } else {
        logPath = folder / (name + ".log");
        args.insert(args.end(), {"--log", logPath.string()});
    }
    if (!HasOption(options, "--link")) {
        linkPath = (folder / (name + ".tty")).string();
        args.insert(args.end(), {"--link", linkPath});
    }
    // The caller's options follow unchanged, including a --log or --link of their own, which is
    // why neither is added a second time above.
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

// The emulator prints its terminal's path as its first line once the terminal and the link are
// there.
void TEmulator::WaitUntilNamed() {
    const auto deadline = std::chrono::steady_clock::now() + ProcessWaitLimit;
    for (;;) {
        const std::string out = ReadFile(outPath);
        // Waits for the newline, not just for some text, so a path that is only partly written is
        // not taken.
        if (const auto end = out.find('\n'); end != std::string::npos) {
            terminalPath = out.substr(0, end);
            return;
        }
        if (child.HasExited()) {
            throw std::runtime_error("the emulator ended without naming its terminal (wait status " +
                                     std::to_string(child.RawStatus().value_or(-1)) +
                                     "): " + ReadFile(errPath));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("the emulator named no terminal within the wait limit: " +
                                     ReadFile(errPath));
        }
        std::this_thread::sleep_for(PollInterval);
    }
}

std::vector<int> TEmulator::Received() const {
    std::vector<int> bytes;
    std::istringstream log(ReadFile(logPath));
    std::string time, direction;
    int value = 0;
    // Each entry is three fields parted by blanks, so "7 rx 49" yields 49. Reading stops at the
    // first entry that does not fit this form.
    while (log >> time >> direction >> value) {
        if (direction == "rx") {
            bytes.push_back(value);
        }
    }
    return bytes;
}

std::vector<int> TEmulator::ReceivedAfter(const std::string& event, int eventValue) const {
    std::vector<int> bytes;
    std::istringstream log(ReadFile(logPath));
    std::string time, what;
    int value = 0;
    bool seen = false;
    while (log >> time >> what >> value) {
        if (seen && what == "rx") {
            bytes.push_back(value);
        }
        // Updated after the push, so the event's own entry is not collected. With "appear 2", "rx
        // 49", "rx 50" in the log, asking for "appear" and 2 gives 49 and 50. The first match
        // counts; later ones change nothing.
        seen = seen || (what == event && value == eventValue);
    }
    return bytes;
}

bool TEmulator::Logged(const std::string& event, int eventValue) const {
    // The blank before and the newline after make the match exact: "rx 4" is not found in an entry
    // "rx 49".
    return ReadFile(logPath).find(" " + event + " " + std::to_string(eventValue) + "\n") != std::string::npos;
}

bool TEmulator::WaitForExit() {
    // The returned exit code is passed over, as it is also empty for an emulator that a signal
    // ended; HasExited answers for both.
    child.WaitForExit();
    return child.HasExited();
}

bool LogShows(const fs::path& logPath, const std::string& entry) {
    const auto deadline = std::chrono::steady_clock::now() + ProcessWaitLimit;
    // The log is read before the clock is checked, so an entry that is already there returns at
    // once.
    while (ReadFile(logPath).find(" " + entry + "\n") == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(PollInterval);
    }
    return true;
}

// Stops at the first scan that finds the device. After ScanAttempts misses the last outcome is
// returned with `found` still false, so the caller has to check it.
TScanOutcome ScanUntilFound(ISerialPort& link, const std::vector<std::string>& ports) {
    TScanOutcome outcome;
    for (int attempt = 0; attempt < ScanAttempts && !outcome.found; ++attempt) {
        outcome = ScanPorts(link, ports);
    }
    return outcome;
}

} // namespace kovarin::test
