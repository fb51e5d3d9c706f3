// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/LinkBench.h"

#include "bench/WorkerOnSim.h"

#include "device/Protocol.h"
#include "tests/support/Emulator.h"
#include "tests/support/ProcStats.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace kovarin::bench {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using test::TEmulator;

// One byte takes ten bit times on the line, eight data bits plus start and stop, and 9600 baud
// moves 9.6 bits per millisecond, so a byte costs about 1.042 ms.
constexpr double ByteMs = 10.0 / 9.6;
constexpr double RefreshMs = 19 * (11 * ByteMs + 20.0); // about 600 ms
constexpr double SearchIntervalMs = 2000.0;
constexpr int Returns = 10;
// Away for 0.45 s after 3.3 s of presence: the returns fall at changing moments of the 2 s search
// rhythm, so the worst case shows.
constexpr const char* PresentSeconds = "3.3";
// Both values are strings because they go to the emulator as command-line arguments. One cycle
// lasts 3.75 s, so against a fixed 2 s grid each return falls 0.25 s earlier than the one before.
// The 3.3 s of presence must stay longer than the slowest reattach to be measured, about 2.6 s in
// the ideal model, or those returns would drop out of the times.
constexpr const char* AwaySeconds = "0.45";
// The printed labels name 60 s as plain text, so a change here has to be made there too.
constexpr std::chrono::seconds FlappingRun{60};

// One line of the emulator's log: a time in milliseconds, an event word such as "appear",
// "vanish", "rx" or "tx", and a number, which for "rx" is compared with command codes.
struct TLogEntry {
    double ms;
    std::string what;
    int value;
};

// Reads whitespace-separated triples until one does not parse, so a missing file gives an empty
// list and an incomplete last line is dropped. Each call starts again at the top of the file,
// which lets the reattach bench poll the log while the emulator is running.
std::vector<TLogEntry> ReadLog(const fs::path& path) {
    std::vector<TLogEntry> entries;
    std::ifstream log(path);
    TLogEntry entry;
    while (log >> entry.ms >> entry.what >> entry.value) {
        entries.push_back(entry);
    }
    return entries;
}

// For each "appear" entry: the milliseconds until the last byte of the answer to the refresh's last
// request went out, i.e. until the reattach's full refresh had been read. Returns where the refresh
// did not complete before the next vanishing are left out.
std::vector<double> ReattachTimes(const std::vector<TLogEntry>& log) {
    std::vector<double> times;
    // The request list must not be empty, since back() needs an element.
    const int lastRequest = FullRefreshRequests.back();
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].what != "appear") {
            continue;
        }
        std::size_t requests = 0;
        bool lastAsked = false;
        int answerBytes = 0;
        // The search ends at the next "vanish", so an interrupted refresh adds no time and its
        // bytes are not credited to a later return.
        for (std::size_t j = i + 1; j < log.size() && log[j].what != "vanish"; ++j) {
            // Requests are matched strictly in the order of the list. Other received bytes, such
            // as probes, are passed over without resetting the progress.
            if (log[j].what == "rx" && !lastAsked && requests < FullRefreshRequests.size() &&
                log[j].value == FullRefreshRequests[requests]) {
                lastAsked = ++requests == FullRefreshRequests.size() && log[j].value == lastRequest;
            } else if (log[j].what == "tx" && lastAsked && ++answerBytes == BlockSize) {
                // Only bytes sent after the last request are counted, and the entry that completes
                // the block gives the time: "appear" at 1000 ms and that byte at 2600 ms yield
                // 1600 ms.
                times.push_back(log[j].ms - log[i].ms);
                break;
            }
        }
    }
    return times;
}

// User plus system time of this whole process, all its threads together. Child processes are not
// part of RUSAGE_SELF.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void PrintHeader() {
    std::printf("%-46s %12s %12s %7s   %-22s %s\n", "figure", "measured", "ideal", "ratio", "target",
                "result");
}

} // namespace

// Lets the worker follow the vanishing emulator until enough refreshes are in the log, then judges
// the slowest of them. All times come from the emulator's log, so the polling here does not affect
// their precision.
bool RunReattachBench(const std::string& simProgram, const fs::path& workDir) {
    const fs::path logPath = workDir / "reattach.log";
    const std::string linkPath = (workDir / "ttyReattach").string();
    TEmulator sim(workDir,
                  {"--log", logPath.string(), "--link", linkPath, "--vanish-after", PresentSeconds,
                   "--return-after", AwaySeconds},
                  "reattach", simProgram);
    {
        // The inner block ends the worker before the emulator is stopped.
        TWorkerOnSim worker(linkPath);
        // Ten cycles take about 38 s, so the limit leaves room for returns that are left out. When
        // it passes, the bench goes on with the times it has.
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        while (ReattachTimes(ReadLog(logPath)).size() < static_cast<std::size_t>(Returns) &&
               Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    sim.Stop();
    const std::vector<double> times = ReattachTimes(ReadLog(logPath));
    // The maximum, the minimum and the mean below all need at least one time.
    if (times.empty()) {
        std::printf("reattach: no return was followed by a full refresh\n");
        return false;
    }
    // The worst return comes just after a search and waits a whole interval before the refresh
    // starts: 2000 + 597.7 = about 2598 ms, which puts the limit at about 2857 ms.
    const double ideal = SearchIntervalMs + RefreshMs;
    const double worst = *std::max_element(times.begin(), times.end());
    const double mean = std::accumulate(times.begin(), times.end(), 0.0) / static_cast<double>(times.size());
    const bool pass = worst <= 1.1 * ideal;
    PrintHeader();
    std::printf("%-46s %9.2f ms %9.2f ms %7.3f   %-22s %s\n", "device back to reattach refresh read (worst)",
                worst, ideal, worst / ideal, "<= 1.1 x ideal", pass ? "PASS" : "MISS");
    std::printf(
        "\nideal reattach: the 2 s search interval at worst plus the refresh, 19 x (11 bytes x %.3f ms "
        "+ 20 ms)\nreturns: %zu, mean %.2f ms, best %.2f ms\n",
        ByteMs, times.size(), mean, *std::min_element(times.begin(), times.end()));
    return pass;
}

bool RunFlappingBench(const std::string& simProgram, const fs::path& workDir) {
    const fs::path logPath = workDir / "flapping.log";
    const std::string linkPath = (workDir / "ttyFlapping").string();
    TEmulator sim(
        workDir,
        {"--log", logPath.string(), "--link", linkPath, "--vanish-after", "1", "--return-after", "0.3"},
        "flapping", simProgram);
    std::vector<int> counts;
    double cpu = 0;
    {
        TWorkerOnSim worker(linkPath);
        const double cpuBefore = CpuSeconds();
        const auto start = Clock::now();
        // The first sample is taken before any waiting, so counts is not empty when its minimum
        // and maximum are dereferenced below.
        while (Clock::now() - start < FlappingRun) {
            counts.push_back(test::OpenDescriptorCount());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // Taken while the worker still exists, and divided by the time that really passed, because
        // the last sleep can overrun the 60 s. For example, 0.3 s of processor time over 60 s is a
        // share of 0.005, or 0.5 %. The sampling loop's own work is included.
        cpu = (CpuSeconds() - cpuBefore) / std::chrono::duration<double>(Clock::now() - start).count();
    }
    sim.Stop();
    const std::vector<TLogEntry> log = ReadLog(logPath);
    const auto appearances =
        std::count_if(log.begin(), log.end(), [](const TLogEntry& e) { return e.what == "appear"; });
    const auto probes = std::count_if(
        log.begin(), log.end(), [](const TLogEntry& e) { return e.what == "rx" && e.value == cmdProbe; });
    const auto [low, high] = std::minmax_element(counts.begin(), counts.end());
    // The port's descriptor may be open in one sample and closed in another, which explains a
    // spread of one. Descriptors left open on each return would widen it.
    const bool descriptorsPass = *high - *low <= 1;
    const bool cpuPass = cpu < 0.01;
    std::printf("%-46s %9d    %9d    %7s   %-22s %s\n", "descriptors over 60 s of flapping (max)", *high,
                *low, "", "<= min + 1 (port)", descriptorsPass ? "PASS" : "MISS");
    std::printf("%-46s %9.3f %%  %9s    %7s   %-22s %s\n", "CPU share over 60 s of flapping", cpu * 100, "",
                "", "< 1 % of one core", cpuPass ? "PASS" : "MISS");
    std::printf("\nthe emulator came back %ld times and heard %ld probes (the scan's included)\n",
                static_cast<long>(appearances), static_cast<long>(probes));
    return descriptorsPass && cpuPass;
}

} // namespace kovarin::bench
