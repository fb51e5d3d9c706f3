// SPDX-License-Identifier: GPL-3.0-or-later
// kovarin-sensors-bench: what the software curves cost on the host-sensor side, on fake sysfs trees
// in a temporary folder (tmpfs-like files; a real NVMe read costs what the drive takes to answer):
//   - one evaluation of a curve with 8 host inputs: each input read once at its file, then the
//     curve's arithmetic (target 100 µs);
//   - listing a tree of 1000 inputs as --list-sensors --json does: the scan, one read each and the
//     JSON (target 100 ms).
// Each figure is the median and the worst of many runs, on the wall clock and in the thread's own
// processor time. Not a test: the machine's load shows in the numbers.

#include "device/SoftwareCurve.h"
#include "hostsensors/SensorInputs.h"
#include "remote/SensorList.h"
#include "tests/support/FakeSysfs.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace kovarin::bench {
namespace {

struct TTiming {
    double wallMedian;
    double wallWorst;
    double cpuMedian;
    double cpuWorst;
};

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs `work` `runs` times and returns its times in seconds.
TTiming Measure(int runs, const std::function<void()>& work) {
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int i = 0; i < runs; ++i) {
        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuSeconds();
        work();
        cpu.push_back(ThreadCpuSeconds() - cpuStart);
        wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count());
    }
    return {Median(wall), *std::max_element(wall.begin(), wall.end()), Median(cpu),
            *std::max_element(cpu.begin(), cpu.end())};
}

void Report(const char* what, const TTiming& timing, double scale, const char* unit, double target) {
    std::printf("%-44s median %8.1f %s (cpu %8.1f), worst %8.1f %s (cpu %8.1f); target %.0f %s: %s\n", what,
                timing.wallMedian * scale, unit, timing.cpuMedian * scale, timing.wallWorst * scale, unit,
                timing.cpuWorst * scale, target, unit,
                timing.wallMedian * scale <= target ? "met" : "MISSED");
}

int Run() {
    test::TTempDir standardDir("kovarin-sensors-bench");
    test::TFakeSysfs standard(standardDir.Dir());
    test::BuildStandardTree(standard);
    const THostSensorTree tree(standardDir.Dir());

    TSoftwareCurve curve;
    curve.inputs = {"hwmon:k10temp/Tctl",    "hwmon:k10temp/Tccd1",   "hwmon:coretemp/Package id 0",
                    "hwmon:coretemp/Core 0", "hwmon:coretemp/Core 1", "hwmon:amdgpu/edge",
                    "hwmon:amdgpu/junction", "hwmon:nvme/Sensor 1"};
    curve.points = {{30, 20}, {50, 40}, {70, 100}};
    TSensorInputs inputs(tree);
    inputs.Watch(curve.inputs, std::chrono::steady_clock::now());
    TCurveChannel channel(1, curve);
    std::vector<TSensorReading> readings(curve.inputs.size());
    const TTiming evaluation = Measure(5000, [&] {
        const std::vector<TInputReading> round = inputs.ReadAll(std::chrono::steady_clock::now());
        for (std::size_t i = 0; i < round.size(); ++i) {
            readings[i] = round[i].reading;
        }
        channel.Evaluate(readings, true);
    });
    if (std::count_if(readings.begin(), readings.end(), [](const TSensorReading& r) { return r.Valid(); }) !=
        8) {
        std::fprintf(stderr, "kovarin-sensors-bench: not every input of the evaluation was read\n");
        return 1;
    }
    Report("one evaluation, 8 inputs", evaluation, 1e6, "µs", 100);

    test::TTempDir largeDir("kovarin-sensors-bench");
    test::TFakeSysfs large(largeDir.Dir());
    test::BuildLargeTree(large, 100, 10);
    const THostSensorTree largeTree(largeDir.Dir());
    std::size_t listed = 0;
    const TTiming listing = Measure(50, [&] {
        const std::vector<TListedSensor> sensors = ListHostSensors(largeTree);
        listed = sensors.size();
        const QByteArray json = SensorJson(sensors);
        if (json.isEmpty()) {
            listed = 0;
        }
    });
    if (listed != 1000) {
        std::fprintf(stderr, "kovarin-sensors-bench: listed %zu inputs, not 1000\n", listed);
        return 1;
    }
    Report("listing 1000 inputs as JSON", listing, 1e3, "ms", 100);
    return 0;
}

} // namespace
} // namespace kovarin::bench

int main() {
    return kovarin::bench::Run();
}
