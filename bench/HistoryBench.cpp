// SPDX-License-Identifier: GPL-3.0-or-later
// kovarin-history-bench: what the history costs. Fills the ring with a day of the emulator's
// readings through the same path the program records by, then measures the plot for the 24-hour
// range at 1000 × 400 pixels and the memory before and after. Each measured picture follows one more
// second of readings, as the open window does once a second, so that nothing kept from the last
// picture is cheaper than it would be in use. Not a test: the machine's load shows in the numbers.

#include "bench/EmulatorDay.h"

#include "history/Envelope.h"
#include "history/History.h"
#include "history/HistoryPlot.h"
#include "history/HistoryWindow.h"
#include "services/DesktopServices.h"
#include "tests/support/ProcStats.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace kovarin::bench {
namespace {

constexpr int Runs = 300;
constexpr double BudgetMs = 2.0;
constexpr int64_t Day = 86'400'000;
constexpr int64_t DaySeconds = 86'400;
constexpr int64_t LaterSeconds = 1000; // readings after the day, taken in turn, one per measured picture

// Resident memory of this process in KiB, from /proc.
long RssKiB() {
    return test::RssKiB(::getpid()).value_or(-1);
}

// Each figure is measured twice: on the wall clock, which shows what the user waits but also the
// time this process lost to others on a busy machine, and in the thread's own processor time,
// which is what the work costs. The budget is checked against the median processor time.
struct TTiming {
    double wallMedianMs;
    double wallP95Ms;
    double cpuMedianMs;
    double cpuP95Ms;
};

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Times `work` Runs times, each after an untimed `prepare`.
TTiming Measure(const std::function<void()>& prepare, const std::function<void()>& work) {
    prepare();
    work(); // warm
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int i = 0; i < Runs; ++i) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuMs();
        work();
        cpu.push_back(ThreadCpuMs() - cpuStart);
        wall.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    const std::size_t p95 = wall.size() * 95 / 100;
    return {wall[wall.size() / 2], wall[p95], cpu[cpu.size() / 2], cpu[p95]};
}

void Print(const char* what, const TTiming& t, bool budgeted) {
    std::printf("  %-52s cpu %6.3f ms (p95 %6.3f)   wall %6.3f ms (p95 %6.3f)%s\n", what, t.cpuMedianMs,
                t.cpuP95Ms, t.wallMedianMs, t.wallP95Ms,
                budgeted ? (t.cpuMedianMs <= BudgetMs ? "   budget 2 ms: met" : "   budget 2 ms: MISSED")
                         : "");
}

int Run() {
    const long startRss = RssKiB();
    TDeviceState state;
    TMessageBoxSink messages;
    auto ownedClock = std::make_unique<TDayClock>();
    TDayClock& clock = *ownedClock;
    clock.wall = QDateTime::currentMSecsSinceEpoch() - Day;
    THistory history(state, messages, nullptr, std::move(ownedClock));
    const long idleRss = RssKiB();

    TEmulatorDay day;
    day.startWallMs = clock.wall;
    day.seconds = DaySeconds + LaterSeconds;
    std::vector<std::pair<bool, THistoryReadings>> later;
    later.reserve(LaterSeconds);
    QElapsedTimer fillTime;
    fillTime.start();
    day.Run([&](int64_t second, bool lost, const THistoryReadings& readings) {
        if (second < DaySeconds) {
            RecordSecond(lost, readings, state, clock, history);
        } else {
            later.emplace_back(lost, readings);
        }
    });
    const double fillMs = static_cast<double>(fillTime.nsecsElapsed()) / 1e6;
    std::size_t laterTaken = 0;
    const auto nextSecond = [&] {
        const auto& [lost, readings] = later[laterTaken++ % later.size()];
        RecordSecond(lost, readings, state, clock, history);
    };
    const long fullRss = RssKiB();
    const THistoryRing& ring = history.Ring();

    std::printf("kovarin-history-bench: %zu samples of %d values in the ring (%zu bytes)\n\n", ring.Size(),
                HistorySeriesCount, ring.MemoryBytes());
    std::printf("Recording: %.1f ms for the whole day, %.3f us a sample (window closed)\n\n", fillMs,
                fillMs * 1000 / static_cast<double>(ring.Size()));

    const QSize size(1000, 400);
    std::array<bool, HistorySeriesCount> shown{};
    shown.fill(true);
    std::printf(
        "24-hour range at 1000 x 400 pixels, all 12 lines shown; medians of %d runs, one second apart:\n",
        Runs);
    for (const qreal ratio : {1.0, 2.0}) {
        THistoryEnvelope envelope;
        THistoryPlotRenderer renderer; // kept from one second to the next, as the widget does
        const int columns = THistoryPlotLayout::Columns(size, ratio);
        std::printf(" device pixel ratio %.0f (%d columns, %.0f samples a column)\n", ratio, columns,
                    86'400.0 / columns);
        const auto buildEnvelope = [&] {
            const int64_t to = clock.monotonic + 1;
            BuildEnvelope(ring, to - Day, to, columns, envelope);
        };
        const auto scene = [&]() -> THistoryScene {
            return {size, ratio, &envelope, shown, {clock.monotonic, clock.wall}};
        };
        const TTiming build = Measure(nextSecond, buildEnvelope);
        Print("envelope of the day (each second while open)", build, false);
        const TTiming render = Measure(
            [&] {
                nextSecond();
                buildEnvelope();
            },
            [&] { renderer.Render(scene()); });
        Print("painting the plots from the envelope", render, true);
        const TTiming both = Measure(nextSecond, [&] {
            buildEnvelope();
            renderer.Render(scene());
        });
        Print("envelope and painting together", both, true);
        const TTiming first = Measure(nextSecond, [&] {
            THistoryPlotRenderer fresh;
            buildEnvelope();
            fresh.Render(scene());
        });
        Print("the same with nothing kept (opening, a resize)", first, true);
    }

    // The widget on its own: paintEvent only puts the prepared picture on the screen.
    THistoryPlot plot(ring, clock);
    plot.resize(size);
    plot.SetSpan(Day);
    plot.show();
    QCoreApplication::processEvents();
    const TTiming repaint = Measure([] {}, [&] { plot.repaint(); });
    Print("widget paintEvent (the picture onto the screen)", repaint, true);
    const TTiming refresh = Measure(nextSecond, [&] { plot.Refresh(); });
    Print("widget Refresh (envelope and picture, each second)", refresh, true);

    history.Open();
    history.Window()->resize(1200, 560);
    QCoreApplication::processEvents();
    const long openRss = RssKiB();

    std::printf("\nResident memory (VmRSS):\n");
    std::printf("  at start, before the history:       %7ld KiB\n", startRss);
    std::printf("  idle: history made, ring empty:     %7ld KiB\n", idleRss);
    std::printf("  ring full (24 h of samples):        %7ld KiB   (+%ld KiB; the ring holds %zu KiB)\n",
                fullRss, fullRss - idleRss, ring.MemoryBytes() / 1024);
    std::printf("  and the History window open:        %7ld KiB   (+%ld KiB)\n", openRss, openRss - fullRss);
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
