// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A program started by a test or a benchmark, with its output in files.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kovarin::test {

// Generous: the waits for a child only guard against a hang, they never measure anything.
inline constexpr std::chrono::seconds ProcessWaitLimit{30};

// How a child is started beyond its arguments.
struct TChildSetup {
    std::filesystem::path workingDirectory; // empty: the parent's own
    // Capabilities taken out of the bounding set before the program starts. For a child running as
    // root this removes them from its own capabilities too, so that it meets permission bits.
    std::vector<int> droppedCapabilities;
    // Added to the child's nice value when not 0 (a negative one needs CAP_SYS_NICE; without it the
    // child keeps its priority).
    int niceness = 0;
};

// A child process with its stdin on /dev/null and its stdout and stderr in files. The destructor
// kills a child that is still running and reaps it, so a failed test leaves nothing behind.
class TChild {
public:
    // `environment` entries "NAME=value" replace or add to the parent's own. Throws
    // std::runtime_error when the process cannot be made; a program that cannot be run ends at
    // once with exit code 127 (126 when the setup failed).
    TChild(const std::vector<std::string>& args, const std::filesystem::path& stdoutPath,
           const std::filesystem::path& stderrPath, const std::vector<std::string>& environment = {},
           const TChildSetup& setup = {});
    ~TChild();
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    pid_t Pid() const { return pid; }
    // Sends `number` unless the child has been reaped already.
    void Signal(int number) const;

    // Whether the child has ended (collects its status when it has); does not wait.
    bool HasExited();

    // The exit status, or nothing when the child did not end within `limit` or was killed by a
    // signal.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit = ProcessWaitLimit);

    // SIGTERM (and SIGCONT, for a stopped child), then up to `limit` for the child to end, then
    // SIGKILL. The exit code when the child ended by itself within the limit; nothing otherwise.
    // Harmless once the child has ended.
    std::optional<int> Stop(std::chrono::milliseconds limit = ProcessWaitLimit);

    // The raw wait status once the child has ended, for messages.
    std::optional<int> RawStatus() const { return status; }

private:
    std::optional<int> ExitCode() const;

    pid_t pid = -1;
    std::optional<int> status;
};

} // namespace kovarin::test
