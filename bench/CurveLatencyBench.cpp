// SPDX-License-Identifier: GPL-3.0-or-later
// kovarin-curve-bench: from a step of a host sensor's input file to the curve's power byte at the
// emulator. The controller runs in this process on the real serial link to kovarin-sim at 9600
// baud, with the host sensors read below a fake sysfs tree; the input file steps between 40 °C and
// 60 °C (powers 20 % and 60 %) 20 times, each step at a random moment of the reader's rhythm, and
// each step's time is taken until its power command stands in the emulator's byte log (looked at
// every 2 ms). Target: at most one evaluation plus one pass, 1.1 s.
// Then the idle cost, side by side in the same run: 30 s with all four channels Auto, then 30 s
// with the four in Curve mode on 8 host inputs each; the process's wake-ups (voluntary context
// switches of all its threads) and its share of a core, from /proc. Not a test: the machine's
// load shows in the numbers.

#include "core/Controller.h"
#include "device/SerialLink.h"
#include "tests/support/ServiceFakes.h"
#include "tests/support/CountingBeeper.h"
#include "tests/support/Emulator.h"
#include "tests/support/FakeSysfs.h"
#include "tests/support/ProcStats.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace kovarin::bench {
namespace {

namespace fs = std::filesystem;

constexpr int Steps = 20;
constexpr int GiveUpMs = 10'000;

std::size_t Find(const std::vector<int>& bytes, const std::vector<int>& part, std::size_t from) {
    if (from > bytes.size()) {
        return std::string::npos;
    }
    const auto found =
        std::search(bytes.begin() + static_cast<long>(from), bytes.end(), part.begin(), part.end());
    return found == bytes.end() ? std::string::npos : static_cast<std::size_t>(found - bytes.begin());
}

void RunEvents(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

std::string PortsSection(const std::string& port) {
    std::string text = "[Ports]\n";
    for (int n = 1; n <= 16; ++n) {
        text +=
            "COM" + std::to_string(n) + "=" + (n == 1 ? port : "/nonexistent/tty" + std::to_string(n)) + "\n";
    }
    return text;
}

constexpr int IdleSeconds = 30;

// The process's wake-ups and share of a core over IdleSeconds of its event loop.
test::TWakeups IdleWakeups(double& cpuShare) {
    const std::optional<test::TProcessSample> from = test::SampleProcess(getpid());
    RunEvents(IdleSeconds * 1000);
    const std::optional<test::TProcessSample> to = test::SampleProcess(getpid());
    const test::TWakeups wakeups = test::WakeupsBetween(*from, *to);
    // The scheduler's own count, to the nanosecond: /proc's clock ticks are too coarse here.
    double cpuMs = 0;
    for (const test::TTaskWakeups& task : wakeups.tasks) {
        cpuMs += task.cpuMs;
    }
    cpuShare = cpuMs / 1000 / wakeups.seconds;
    return wakeups;
}

void IdleCost(TController& controller, test::TFakeSysfs& sysfs) {
    // Eight inputs on a second chip, read by every curve (one read each per round).
    const fs::path chip = sysfs.Chip(1, "coretemp", "platform/coretemp.0");
    TSoftwareCurve curve;
    for (int n = 1; n <= 8; ++n) {
        sysfs.Input(chip, n, std::to_string(40000 + n * 1000), "Core " + std::to_string(n));
        curve.inputs.push_back("hwmon:coretemp/Core " + std::to_string(n));
    }
    curve.points = {{30, 20}, {80, 100}};
    for (int c = 0; c < ChannelCount; ++c) {
        controller.Curves().SetCurve(c, curve);
        controller.Control().SetMode(c, cmAuto);
    }
    RunEvents(3000); // the reader stops at the next beat
    double autoCpu = 0;
    const test::TWakeups allAuto = IdleWakeups(autoCpu);
    for (int c = 0; c < ChannelCount; ++c) {
        controller.Control().SetMode(c, cmCurve);
    }
    RunEvents(3000); // the reader starts at the next beat, the powers go out
    double curveCpu = 0;
    const test::TWakeups allCurve = IdleWakeups(curveCpu);
    std::printf("idle, %d s each: all Auto %.2f wake-ups/s, %.3f %% of a core; four Curve channels on 8 "
                "inputs %.2f wake-ups/s, %.3f %% of a core; above all-Auto: %.2f wake-ups/s, %.3f %% "
                "(targets 0.5 and 0.02 %%)\n",
                IdleSeconds, allAuto.PerSecond(), autoCpu * 100, allCurve.PerSecond(), curveCpu * 100,
                allCurve.PerSecond() - allAuto.PerSecond(), (curveCpu - autoCpu) * 100);
    for (const test::TTaskWakeups& task : allCurve.tasks) {
        std::printf("  curve phase, thread %-16s %.2f wake-ups/s\n", task.name.c_str(),
                    static_cast<double>(task.switches) / allCurve.seconds);
    }
}

int Run() {
    test::TTempDir dir("kovarin-curve-bench");
    test::TFakeSysfs sysfs(dir.Path("sys"));
    const fs::path chip = sysfs.Chip(0, "k10temp", "pci0000:00/0000:00:18.3");
    const fs::path input = chip / "temp1_input";
    sysfs.Input(chip, 1, "40000", "Tctl");
    test::TEmulator emulator(dir, {});
    std::ofstream(dir.Path("kovarin-controller.INI")) << PortsSection(emulator.Port())
                                                      << "[Channels]\nMode for channel 0=3\n"
                                                         "[Software curve 1]\nInput 1=hwmon:k10temp/Tctl\n"
                                                         "Point 1=40:20\nPoint 2=80:100\nHysteresis=0\n";
    TControllerOptions options;
    options.settingsPath = dir.Path("kovarin-controller.INI");
    TControllerParts parts;
    parts.port = std::make_unique<TSerialLink>();
    parts.clock = std::make_unique<TSteadyClock>();
    parts.beeper = std::make_unique<test::TCountingBeeper>();
    parts.messages = std::make_unique<test::TFakeMessageSink>();
    parts.curveSensors = HostCurveSensors(sysfs.Root());
    TController controller(std::move(options), std::move(parts));
    if (!controller.Start()) {
        std::fprintf(stderr, "the controller did not start\n");
        return 1;
    }

    // The first power, 20 % at 40 °C, after the start.
    std::size_t seen = 0;
    QElapsedTimer clock;
    clock.start();
    while ((seen = Find(emulator.Received(), {17, 20}, 0)) == std::string::npos) {
        if (clock.elapsed() > 30'000) {
            std::fprintf(stderr, "no curve power reached the emulator\n");
            return 1;
        }
        RunEvents(10);
    }
    seen += 2;

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> phase(0, 999);
    std::vector<double> latencies;
    for (int step = 0; step < Steps; ++step) {
        RunEvents(phase(random)); // a random moment of the reader's one-second rhythm
        const bool up = step % 2 == 0;
        std::ofstream(input, std::ios::trunc) << (up ? "60000\n" : "40000\n");
        QElapsedTimer since;
        since.start();
        const std::vector<int> wanted = {17, up ? 60 : 20};
        std::size_t at = std::string::npos;
        while ((at = Find(emulator.Received(), wanted, seen)) == std::string::npos) {
            if (since.elapsed() > GiveUpMs) {
                std::fprintf(stderr, "step %d: the power never reached the emulator\n", step + 1);
                return 1;
            }
            RunEvents(2);
        }
        latencies.push_back(static_cast<double>(since.nsecsElapsed()) / 1e6);
        seen = at + wanted.size();
    }
    IdleCost(controller, sysfs);
    controller.OnStopSignal();

    std::vector<double> sorted = latencies;
    std::sort(sorted.begin(), sorted.end());
    const double median = (sorted[Steps / 2 - 1] + sorted[Steps / 2]) / 2;
    std::printf("input file step -> power byte at the emulator, %d steps: median %.0f ms, max %.0f ms "
                "(target 1100 ms)\n",
                Steps, median, sorted.back());
    return sorted.back() <= 1100 ? 0 : 2;
}

} // namespace
} // namespace kovarin::bench

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return kovarin::bench::Run();
}
