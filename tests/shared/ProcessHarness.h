// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The real programs as child processes: kovarin-controller copied into a directory of its own
// beside its settings file, and kovarin-sim with its byte log. Shared by the end-to-end and the
// fault tests; the including target defines KOVARIN_SIM_PATH and KOVARIN_CONTROLLER_PATH.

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

// Generous: these waits only guard against a hang, they never measure anything.
inline constexpr std::chrono::seconds WaitLimit{30};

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

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// A fresh directory for one test, removed with everything in it afterwards.
class TTempDir {
public:
    TTempDir() {
        std::string pattern = (fs::temp_directory_path() / "kovarin-e2e-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        dir = pattern;
    }
    ~TTempDir() {
        std::error_code ignored;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add,
                        ignored); // a test may have locked it
        fs::remove_all(dir, ignored);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    fs::path operator/(const std::string& name) const { return dir / name; }
    const fs::path& Path() const { return dir; }

private:
    fs::path dir;
};

// How a child is started beyond its arguments.
struct TChildSetup {
    fs::path workingDirectory; // empty: the test's own
    // Capabilities taken out of the bounding set before the program starts. For a child running as
    // root this removes them from its own capabilities too, so that it meets permission bits.
    std::vector<int> droppedCapabilities;
    // Added to the child's nice value when not 0 (a negative one needs CAP_SYS_NICE; without it the
    // child keeps its priority).
    int niceness = 0;
};

// A child process with its stdout and stderr in files. The destructor kills a child that is still
// running, so a failed test leaves nothing behind.
class TChild {
public:
    TChild(const std::vector<std::string>& args, const fs::path& stdoutPath, const fs::path& stderrPath,
           const std::vector<std::string>& extraEnvironment = {}, const TChildSetup& setup = {}) {
        // Everything is prepared before the fork: the child only makes system calls.
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<std::string> environment(extraEnvironment);
        for (char** entry = environ; *entry != nullptr; ++entry) {
            environment.emplace_back(*entry);
        }
        std::vector<char*> envp;
        for (const std::string& entry : environment) {
            envp.push_back(const_cast<char*>(entry.c_str()));
        }
        envp.push_back(nullptr);
        const std::string workingDirectory = setup.workingDirectory.string();

        pid = ::fork();
        if (pid == 0) {
            RunChild(argv.data(), envp.data(), stdoutPath.c_str(), stderrPath.c_str(), workingDirectory,
                     setup);
        }
        if (pid < 0) {
            throw std::runtime_error("cannot start " + args[0]);
        }
    }
    ~TChild() {
        if (!status) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    pid_t Pid() const { return pid; }
    void Signal(int number) const {
        if (!status) {
            ::kill(pid, number);
        }
    }

    // Whether the child has ended (collects its status when it has); does not wait.
    bool HasExited() {
        int raw = 0;
        if (!status && ::waitpid(pid, &raw, WNOHANG) == pid) {
            status = raw;
        }
        return status.has_value();
    }

    // The exit status, or nothing when the child did not end within the wait limit or was killed
    // by a signal.
    std::optional<int> WaitForExit() {
        WaitUntil([&] { return HasExited(); });
        if (!status || !WIFEXITED(*status)) {
            return std::nullopt;
        }
        return WEXITSTATUS(*status);
    }

    // The raw wait status once the child has ended, for messages.
    std::optional<int> RawStatus() const { return status; }

private:
    // Exit codes of a child that could not become the program.
    static constexpr int SetupFailed = 126;
    static constexpr int ExecFailed = 127;

    [[noreturn]] static void RunChild(char* const* argv, char* const* envp, const char* stdoutPath,
                                      const char* stderrPath, const std::string& workingDirectory,
                                      const TChildSetup& setup) {
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int out = ::open(stdoutPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = ::open(stderrPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
            ::dup2(err, STDERR_FILENO) < 0) {
            ::_exit(SetupFailed);
        }
        if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0) {
            ::_exit(SetupFailed);
        }
        if (setup.niceness != 0) {
            errno = 0;
            [[maybe_unused]] const int ignored = ::nice(setup.niceness);
        }
        for (const int capability : setup.droppedCapabilities) {
            if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) {
                ::_exit(SetupFailed);
            }
        }
        ::execve(argv[0], argv, envp);
        ::_exit(ExecFailed);
    }

    pid_t pid = -1;
    std::optional<int> status;
};

// ---- The device emulator ---------------------------------------------------------------------------

// kovarin-sim with a byte log; stopped with SIGTERM at the end.
class TEmulator {
public:
    TEmulator(const TTempDir& dir, const std::vector<std::string>& options, const std::string& name = "sim")
        : logPath(dir / (name + ".log")), outPath(dir / (name + ".out")),
          child(Arguments(options), outPath, dir / (name + ".err"), {}, EmulatorSetup()) {
        if (!WaitUntil([&] { return ReadFile(outPath).find('\n') != std::string::npos; })) {
            throw std::runtime_error("the emulator printed no terminal path");
        }
        const std::string out = ReadFile(outPath);
        ptyPath = out.substr(0, out.find('\n'));
        if (!linkPath.empty()) {
            ptyPath = linkPath;
        }
    }
    ~TEmulator() {
        child.Signal(SIGTERM);
        child.WaitForExit();
    }
    TEmulator(const TEmulator&) = delete;
    TEmulator& operator=(const TEmulator&) = delete;

    // The bytes the device has received so far, in order (the log's "rx" lines).
    std::vector<int> Received() const {
        std::vector<int> bytes;
        std::istringstream log(ReadFile(logPath));
        std::string time, direction;
        int value = 0;
        while (log >> time >> direction >> value) {
            if (direction == "rx") {
                bytes.push_back(value);
            }
        }
        return bytes;
    }

    // The bytes received after the log's entry "<event> <value>" (such as "appear 2" or "hangup 1",
    // written when the emulator comes back or hangs up); empty while there is no such entry.
    std::vector<int> ReceivedAfter(const std::string& event, int eventValue) const {
        std::vector<int> bytes;
        std::istringstream log(ReadFile(logPath));
        std::string time, what;
        int value = 0;
        bool seen = false;
        while (log >> time >> what >> value) {
            if (seen && what == "rx") {
                bytes.push_back(value);
            }
            seen = seen || (what == event && value == eventValue);
        }
        return bytes;
    }
    // Whether the log holds the entry "<event> <value>".
    bool Logged(const std::string& event, int eventValue) const {
        return ReadFile(logPath).find(" " + event + " " + std::to_string(eventValue) + "\n") !=
               std::string::npos;
    }

    // The path a program under test is given: unless the test chose its own --link, a link in the
    // test's folder rather than /dev/pts/N. Terminal numbers are reused at once, and a program that
    // lost its device keeps looking for it behind its path: a bare number would lead it to another
    // test's emulator, while the link goes away with this emulator.
    const std::string& PtyPath() const { return ptyPath; }
    TChild& Process() { return child; }

private:
    // The program under test gives a probe 25 ms for its answer, as it would a real device. On a
    // machine whose cores are all busy an emulator of ordinary priority may wait longer than that
    // for its turn, and the start would fail for a reason no test is about; it runs ahead of the rest.
    static TChildSetup EmulatorSetup() {
        TChildSetup setup;
        setup.niceness = -10;
        return setup;
    }

    std::vector<std::string> Arguments(const std::vector<std::string>& options) {
        std::vector<std::string> args = {KOVARIN_SIM_PATH, "--log", logPath.string()};
        if (std::find(options.begin(), options.end(), "--link") == options.end()) {
            linkPath = (logPath.parent_path() / (logPath.stem().string() + ".tty")).string();
            args.insert(args.end(), {"--link", linkPath});
        }
        args.insert(args.end(), options.begin(), options.end());
        return args;
    }

    fs::path logPath;
    fs::path outPath;
    std::string linkPath; // set by Arguments, before the child starts
    TChild child;
    std::string ptyPath;
};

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
inline void InstallProgram(const fs::path& home, const std::string& settings) {
    fs::copy_file(KOVARIN_CONTROLLER_PATH, home / ProgramName);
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
        : TProgram(Installed(dir.Path(), settings), dir.Path(), start) {}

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
// at the worker's start, then one group of the periodic refresh about every two seconds.
inline constexpr int ProbeByte = 50;
inline const std::vector<int> FullRefresh = {49, 55, 56, 57, 58, 59, 60, 61, 62, 64,
                                             65, 66, 67, 68, 69, 70, 71, 52, 51};
inline const std::vector<int> PeriodicRefresh = {49, 57, 60};

inline bool EndsWith(const std::vector<int>& bytes, const std::vector<int>& tail) {
    return bytes.size() >= tail.size() &&
           std::equal(tail.begin(), tail.end(), bytes.end() - static_cast<long>(tail.size()));
}

inline std::vector<int> From(const std::vector<int>& bytes, std::size_t start) {
    return start < bytes.size() ? std::vector<int>(bytes.begin() + static_cast<long>(start), bytes.end())
                                : std::vector<int>{};
}

} // namespace kovarin::e2e
