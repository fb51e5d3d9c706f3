// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs a program as a child process with fork and execve and collects its end with waitpid. The
// constructor prepares the argument and environment arrays, then forks; the child redirects its
// streams, applies the setup and becomes the program. The parent learns of the end through
// HasExited, a waitpid that does not block, on which the waiting and stopping calls build. Once
// the child is reaped its raw wait status stays in `status`, and from then on the pid is no longer
// signalled or waited for, since the kernel may reuse it.
extern char** environ;

namespace kovarin::test {

namespace {

// Exit codes of a child that could not become the program.
constexpr int SetupFailed = 126;
constexpr int ExecFailed = 127;

// An entry without '=' is its own name, as find then gives npos and substr takes the whole text.
std::string NameOf(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// The parent's environment with `own` entries in place of the inherited ones of the same name.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& own) {
    std::vector<std::string> entries = own;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string inherited = *entry;
        bool replaced = false;
        for (const std::string& mine : own) {
            // Only the part before '=' counts: an own "LANG=C" keeps an inherited
            // "LANG=de_DE.UTF-8" out.
            replaced = replaced || NameOf(mine) == NameOf(inherited);
        }
        if (!replaced) {
            entries.push_back(inherited);
        }
    }
    return entries;
}

// The pointers lead into `strings`, which must outlive them and stay unchanged. The closing
// nullptr ends the array for execve.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Between fork and exec: system calls only, as the parent may have other threads.
[[noreturn]] void RunChild(char* const* argv, char* const* envp, const char* stdoutPath,
                           const char* stderrPath, const char* workingDirectory, const TChildSetup& setup) {
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = ::open(stdoutPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(stderrPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
        ::dup2(err, STDERR_FILENO) < 0) {
        ::_exit(SetupFailed);
    }
    // Comes after the opens, so relative output paths start from the parent's directory, while a
    // relative program path starts from the new one.
    if (workingDirectory[0] != '\0' && ::chdir(workingDirectory) != 0) {
        ::_exit(SetupFailed);
    }
    if (setup.niceness != 0) {
        errno = 0;
        [[maybe_unused]] const int ignored = ::nice(setup.niceness);
    }
    // Needs CAP_SETPCAP: without it the first drop fails and the child ends with 126.
    for (const int capability : setup.droppedCapabilities) {
        if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) {
            ::_exit(SetupFailed);
        }
    }
    ::execve(argv[0], argv, envp);
    ::_exit(ExecFailed);
}

} // namespace

TChild::TChild(const std::vector<std::string>& args, const std::filesystem::path& stdoutPath,
               const std::filesystem::path& stderrPath, const std::vector<std::string>& environment,
               const TChildSetup& setup) {
    // Everything is prepared before the fork: the child only makes system calls.
    std::vector<std::string> argStrings = args;
    std::vector<char*> argv = Pointers(argStrings);
    std::vector<std::string> envStrings = MergedEnvironment(environment);
    std::vector<char*> envp = Pointers(envStrings);
    const std::string workingDirectory = setup.workingDirectory.string();

    pid = ::fork();
    if (pid == 0) {
        RunChild(argv.data(), envp.data(), stdoutPath.c_str(), stderrPath.c_str(), workingDirectory.c_str(),
                 setup);
    }
    if (pid < 0) {
        throw std::runtime_error("cannot start " + args.at(0) + ": " + std::strerror(errno));
    }
}

TChild::~TChild() {
    // HasExited reaps a child that has already ended, so the kill only goes to a pid that is still
    // ours.
    if (!HasExited()) {
        ::kill(pid, SIGKILL);
        int raw = 0;
        while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
        }
    }
}

void TChild::Signal(int number) const {
    if (!status) {
        ::kill(pid, number);
    }
}

bool TChild::HasExited() {
    int raw = 0;
    // A child can be reaped only once, so a known status skips waitpid. While the child runs,
    // WNOHANG makes waitpid return 0, which is not the pid.
    if (!status && ::waitpid(pid, &raw, WNOHANG) == pid) {
        status = raw;
    }
    return status.has_value();
}

std::optional<int> TChild::WaitForExit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The child is checked before the clock, so a limit of 0 still notices one that has ended.
    while (!HasExited() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ExitCode();
}

std::optional<int> TChild::Stop(std::chrono::milliseconds limit) {
    if (HasExited()) {
        return ExitCode();
    }
    Signal(SIGTERM);
    Signal(SIGCONT); // a stopped child would hold the SIGTERM until then
    // WaitForExit also returns nothing for a child that SIGTERM killed; HasExited tells that apart
    // from a limit that ran out.
    if (WaitForExit(limit) || HasExited()) {
        return ExitCode();
    }
    Signal(SIGKILL);
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    // Stored so that the destructor does not signal or wait for the reaped pid again.
    status = raw;
    return std::nullopt;
}

std::optional<int> TChild::ExitCode() const {
    // WEXITSTATUS means something only after a normal exit: exit code 3 arrives as raw 768 and
    // gives 3, while a death by SIGKILL arrives as 9 and gives nothing.
    if (!status || !WIFEXITED(*status)) {
        return std::nullopt;
    }
    return WEXITSTATUS(*status);
}

} // namespace kovarin::test
