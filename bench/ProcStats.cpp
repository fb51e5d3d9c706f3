// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/ProcStats.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

namespace kovarin::bench {

namespace {

namespace fs = std::filesystem;

// Empty only when the file cannot be opened; an empty file gives an empty string. It reads to the
// end of the stream instead of asking for a size, because files in /proc report a size of 0.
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
        // The key must stand at the start of the line: "voluntary_ctxt_switches" would otherwise
        // also be found inside "nonvoluntary_ctxt_switches".
        if (line.rfind(key + ":", 0) == 0) {
            // stoll skips the blanks before the number and stops at the unit after it, so "VmRSS:
            // 5120 kB" gives 5120.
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

} // namespace

std::optional<TProcessSample> SampleProcess(pid_t pid) {
    TProcessSample sample;
    const fs::path proc = fs::path("/proc") / std::to_string(pid);
    const std::optional<std::string> stat = ReadText(proc / "stat");
    if (!stat) {
        return std::nullopt;
    }
    // The command name in parentheses may hold blanks; after it come plain numbers, starting with
    // field 3 (the state). utime and stime are fields 14 and 15, in clock ticks.
    std::istringstream fields(stat->substr(stat->rfind(')') + 1));
    std::string skipped;
    // Skips the eleven fields 3 to 13, which leaves the stream in front of utime. The search above
    // takes the last parenthesis because the command name may itself contain one.
    for (int field = 3; field < 14; ++field) {
        fields >> skipped;
    }
    unsigned long long userTicks = 0;
    unsigned long long systemTicks = 0;
    fields >> userTicks >> systemTicks;
    // At 100 ticks a second, 250 user and 50 system ticks make 3.0 s.
    sample.cpuSeconds =
        static_cast<double>(userTicks + systemTicks) / static_cast<double>(::sysconf(_SC_CLK_TCK));

    std::error_code error;
    for (const auto& entry : fs::directory_iterator(proc / "task", error)) {
        const std::optional<std::string> status = ReadText(entry.path() / "status");
        if (!status) {
            continue; // the thread ended while we looked
        }
        TTaskSample task;
        task.tid = static_cast<pid_t>(std::stol(entry.path().filename().string()));
        task.name = TrimmedLine(ReadText(entry.path() / "comm").value_or(""));
        // A missing field counts as 0 and does not discard the thread.
        task.voluntarySwitches =
            static_cast<uint64_t>(StatusField(*status, "voluntary_ctxt_switches").value_or(0));
        // schedstat: time on a CPU (ns), time waiting for one (ns), time slices.
        std::istringstream schedstat(ReadText(entry.path() / "schedstat").value_or("0"));
        schedstat >> task.runNanoseconds;
        sample.tasks.push_back(task);
    }
    // If the task directory cannot be opened, the loop runs zero times and the error shows only
    // here. Without this check a vanished process would look like one without threads.
    if (error) {
        return std::nullopt;
    }
    std::sort(sample.tasks.begin(), sample.tasks.end(),
              [](const TTaskSample& a, const TTaskSample& b) { return a.tid < b.tid; });
    // Stamped after all threads have been read, so the time between two samples runs from the end
    // of one reading to the end of the next.
    sample.at = std::chrono::steady_clock::now();
    return sample;
}

namespace {

// Empty in two cases: the status file cannot be opened, or it has no such line, as with kernel
// threads, which have no memory figures.
std::optional<long> StatusKiB(pid_t pid, const std::string& key) {
    const std::optional<std::string> status = ReadText(fs::path("/proc") / std::to_string(pid) / "status");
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

// Pairs the threads of the two samples by thread ID. The samples must be of the same process and
// in order of time, or the differences mean nothing.
TWakeups WakeupsBetween(const TProcessSample& from, const TProcessSample& to) {
    TWakeups result;
    result.seconds = std::chrono::duration<double>(to.at - from.at).count();
    for (const TTaskSample& now : to.tasks) {
        const auto before = std::find_if(from.tasks.begin(), from.tasks.end(),
                                         [&](const TTaskSample& t) { return t.tid == now.tid; });
        const uint64_t earlier = before != from.tasks.end() ? before->voluntarySwitches : 0;
        // The counters are unsigned, so a smaller later value, possible when a thread ID has been
        // reused, would wrap to a huge number. 5 now against 900 before gives 0. The CPU time
        // below is guarded in the same way.
        const uint64_t switches = now.voluntarySwitches >= earlier ? now.voluntarySwitches - earlier : 0;
        const uint64_t ranBefore = before != from.tasks.end() ? before->runNanoseconds : 0;
        const double cpuMs =
            now.runNanoseconds >= ranBefore ? static_cast<double>(now.runNanoseconds - ranBefore) / 1e6 : 0;
        result.tasks.push_back({now.tid, now.name, switches, cpuMs, false});
        result.switches += switches;
    }
    // Threads found only in the first sample are listed with zeros and marked as ended. They add
    // nothing to the total.
    for (const TTaskSample& then : from.tasks) {
        const bool gone = std::none_of(to.tasks.begin(), to.tasks.end(),
                                       [&](const TTaskSample& t) { return t.tid == then.tid; });
        if (gone) {
            result.tasks.push_back({then.tid, then.name, 0, 0, true});
        }
    }
    return result;
}

} // namespace kovarin::bench
