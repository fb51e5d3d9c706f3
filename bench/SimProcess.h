// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace kovarin::bench {

// The emulator kovarin-sim as a child process. It prints the pseudo-terminal's path as its first
// line; it is stopped with SIGTERM by its process id when this object goes.
class TSimProcess {
public:
    // Starts `program` with `args`; throws std::runtime_error when it cannot be started or does
    // not name its terminal within a few seconds.
    TSimProcess(const std::string& program, const std::vector<std::string>& args);
    ~TSimProcess();

    TSimProcess(const TSimProcess&) = delete;
    TSimProcess& operator=(const TSimProcess&) = delete;

    const std::string& TerminalPath() const { return terminalPath; }
    // Stops the emulator and waits for its end, so that its log is complete. Harmless twice.
    void Stop();

private:
    std::string ReadFirstLine();

    pid_t pid = -1;
    int output = -1; // read end of the emulator's standard output
    std::string terminalPath;
};

} // namespace kovarin::bench
