// SPDX-License-Identifier: GPL-3.0-or-later
// kovarin-picker-bench: the software curve's input picker with a tree of 1000 host inputs, offscreen.
// The listing runs on the panel's own thread; what the user waits for on the user-interface thread
// is measured here: the panel's opening and the filling of its list once the listing arrives, one
// input ticked (every tick checks the whole working curve again), and the list painted at its top
// and scrolled to its end. Medians and the worst of many runs, on the wall clock and in this
// thread's processor time. Not a test: the machine's load shows in the numbers.
//
//   cmake --build build --target kovarin-picker-bench && taskset -c 5 ./build/bench/kovarin-picker-bench

#include "tests/support/FakeSysfs.h"
#include "tests/support/TempDir.h"
#include "ui/dialogs/CurveInputs.h"
#include "ui/dialogs/SoftwareCurvePanel.h"

#include <QApplication>
#include <QEventLoop>
#include <QListWidget>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace kovarin::bench {
namespace {

constexpr int InputCount = 1000;
constexpr int ListingRuns = 30;
constexpr int Runs = 200;
// One frame at 60 Hz: a tick or a repaint that takes longer stutters.
constexpr double FrameMs = 16.0;
// An opening may take a few frames before its list shows.
constexpr double FillTargetMs = 50.0;

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double WallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct TSamples {
    std::vector<double> wall;
    std::vector<double> cpu;
};

void Report(const char* what, TSamples samples, double target) {
    std::sort(samples.wall.begin(), samples.wall.end());
    std::sort(samples.cpu.begin(), samples.cpu.end());
    const double median = samples.wall[samples.wall.size() / 2];
    std::printf("%-46s median %7.2f ms (cpu %7.2f), worst %7.2f ms (cpu %7.2f); target %.0f ms: %s\n", what,
                median, samples.cpu[samples.cpu.size() / 2], samples.wall.back(), samples.cpu.back(), target,
                median <= target ? "met" : "MISSED");
}

TSamples Measure(int runs, const std::function<void()>& work) {
    work(); // warm
    TSamples samples;
    for (int i = 0; i < runs; ++i) {
        const double wall = WallMs();
        const double cpu = ThreadCpuMs();
        work();
        samples.cpu.push_back(ThreadCpuMs() - cpu);
        samples.wall.push_back(WallMs() - wall);
    }
    return samples;
}

int Run() {
    test::TTempDir dir("kovarin-picker-bench");
    test::TFakeSysfs tree(dir.Dir());
    test::BuildLargeTree(tree, 100, InputCount / 100);
    const TCurveInputLister hosts = HostInputLister(dir.Dir());

    // The listing thread's part, for the record: the same files as --list-sensors reads.
    double listedAtWall = 0;
    double listingThreadMs = 0;
    TSoftwareCurvePanel panel(
        [&] {
            const double start = WallMs();
            std::vector<TCurveInputChoice> listed = hosts();
            listingThreadMs = WallMs() - start;
            listedAtWall = WallMs();
            return listed;
        },
        nullptr);
    panel.resize(480, 640);
    panel.show();
    QCoreApplication::processEvents();
    auto* list = panel.findChild<QListWidget*>("SoftwareCurveInputs");

    TSoftwareCurve curve;
    curve.inputs = {"probe:1", "hwmon:chip50/input5"};
    curve.points = {{30, 20}, {70, 100}};
    std::vector<TCurveInputChoice> probes;
    for (int probe = 1; probe <= 8; ++probe) {
        probes.push_back({ProbeInputId(probe), "Kovarin", "Sensor", 30.0, ""});
    }

    // Opening on this thread, then filling the list once the listing arrives: this thread's
    // processor time from the opening to the list, and the wall time from the listing's end.
    TSamples fill;
    TSamples listingThread;
    for (int run = 0; run < ListingRuns; ++run) {
        QEventLoop loop;
        const auto connection =
            QObject::connect(&panel, &TSoftwareCurvePanel::inputsListed, &loop, &QEventLoop::quit);
        const double cpu = ThreadCpuMs();
        panel.Open(curve, probes, {});
        loop.exec();
        QObject::disconnect(connection);
        fill.cpu.push_back(ThreadCpuMs() - cpu);
        fill.wall.push_back(WallMs() - listedAtWall);
        listingThread.wall.push_back(listingThreadMs);
        listingThread.cpu.push_back(0);
    }
    if (list->count() != InputCount + 8) {
        std::fprintf(stderr, "kovarin-picker-bench: the list holds %d inputs, not %d\n", list->count(),
                     InputCount + 8);
        return 1;
    }
    std::printf("kovarin-picker-bench: %d host inputs and 8 probes\n", InputCount);
    std::printf("%-46s median %7.2f ms (on the panel's thread)\n", "listing the tree", [&] {
        std::sort(listingThread.wall.begin(), listingThread.wall.end());
        return listingThread.wall[listingThread.wall.size() / 2];
    }());
    Report("opening, and filling the list (UI thread)", fill, FillTargetMs);

    int row = InputCount / 2;
    Report("ticking an input (checks the curve again)",
           Measure(Runs,
                   [&] {
                       QListWidgetItem* item = list->item(row++ % list->count());
                       item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
                   }),
           FrameMs);
    list->verticalScrollBar()->setValue(0);
    Report("painting the list at its top", Measure(Runs, [&] { list->repaint(); }), FrameMs);
    Report("scrolled to the end and painted",
           Measure(Runs,
                   [&] {
                       QScrollBar& bar = *list->verticalScrollBar();
                       bar.setValue(bar.value() == bar.maximum() ? 0 : bar.maximum());
                       list->repaint();
                   }),
           FrameMs);
    return 0;
}

} // namespace
} // namespace kovarin::bench

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    return kovarin::bench::Run();
}
