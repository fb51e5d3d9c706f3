// SPDX-License-Identifier: GPL-3.0-or-later
// kovarin-bench: runs the real worker against the emulator at 9600 baud and compares its timing
// with the ideal figures. Not a test: the machine's load shows in the numbers.

#include "bench/FlappingMemory.h"
#include "bench/LinkBench.h"
#include "bench/PassTimeline.h"
#include "bench/ProfileBench.h"

#include "device/CommandQueue.h"
#include "device/DeviceState.h"
#include "device/Protocol.h"
#include "device/SerialLink.h"
#include "device/Worker.h"
#include "tests/support/CountingBeeper.h"
#include "tests/support/Emulator.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <numeric>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kovarin::bench {
namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

constexpr int RefreshRequests = static_cast<int>(FullRefreshRequests.size());
constexpr double ByteMs = 10.0 / 9.6; // start bit, 8 data bits, stop bit at 9600 baud
constexpr double PassPauseMs = 20.0;
constexpr double IdealRefreshMs = RefreshRequests * (11 * ByteMs + PassPauseMs);
constexpr std::size_t IdlePasses = 1000;
constexpr int TickingChannel = 3; // channel 4; the power samples go to channel 1
constexpr int LatencySamples = 40;
constexpr std::chrono::seconds PhaseLimit{120};

// Raised on the worker thread: notes the moment and wakes the main thread, without waiting.
class TRefreshSignal {
public:
    void Raise() {
        {
            std::scoped_lock guard(lock);
            if (!completedAt) {
                completedAt = Clock::now();
            }
        }
        changed.notify_all();
    }
    std::optional<Clock::time_point> Wait(std::chrono::seconds limit) {
        std::unique_lock guard(lock);
        changed.wait_for(guard, limit, [&] { return completedAt.has_value(); });
        return completedAt;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    std::optional<Clock::time_point> completedAt;
};

// Everything observed in one run.
struct TObservations {
    Clock::time_point workerStarted;
    Clock::time_point refreshCompleted;
    std::vector<TPassRecord> passes;
    std::vector<Clock::time_point> enqueued; // power command enqueue times, in order
    std::vector<double> simRxMs;             // emulator time of every byte it received, in order
    std::vector<int> simRxBytes;
    int beeps = 0;
};

double Ms(Clock::time_point from, Clock::time_point to) {
    return Millis(to - from).count();
}

// Nearest-rank percentile of unsorted values.
double Percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

double Mean(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

void ReadSimLog(const std::filesystem::path& path, TObservations& seen) {
    std::ifstream log(path);
    double ms = 0;
    std::string direction;
    int byte = 0;
    while (log >> ms >> direction >> byte) {
        if (direction == "rx") {
            seen.simRxMs.push_back(ms);
            seen.simRxBytes.push_back(byte);
        }
    }
}

void WaitOrThrow(bool reached, const char* what) {
    if (!reached) {
        throw std::runtime_error(std::string("gave up waiting for ") + what);
    }
}

// Power commands for channel 1, enqueued at random moments of the 20 ms pass rhythm.
void SendPowerSamples(TCommandQueue& queue, TPassTimeline& timeline, TObservations& seen) {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> spacingMs(25, 65);
    for (int sample = 1; sample <= LatencySamples; ++sample) {
        std::this_thread::sleep_for(std::chrono::milliseconds(spacingMs(random))); // spacing only
        seen.enqueued.push_back(Clock::now());
        queue.Enqueue(PowerCommand(1), 0);
        WaitOrThrow(timeline.WaitFor(
                        [sample](const auto& records, std::size_t) {
                            return std::count_if(records.begin(), records.end(), [](const auto& r) {
                                       return r.command == PowerCommand(1);
                                   }) >= sample;
                        },
                        PhaseLimit),
                    "a power command to go out");
    }
}

TObservations Run(const std::string& simProgram, const std::filesystem::path& logPath) {
    test::TEmulator sim(logPath.parent_path(), {"--log", logPath.string()}, "sim", simProgram);
    TSerialLink link;
    if (link.Open(sim.TerminalPath()) != TOpenResult::Opened) {
        throw std::runtime_error("cannot open " + sim.TerminalPath());
    }
    TDeviceState state;
    TCommandQueue queue;
    test::TCountingBeeper beeper;
    TRefreshSignal refreshed;
    TPassTimeline timeline(8192);
    TObservations seen;
    {
        TSteadyClock clock;
        TRead worker(state, queue, link, beeper, clock, [&refreshed] { refreshed.Raise(); });
        worker.SetPassObserver(&timeline);
        seen.workerStarted = Clock::now();
        worker.Start();
        const auto completed = refreshed.Wait(PhaseLimit);
        WaitOrThrow(completed.has_value(), "the first full refresh");
        seen.refreshCompleted = *completed;
        // With every channel Auto the worker would sleep through its idle passes. A channel in
        // Effect mode makes it tick every pass; effect kind 5 ticks without sending anything.
        {
            TDeviceState::TLocked model(state);
            model->channels[TickingChannel].mode = cmEffect;
            model->channels[TickingChannel].effectKind = 5;
        }
        queue.WakeWorker();
        WaitOrThrow(
            timeline.WaitFor([](const auto&, std::size_t idle) { return idle > IdlePasses; }, PhaseLimit),
            "the idle passes");
        SendPowerSamples(queue, timeline, seen);
        worker.Terminate();
        worker.Join();
    }
    link.RestoreAndClose();
    sim.Stop();
    seen.passes = timeline.Records();
    seen.beeps = beeper.Count();
    ReadSimLog(logPath, seen);
    return seen;
}

struct TIdlePasses {
    std::vector<double> lengths;  // from the end of the pass before to the end of the idle pass
    std::vector<double> wakeLate; // how long after its due time the pause actually ended
};

// The first idle passes after the refresh that ran one by one (for the Effect channel). A length
// runs from the end of the pass before to the end of the idle pass, so that everything the loop does
// between pauses is counted.
TIdlePasses FirstIdlePasses(const TObservations& seen) {
    TIdlePasses idle;
    const auto& p = seen.passes;
    for (std::size_t i = 1; i < p.size() && idle.lengths.size() < IdlePasses; ++i) {
        if (!p[i].refreshPending && !p[i - 1].refreshPending && p[i].command == -1 && !p[i].slept &&
            !p[i - 1].slept) {
            idle.lengths.push_back(Ms(p[i - 1].ended, p[i].ended));
            idle.wakeLate.push_back(Ms(p[i].pauseDue, p[i].ended));
        }
    }
    return idle;
}

// The emulator logs milliseconds since its own start. Its clock is matched to ours through the
// refresh requests: each went out right after its pass began, and the smallest difference is the
// offset with the least delivery delay in it.
std::optional<double> SimClockOffset(const TObservations& seen) {
    if (seen.simRxMs.size() < static_cast<std::size_t>(RefreshRequests) ||
        seen.passes.size() < static_cast<std::size_t>(RefreshRequests)) {
        return std::nullopt;
    }
    double offset = 1e300;
    for (int i = 0; i < RefreshRequests; ++i) {
        offset = std::min(offset, seen.simRxMs[i] - Ms(seen.workerStarted, seen.passes[i].started));
    }
    return offset;
}

struct TLatency {
    std::vector<double> ms;        // Enqueue to the first byte at the emulator
    std::vector<double> onePass;   // the pass under way at the Enqueue, plus the byte's line time
    int sentInTheNextPass = 0;     // went out in the first pass that began after the Enqueue
    int enqueuedDuringRequest = 0; // the pass under way at the Enqueue was sending a request
};

// The pass that began last before `when`, or nullptr.
const TPassRecord* PassUnderWay(const std::vector<TPassRecord>& passes, Clock::time_point when) {
    const TPassRecord* found = nullptr;
    for (const TPassRecord& pass : passes) {
        if (pass.started <= when) {
            found = &pass;
        }
    }
    return found;
}

TLatency PowerCommandLatency(const TObservations& seen, double simOffset) {
    TLatency result;
    std::vector<double> arrivals;
    for (std::size_t i = 0; i < seen.simRxBytes.size(); ++i) {
        if (seen.simRxBytes[i] == PowerCommand(1)) {
            arrivals.push_back(seen.simRxMs[i] - simOffset);
        }
    }
    std::vector<const TPassRecord*> powerPasses;
    for (const TPassRecord& pass : seen.passes) {
        if (pass.command == PowerCommand(1)) {
            powerPasses.push_back(&pass);
        }
    }
    const std::size_t samples = std::min({seen.enqueued.size(), arrivals.size(), powerPasses.size()});
    for (std::size_t j = 0; j < samples; ++j) {
        result.ms.push_back(arrivals[j] - Ms(seen.workerStarted, seen.enqueued[j]));
        const TPassRecord* underWay = PassUnderWay(seen.passes, seen.enqueued[j]);
        result.onePass.push_back(underWay != nullptr ? Ms(underWay->started, underWay->ended) + ByteMs : 0);
        if (underWay != nullptr && powerPasses[j]->number <= underWay->number + 1) {
            ++result.sentInTheNextPass;
        }
        if (underWay != nullptr && underWay->command != -1) {
            ++result.enqueuedDuringRequest;
        }
    }
    return result;
}

bool PrintFigure(const char* name, double measured, double ideal, const char* target, bool pass) {
    std::printf("%-46s %9.2f ms %9.2f ms %7.3f   %-22s %s\n", name, measured, ideal, measured / ideal, target,
                pass ? "PASS" : "MISS");
    return pass;
}

bool Report(const TObservations& seen) {
    const double refreshMs = Ms(seen.workerStarted, seen.refreshCompleted);
    const TIdlePasses idle = FirstIdlePasses(seen);
    const std::optional<double> offset = SimClockOffset(seen);
    if (idle.lengths.size() < IdlePasses || !offset) {
        std::printf("not enough observations: %zu idle passes, %zu bytes at the emulator\n",
                    idle.lengths.size(), seen.simRxMs.size());
        return false;
    }
    const TLatency latency = PowerCommandLatency(seen, *offset);
    if (latency.ms.empty()) {
        std::printf("no power command reached the emulator\n");
        return false;
    }
    const double meanIdle = Mean(idle.lengths);
    const double p99Idle = Percentile(idle.lengths, 0.99);
    // The sample that came closest to (or went past) one pass.
    std::size_t worst = 0;
    for (std::size_t j = 1; j < latency.ms.size(); ++j) {
        if (latency.ms[j] / latency.onePass[j] > latency.ms[worst] / latency.onePass[worst]) {
            worst = j;
        }
    }
    const bool everyNextPass = latency.sentInTheNextPass == static_cast<int>(latency.ms.size());

    std::printf("%-46s %12s %12s %7s   %-22s %s\n", "figure", "measured", "ideal", "ratio", "target",
                "result");
    bool all = true;
    all &= PrintFigure("worker start to OnRefreshComplete", refreshMs, IdealRefreshMs, "<= 1.05 x ideal",
                       refreshMs <= 1.05 * IdealRefreshMs);
    all &= PrintFigure("mean pass length, 1000 idle ticking passes", meanIdle, PassPauseMs, "<= 1.02 x 20 ms",
                       meanIdle <= 1.02 * PassPauseMs);
    all &= PrintFigure("99th-percentile pass length, same passes", p99Idle, PassPauseMs, "<= 22 ms",
                       p99Idle <= 22.0);
    all &= PrintFigure("Enqueue to first byte at emulator (worst)", latency.ms[worst], latency.onePass[worst],
                       "<= one pass", latency.ms[worst] <= latency.onePass[worst] && everyNextPass);

    std::printf("\nideal refresh: 19 x (11 bytes x %.3f ms + 20 ms); ideal pass: the 20 ms pause;\n"
                "ideal latency: the pass under way at the Enqueue plus the byte's line time\n\n",
                ByteMs);
    std::printf("idle passes: min %.3f ms, max %.3f ms\n",
                *std::min_element(idle.lengths.begin(), idle.lengths.end()),
                *std::max_element(idle.lengths.begin(), idle.lengths.end()));
    std::printf("pause wake-ups after their due time: mean %.3f ms, 99th percentile %.3f ms, max %.3f ms\n",
                Mean(idle.wakeLate), Percentile(idle.wakeLate, 0.99),
                *std::max_element(idle.wakeLate.begin(), idle.wakeLate.end()));
    std::printf("power commands: %zu samples, mean %.2f ms, max %.2f ms, sent in the next pass %d/%zu, "
                "%d enqueued while a request pass was under way\n",
                latency.ms.size(), Mean(latency.ms), *std::max_element(latency.ms.begin(), latency.ms.end()),
                latency.sentInTheNextPass, latency.ms.size(), latency.enqueuedDuringRequest);
    std::printf("beeps (answers without a decoder): %d\n", seen.beeps);
    return all;
}

} // namespace
} // namespace kovarin::bench

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::string simProgram = kovarin::test::BuiltEmulatorPath();
    std::string only;
    int returns = 100;
#ifdef KOVARIN_CONTROLLER_PATH
    std::string controllerProgram = KOVARIN_CONTROLLER_PATH;
#endif
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--sim" && i + 1 < argc) {
            simProgram = argv[++i];
        } else if (arg == "--only" && i + 1 < argc) {
            only = argv[++i];
#ifdef KOVARIN_CONTROLLER_PATH
        } else if (arg == "--program" && i + 1 < argc) {
            controllerProgram = argv[++i];
#endif
        } else if (arg == "--returns" && i + 1 < argc) {
            returns = std::atoi(argv[++i]);
            only = returns >= 1 && returns <= 10000 ? only : "?";
        } else {
            only = "?";
        }
    }
    if (only != "" && only != "timing" && only != "reattach" && only != "flapping" && only != "profile") {
        std::cerr
            << "Usage: kovarin-bench [--sim PATH-TO-kovarin-sim] [--only timing|reattach|flapping|profile]\n"
               "                     [--returns N] [--program PATH-TO-kovarin-controller]\n"
               "--returns: the device's returns that the flapping part follows with the real\n"
               "program's memory (default 100).\n";
        return 2;
    }
    std::optional<kovarin::test::TTempDir> work;
    try {
        work.emplace("kovarin-bench");
    } catch (const std::exception& error) {
        std::cerr << "kovarin-bench: " << error.what() << "\n";
        return 2;
    }
    const fs::path workDir = work->Dir();
    int status = 2;
    try {
        std::printf("kovarin-bench: worker with default timing against %s at 9600 baud\n\n",
                    simProgram.c_str());
        bool all = true;
        if (only.empty() || only == "timing") {
            const auto seen = kovarin::bench::Run(simProgram, workDir / "sim.log");
            all &= kovarin::bench::Report(seen);
        }
        if (only.empty() || only == "reattach") {
            std::printf("\n");
            all &= kovarin::bench::RunReattachBench(simProgram, workDir);
        }
        if (only.empty() || only == "flapping") {
            std::printf("\n");
            all &= kovarin::bench::RunFlappingBench(simProgram, workDir);
#ifdef KOVARIN_CONTROLLER_PATH
            std::printf("\n");
            all &= kovarin::bench::RunFlappingMemoryBench(simProgram, controllerProgram, workDir, returns);
#endif
        }
        if (only.empty() || only == "profile") {
            std::printf("\n");
            all &= kovarin::bench::RunProfileBench(simProgram, workDir);
        }
        status = all ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "kovarin-bench: " << error.what() << "\n";
    }
    return status;
}
