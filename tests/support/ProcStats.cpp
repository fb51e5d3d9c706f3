// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ProcStats.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

namespace kovarin::test {

namespace {

namespace fs = std::filesystem;

// Reads up to the end of the stream instead of asking for a size first, since files in /proc
// report a size of 0. Only a failed open gives an empty optional; a file that opens but holds
// nothing gives an empty string.
std::optional<std::string> ReadText(const fs::path& path) {
    std::ifstream in(path);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The number after "Key:" in a /proc status file.
std::optional<long long> StatusField(const std::string& status, const std::string& key) {
    std::istringstream lines(status);
    std::string line;
    while (std::getline(lines, line)) {
        // The search may match at position 0 only, so "voluntary_ctxt_switches" does not pick up
        // the "nonvoluntary_ctxt_switches" line.
        if (line.rfind(key + ":", 0) == 0) {
            // stoll skips the blanks after the colon and stops at the first non-digit, so "VmRSS:
            // 1234 kB" gives 1234.
            return std::stoll(line.substr(key.size() + 1));
        }
    }
    return std::nullopt;
}

std::string TrimmedLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

fs::path ProcOf(pid_t pid) {
    return fs::path("/proc") / std::to_string(pid);
}

// User + system time from /proc/PID/stat; empty when the process has gone.
std::optional<double> CpuSeconds(pid_t pid) {
    const std::optional<std::string> stat = ReadText(ProcOf(pid) / "stat");
    // The last parenthesis is the one that counts, because the command name may itself contain
    // ")".
    const std::size_t nameEnd = stat ? stat->rfind(')') : std::string::npos;
    if (nameEnd == std::string::npos) {
        return std::nullopt;
    }
    // The command name in parentheses may hold blanks; after it come plain numbers, starting with
    // field 3 (the state). utime and stime are fields 14 and 15, in clock ticks.
    std::istringstream fields(stat->substr(nameEnd + 1));
    std::string skipped;
    // Skips the eleven fields 3 to 13, which leaves the stream just before utime.
    for (int field = 3; field < 14; ++field) {
        fields >> skipped;
    }
    unsigned long long userTicks = 0;
    unsigned long long systemTicks = 0;
    if (!(fields >> userTicks >> systemTicks)) {
        return std::nullopt;
    }
    // With 100 ticks per second, 250 user and 50 system ticks give 3.0 seconds.
    return static_cast<double>(userTicks + systemTicks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::optional<int> CountEntries(const fs::path& folder) {
    std::error_code error;
    int count = 0;
    // The error_code overloads keep a vanished or unreadable folder from throwing. An error ends
    // the loop, and the partial count is then dropped.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        ++count;
    }
    return error ? std::nullopt : std::optional<int>(count);
}

} // namespace

TCpuSample SampleCpu(pid_t pid) {
    const std::optional<double> seconds = CpuSeconds(pid);
    if (!seconds) {
        throw std::runtime_error("cannot read /proc/" + std::to_string(pid) + "/stat: the process has gone");
    }
    return {*seconds, std::chrono::steady_clock::now()};
}

double CpuShare(const TCpuSample& from, const TCpuSample& to) {
    const double wallSeconds = std::chrono::duration<double>(to.at - from.at).count();
    // From 2.0 to 2.5 CPU seconds within 2 seconds of wall time gives 0.25. Several busy threads
    // can take it above 1; samples without time between them give 0 instead of a division by zero.
    return wallSeconds > 0 ? (to.cpuSeconds - from.cpuSeconds) / wallSeconds : 0;
}

std::optional<int> OpenDescriptorCount(pid_t pid) {
    return CountEntries(ProcOf(pid) / "fd");
}

int OpenDescriptorCount() {
    const std::optional<int> count = CountEntries("/proc/self/fd");
    if (!count) {
        throw std::runtime_error("cannot read /proc/self/fd");
    }
    return *count;
}

std::optional<TProcessSample> SampleProcess(pid_t pid) {
    TProcessSample sample;
    const fs::path proc = ProcOf(pid);
    // Read before the threads, so a process that has already gone is reported without walking its
    // task folder.
    const std::optional<double> cpuSeconds = CpuSeconds(pid);
    if (!cpuSeconds) {
        return std::nullopt;
    }
    sample.cpuSeconds = *cpuSeconds;

    std::error_code error;
    for (const auto& entry : fs::directory_iterator(proc / "task", error)) {
        const std::optional<std::string> status = ReadText(entry.path() / "status");
        if (!status) {
            continue; // the thread ended while we looked
        }
        TTaskSample task;
        task.tid = static_cast<pid_t>(std::stol(entry.path().filename().string()));
        // The thread may end between two of these reads. It then stays in the sample with an empty
        // name or zero run time.
        task.name = TrimmedLine(ReadText(entry.path() / "comm").value_or(""));
        task.voluntarySwitches =
            static_cast<uint64_t>(StatusField(*status, "voluntary_ctxt_switches").value_or(0));
        // schedstat: time on a CPU (ns), time waiting for one (ns), time slices.
        std::istringstream schedstat(ReadText(entry.path() / "schedstat").value_or("0"));
        // Takes the first number only, the time on a CPU.
        schedstat >> task.runNanoseconds;
        sample.tasks.push_back(task);
    }
    // When the task folder could not be opened, the loop above had nothing to walk and the whole
    // sample is given up.
    if (error) {
        return std::nullopt;
    }
    std::sort(sample.tasks.begin(), sample.tasks.end(),
              [](const TTaskSample& a, const TTaskSample& b) { return a.tid < b.tid; });
    sample.at = std::chrono::steady_clock::now();
    return sample;
}

namespace {

// Empty also when the process exists but its status has no such line, as with a zombie, which has
// no memory figures.
std::optional<long> StatusKiB(pid_t pid, const std::string& key) {
    const std::optional<std::string> status = ReadText(ProcOf(pid) / "status");
    if (!status) {
        return std::nullopt;
    }
    const std::optional<long long> kib = StatusField(*status, key);
    return kib ? std::optional<long>(static_cast<long>(*kib)) : std::nullopt;
}

} // namespace

std::optional<long> PeakRssKiB(pid_t pid) {
    return StatusKiB(pid, "VmHWM");
}

std::optional<long> RssKiB(pid_t pid) {
    return StatusKiB(pid, "VmRSS");
}

// Pairs the threads of both samples by tid: those in the later sample come first, then the ones
// that ended.
TWakeups WakeupsBetween(const TProcessSample& from, const TProcessSample& to) {
    TWakeups result;
    result.seconds = std::chrono::duration<double>(to.at - from.at).count();
    for (const TTaskSample& now : to.tasks) {
        const auto before = std::find_if(from.tasks.begin(), from.tasks.end(),
                                         [&](const TTaskSample& t) { return t.tid == now.tid; });
        const uint64_t earlier = before != from.tasks.end() ? before->voluntarySwitches : 0;
        // The counters are unsigned, so a lower later value, possible when a tid is reused, gives
        // 0 and not a huge wrapped number. From 40 to 55 gives 15.
        const uint64_t switches = now.voluntarySwitches >= earlier ? now.voluntarySwitches - earlier : 0;
        const uint64_t ranBefore = before != from.tasks.end() ? before->runNanoseconds : 0;
        const double cpuMs =
            now.runNanoseconds >= ranBefore ? static_cast<double>(now.runNanoseconds - ranBefore) / 1e6 : 0;
        result.tasks.push_back({now.tid, now.name, switches, cpuMs, false});
        result.switches += switches;
    }
    // Ended threads are listed with zeros, so the total stays the sum over the listed threads.
    for (const TTaskSample& then : from.tasks) {
        const bool gone = std::none_of(to.tasks.begin(), to.tasks.end(),
                                       [&](const TTaskSample& t) { return t.tid == then.tid; });
        if (gone) {
            result.tasks.push_back({then.tid, then.name, 0, 0, true});
        }
    }
    return result;
}

} // namespace kovarin::test
