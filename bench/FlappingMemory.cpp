// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/FlappingMemory.h"

#include "device/Protocol.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Emulator.h"
#include "tests/support/ProcStats.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kovarin::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::RssKiB;
using test::SampleProcess;
using test::TChild;
using test::TEmulator;
using test::TProcessSample;

constexpr double MaxGrowthMB = 1.0; // 10^6 bytes
// The window shows the readings at its first tick after the first complete refresh; from then on
// the program holds what it needs (about 1.8 MB more than before, whether the device stays or not).
constexpr std::chrono::seconds SettleTime{5};
constexpr std::chrono::seconds ReturnLimit{30}; // for one return and its reattach
constexpr std::chrono::seconds StartLimit{120}; // the first complete refresh within one stay
constexpr std::chrono::seconds StopLimit{10};

// How many of the emulator's returns the program has followed: returns (the log's "appear" lines)
// after which the program asked the device for something before the device went again. The
// program looks for the device every 2 s, so some short returns pass unseen.
int FollowedReturns(const fs::path& log) {
    std::ifstream in(log);
    double ms = 0;
    std::string what;
    int value = 0;
    int followed = 0;
    bool returned = false;
    while (in >> ms >> what >> value) {
        if (what == "appear") {
            returned = true;
        } else if (what == "rx" && returned) {
            ++followed;
            returned = false;
        }
    }
    return followed;
}

// Whether one of the device's stays heard the probe and the complete full refresh: the program
// took the device up, and its window shows the readings at its next tick.
bool FullRefreshHeard(const fs::path& log) {
    std::ifstream in(log);
    double ms = 0;
    std::string what;
    int value = 0;
    std::vector<int> stay;
    while (in >> ms >> what >> value) {
        if (what == "appear") {
            stay.clear();
        } else if (what == "rx") {
            stay.push_back(value);
            if (std::search(stay.begin(), stay.end(), FullRefreshRequests.begin(),
                            FullRefreshRequests.end()) != stay.end()) {
                return true;
            }
        }
    }
    return false;
}

std::string Settings(const std::string& port) {
    std::string text = "[Ports]\n";
    for (int n = 1; n <= 16; ++n) {
        text +=
            "COM" + std::to_string(n) + "=" + (n == 1 ? port : "/nonexistent/tty" + std::to_string(n)) + "\n";
    }
    return text + "[General]\nLoad hidden=0\n";
}

long Rss(TChild& program) {
    if (program.HasExited()) {
        throw std::runtime_error("the program ended by itself");
    }
    const std::optional<long> kib = RssKiB(program.Pid());
    if (!kib) {
        throw std::runtime_error("cannot read /proc of the program");
    }
    return *kib;
}

void WaitFor(TChild& program, const std::function<bool()>& condition, std::chrono::seconds limit,
             const char* what) {
    const auto end = Clock::now() + limit;
    while (!condition()) {
        if (program.HasExited() || Clock::now() > end) {
            throw std::runtime_error(what);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // a file to grow
    }
}

} // namespace

bool RunFlappingMemoryBench(const std::string& simProgram, const std::string& controllerProgram,
                            const fs::path& workDir, int returns) {
    const fs::path dir = workDir / "flapping-memory";
    fs::create_directories(dir);
    const fs::path log = dir / "sim.log";
    const std::string linkPath = (dir / "ttyFlapping").string();
    // Each stay lasts 2 s: long enough for the probe and the full refresh when the search finds the
    // device early in it, short enough for a hundred returns in a few minutes.
    TEmulator sim(dir,
                  {"--no-pacing", "--log", log.string(), "--link", linkPath, "--vanish-after", "2",
                   "--return-after", "0.3"},
                  "sim", simProgram);
    const fs::path installed = dir / "kovarin-controller";
    fs::copy_file(controllerProgram, installed, fs::copy_options::overwrite_existing);
    { std::ofstream(dir / "kovarin-controller.INI") << Settings(linkPath); }
    // No session bus: the program runs on its own and never meets one the user runs.
    TChild program({installed.string()}, dir / "program.out", dir / "program.err",
                   {"QT_QPA_PLATFORM=offscreen", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"});
    WaitFor(
        program, [&] { return FullRefreshHeard(log); }, StartLimit, "the program did not take the device up");
    std::this_thread::sleep_for(SettleTime);

    const int firstReturn = FollowedReturns(log);
    const long startKiB = Rss(program);
    const std::optional<TProcessSample> cpuFrom = SampleProcess(program.Pid());
    std::vector<std::pair<int, long>> marks;
    const auto started = Clock::now();
    for (int k = 1; k <= returns; ++k) {
        WaitFor(
            program, [&] { return FollowedReturns(log) >= firstReturn + k; }, ReturnLimit,
            "the program did not follow the device back");
        if (k % (returns >= 10 ? returns / 10 : 1) == 0 || k == returns) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the window's tick shows the return
            marks.emplace_back(k, Rss(program));
        }
    }
    const double minutes = std::chrono::duration<double>(Clock::now() - started).count() / 60;
    const long endKiB = marks.back().second;
    const std::optional<TProcessSample> cpuTo = SampleProcess(program.Pid());
    if (!cpuFrom || !cpuTo) {
        throw std::runtime_error("cannot read /proc of the program");
    }
    const double cpuShare = (cpuTo->cpuSeconds - cpuFrom->cpuSeconds) /
                            std::chrono::duration<double>(cpuTo->at - cpuFrom->at).count();
    if (program.Stop(StopLimit) != 0) {
        throw std::runtime_error("the program did not end in order on SIGTERM; see " + dir.string());
    }
    sim.Stop();

    const double growthMB = static_cast<double>(endKiB - startKiB) * 1024.0 / 1e6;
    const bool pass = growthMB <= MaxGrowthMB;
    std::printf("%-46s %9.1f MB %9.1f MB %7s   %-22s %s\n", "program RSS at start / after the returns",
                startKiB * 1024.0 / 1e6, endKiB * 1024.0 / 1e6, "", "", "");
    std::printf("%-46s %9.3f MB %9s    %7s   %-22s %s\n", "program RSS growth over the returns", growthMB, "",
                "", "<= 1 MB", pass ? "PASS" : "MISS");
    std::printf("%-46s %9.3f %%  %9s    %7s   %-22s %s\n", "program CPU share over the returns",
                cpuShare * 100, "", "", "(no target)", "");
    std::printf("\nthe real program (offscreen, no session bus) followed %d returns in %.1f min; VmRSS:\n",
                returns, minutes);
    std::printf("  at start %ld KiB\n", startKiB);
    for (const auto& [k, kib] : marks) {
        std::printf("  after %3d returns %ld KiB (%+ld KiB)\n", k, kib, kib - startKiB);
    }
    std::printf("(the window's tray icon, caption and greyed boxes follow every loss and return)\n");
    return pass;
}

} // namespace kovarin::bench
