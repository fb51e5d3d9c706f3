// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The device emulator kovarin-sim as a child process on a pseudo-terminal, with its byte log,
// its output and the link to its terminal in a folder of the caller's.

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include "device/PortScan.h"
#include "device/SerialPort.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kovarin::test {

// The emulator built with this tree.
std::string BuiltEmulatorPath();

// kovarin-sim with `options`, its files in `folder` as <name>.log (unless the options name their
// own --log), <name>.out, <name>.err and the link <name>.tty (unless they name their own --link).
// The constructor returns once the emulator has named its terminal, and throws
// std::runtime_error, with the emulator's stderr, when it ended or stayed silent instead. It is
// stopped with SIGTERM, and SIGKILL after the wait limit, when this object goes.
class TEmulator {
public:
    TEmulator(const std::filesystem::path& folder, const std::vector<std::string>& options,
              const std::string& name = "sim", const std::string& program = BuiltEmulatorPath());
    TEmulator(const TTempDir& dir, const std::vector<std::string>& options, const std::string& name = "sim")
        : TEmulator(dir.Dir(), options, name) {}
    ~TEmulator() { Stop(); }
    TEmulator(const TEmulator&) = delete;
    TEmulator& operator=(const TEmulator&) = delete;

    // The path a program under test is given: unless the caller chose its own --link, the link in
    // the caller's folder rather than /dev/pts/N. Terminal numbers are reused at once, and a
    // program that lost its device keeps looking for it behind its path: a bare number would lead
    // it to another test's emulator, while the link goes away with this emulator.
    const std::string& Port() const { return port; }
    // The first terminal the emulator made, /dev/pts/N.
    const std::string& TerminalPath() const { return terminalPath; }
    const std::filesystem::path& LogPath() const { return logPath; }

    // The bytes the device has received so far, in order (the log's "rx" lines).
    std::vector<int> Received() const;
    // The bytes received after the log's entry "<event> <value>" (such as "appear 2" or
    // "hangup 1", written when the emulator comes back or hangs up); empty while there is none.
    std::vector<int> ReceivedAfter(const std::string& event, int eventValue) const;
    // Whether the log holds the entry "<event> <value>".
    bool Logged(const std::string& event, int eventValue) const;

    void Signal(int number) const { child.Signal(number); }
    bool HasExited() { return child.HasExited(); }
    // Waits (generously) for the emulator to end by itself; whether it did.
    bool WaitForExit();
    // Stops the emulator and waits for its end, so that its log is complete. Harmless twice.
    void Stop() { child.Stop(); }

private:
    std::vector<std::string> Arguments(const std::string& program, const std::filesystem::path& folder,
                                       const std::string& name, const std::vector<std::string>& options);
    void WaitUntilNamed();

    std::filesystem::path logPath; // set by Arguments, before the child starts
    std::string linkPath;          // likewise; empty when the caller chose its own --link
    std::filesystem::path outPath;
    std::filesystem::path errPath;
    TChild child;
    std::string terminalPath;
    std::string port;
};

// Waits (generously) until the log at `logPath` holds `entry` as a whole entry after its
// timestamp, such as "rx 49".
bool LogShows(const std::filesystem::path& logPath, const std::string& entry);

// The probe's answer has to arrive within 25 ms. A machine busy with other work can miss that now
// and then, so a miss is retried; the device must be found in the end.
TScanOutcome ScanUntilFound(ISerialPort& link, const std::vector<std::string>& ports);

} // namespace kovarin::test
