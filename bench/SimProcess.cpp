// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/SimProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts a child process with its standard output tied to a pipe, takes the first line from that
// pipe as the terminal path, and ends the child with SIGTERM. The constructor spawns the child and
// then waits for the line. Stop ends and reaps the child and marks it gone through pid; the
// destructor runs Stop before it closes the read end.
extern char** environ;

namespace kovarin::bench {

namespace {

constexpr int FirstLineTimeoutMs = 5000;

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

TSimProcess::TSimProcess(const std::string& program, const std::vector<std::string>& args) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        Fail("cannot create a pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its copy of the write end: while that is open, a child that exits
    // would not show as end of file, and ReadFirstLine would have to sit out its timeout.
    close(pipeEnds[1]);
    output = pipeEnds[0];
    if (spawned != 0) {
        pid = -1;
        // posix_spawn returns its error number instead of setting errno, and Fail takes its text
        // from errno.
        errno = spawned;
        Fail("cannot start " + program);
    }
    terminalPath = ReadFirstLine();
    if (terminalPath.empty()) {
        Stop();
        throw std::runtime_error(program + " did not name its terminal");
    }
}

TSimProcess::~TSimProcess() {
    Stop();
    if (output >= 0) {
        close(output);
    }
}

std::string TSimProcess::ReadFirstLine() {
    std::string line;
    for (;;) {
        pollfd watched{output, POLLIN, 0};
        if (poll(&watched, 1, FirstLineTimeoutMs) <= 0) {
            return {};
        }
        // One byte at a time, so that nothing after the newline is taken from the pipe. End of
        // file before a newline discards the partial line and gives an empty string.
        char c = 0;
        if (read(output, &c, 1) != 1) {
            return {};
        }
        if (c == '\n') {
            return line;
        }
        line += c;
    }
}

void TSimProcess::Stop() {
    // This makes a second call do nothing, and it keeps kill away from 0 and -1, which would
    // address a whole group of processes.
    if (pid <= 0) {
        return;
    }
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}

} // namespace kovarin::bench
