// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// Starts a program with posix_spawn, its output going to files, and makes sure it is ended and
// reaped. Running polls without blocking and keeps the exit status in waitStatus, because the
// kernel hands it out only once. Stop and the destructor both ask Running before they signal, so a
// pid that has already been collected, and that the system may have given to another process, gets
// no signal.
extern char** environ;

namespace kovarin::bench {

namespace {

std::string NameOf(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

} // namespace

TChildProcess::TChildProcess(const std::vector<std::string>& args,
                             const std::vector<std::string>& environment, const std::string& stdoutPath,
                             const std::string& stderrPath) {
    // The caller's entries go in first, then the inherited ones whose names they don't use: given
    // QT_QPA_PLATFORM=offscreen, an inherited QT_QPA_PLATFORM=xcb is dropped.
    std::vector<std::string> entries = environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string inherited = *entry;
        bool replaced = false;
        for (const std::string& own : environment) {
            replaced = replaced || NameOf(own) == NameOf(inherited);
        }
        if (!replaced) {
            entries.push_back(inherited);
        }
    }
    // These pointers lead into the strings of `entries`, which must not grow or change until the
    // spawn is done. The closing null marks the end of the array.
    std::vector<char*> envp;
    for (std::string& entry : entries) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> argStrings = args;
    std::vector<char*> argv;
    for (std::string& arg : argStrings) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // argv[0] is used as a path, with no search through PATH. The error comes back as the return
    // value, not in errno.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        pid = -1;
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(spawned));
    }
}

TChildProcess::~TChildProcess() {
    if (pid > 0 && Running()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

bool TChildProcess::Running() {
    // A second waitpid on a collected child fails, which the test below would take for still
    // running.
    if (waitStatus) {
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
        waitStatus = status;
        return false;
    }
    return true;
}

std::optional<int> TChildProcess::Stop(std::chrono::seconds limit) {
    if (Running()) {
        kill(pid, SIGTERM);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (Running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // waiting for an exit only
    }
    if (Running()) {
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        waitStatus = status;
        return std::nullopt;
    }
    // A child ended by a signal has no exit code, and that includes one that SIGTERM killed
    // because it had no handler.
    if (!WIFEXITED(*waitStatus)) {
        return std::nullopt;
    }
    return WEXITSTATUS(*waitStatus);
}

} // namespace kovarin::bench
