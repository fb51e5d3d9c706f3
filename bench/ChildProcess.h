// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kovarin::bench {

// A program started by the benchmark, with its standard output and error in files. A child that
// is still running when this object goes is killed.
class TChildProcess {
public:
    // `environment` entries of the form NAME=VALUE replace or add to the benchmark's own.
    // Throws std::runtime_error when the program cannot be started.
    TChildProcess(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                  const std::string& stdoutPath, const std::string& stderrPath);
    ~TChildProcess();

    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    pid_t Pid() const { return pid; }
    bool Running(); // collects the exit status once the child has ended

    // SIGTERM, then up to `limit` for the child to end, then SIGKILL. The exit code when the child
    // ended by itself within the limit; empty otherwise.
    std::optional<int> Stop(std::chrono::seconds limit);

private:
    pid_t pid = -1;
    std::optional<int> waitStatus;
};

} // namespace kovarin::bench
