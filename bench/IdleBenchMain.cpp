// SPDX-License-Identifier: GPL-3.0-or-later
// kovarin-idle-bench: how quiet the program is while nothing happens. It runs the real
// kovarin-controller offscreen against the emulator at 9600 baud under a private session bus and
// reads from /proc how often the whole process wakes up, how much CPU it uses and its peak
// memory; the emulator's byte log gives the rhythm of the periodic refresh. The real worker, run
// in this process against another emulator, gives the delay of a power command. Each figure is
// printed beside its ideal and its target. The idle run is repeated with the metrics file, side by
// side, and one write of that file is timed in this process. Not a test: the machine's load shows
// in the numbers.

#include "bench/BusTraffic.h"
#include "bench/PassTimeline.h"
#include "bench/PrivateBus.h"

#include "device/Clock.h"
#include "device/CommandQueue.h"
#include "device/DeviceState.h"
#include "device/Protocol.h"
#include "device/SerialLink.h"
#include "device/Worker.h"
#include "remote/BusNames.h"
#include "remote/MetricsFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/CountingBeeper.h"
#include "tests/support/Emulator.h"
#include "tests/support/ProcStats.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <ctime>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace kovarin::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;
using test::PeakRssKiB;
using test::SampleProcess;
using test::TChild;
using test::TEmulator;
using test::TProcessSample;
using test::TTaskWakeups;
using test::TWakeups;
using test::WakeupsBetween;

// ---- The ideal figures ---------------------------------------------------------------------------

constexpr double ByteMs = 10.0 / 9.6; // start bit, 8 data bits, stop bit at 9600 baud
constexpr double PassPauseMs = 20.0;
// A request pass: the request byte, the 10-byte answer, then the pause.
constexpr double RequestPassMs = (1 + BlockSize) * ByteMs + PassPauseMs;
// A periodic group is queued every 101 passes; three of them carry its requests, and a fourth the
// fans' speeds while any fan is monitored.
constexpr int PassesPerGroup = 101;
constexpr int GroupRequests = static_cast<int>(PeriodicRefreshRequests.size());
constexpr int GroupRequestsWithFans = GroupRequests + 1;
constexpr double IdealGroupGapMsOf(int requests) {
    return requests * RequestPassMs + (PassesPerGroup - requests) * PassPauseMs;
}
constexpr double IdealGroupGapMs = IdealGroupGapMsOf(GroupRequests);
constexpr double IdealGroupGapSeconds = IdealGroupGapMs / 1000.0;
// The physical minimum at idle: the window's one-second timer, and one wake-up for each request
// of the periodic refresh.
constexpr double IdealIdleWakeupsOf(int requests) {
    return 1.0 + requests / (IdealGroupGapMsOf(requests) / 1000.0);
}
constexpr double IdealIdleWakeups = IdealIdleWakeupsOf(GroupRequests);
// With an effect running every pass ticks, and each request pass also waits for its answer.
constexpr double IdealEffectWakeups = 1.0 + (PassesPerGroup + GroupRequests) / IdealGroupGapSeconds;

constexpr double MaxIdleWakeups = 5.0;
constexpr double MaxFanWakeups = 4.0; // all Auto, every fan's speed monitored
constexpr double MaxEffectWakeups = 60.0;
constexpr double MaxIdleCpuPercent = 0.1;
constexpr double MaxPeakRssMB = 32.0; // 10^6 bytes
// What writing the metrics file once a second may add to the idle program.
constexpr double MaxMetricsWakeups = 0.2;
constexpr double MaxMetricsCpuPercent = 0.01;
constexpr int MetricsWritesMeasured = 2000;

constexpr std::chrono::seconds StartLimit{60};
constexpr std::chrono::seconds SettleTime{3}; // after the full refresh: the window shows at the first tick
constexpr std::chrono::seconds StopLimit{10};

struct TOptions {
    int seconds = 60;
    std::string simProgram = kovarin::test::BuiltEmulatorPath();
    std::string controllerProgram = KOVARIN_CONTROLLER_PATH;
};

// ---- The emulator's byte log ----------------------------------------------------------------------

struct TWireByte {
    double ms = 0; // emulator time
    int value = 0;
};

// The bytes the emulator received, in order.
std::vector<TWireByte> ReceivedBytes(const fs::path& log) {
    std::ifstream in(log);
    std::vector<TWireByte> bytes;
    double ms = 0;
    std::string direction;
    int value = 0;
    while (in >> ms >> direction >> value) {
        if (direction == "rx") {
            bytes.push_back({ms, value});
        }
    }
    return bytes;
}

// The index just past the first complete full refresh, its 19 requests back to back.
std::optional<std::size_t> FullRefreshEnd(const std::vector<TWireByte>& rx) {
    const auto matches = [](const TWireByte& byte, int request) { return byte.value == request; };
    const auto found =
        std::search(rx.begin(), rx.end(), FullRefreshRequests.begin(), FullRefreshRequests.end(), matches);
    if (found == rx.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - rx.begin()) + FullRefreshRequests.size();
}

// When each periodic group (49, 57, 60; power commands may come in between) reached the device,
// counted from `from`.
std::vector<double> GroupStarts(const std::vector<TWireByte>& rx, std::size_t from) {
    std::vector<double> starts;
    std::size_t expected = 0;
    double start = 0;
    for (std::size_t i = from; i < rx.size(); ++i) {
        if (rx[i].value == PeriodicRefreshRequests[0]) {
            expected = 1;
            start = rx[i].ms;
        } else if (expected > 0 && rx[i].value == PeriodicRefreshRequests[expected]) {
            if (++expected == PeriodicRefreshRequests.size()) {
                starts.push_back(start);
                expected = 0;
            }
        }
    }
    return starts;
}

std::vector<double> Gaps(const std::vector<double>& starts) {
    std::vector<double> gaps;
    for (std::size_t i = 1; i < starts.size(); ++i) {
        gaps.push_back(starts[i] - starts[i - 1]);
    }
    return gaps;
}

double Mean(const std::vector<double>& values) {
    return values.empty() ? 0 : std::accumulate(values.begin(), values.end(), 0.0) / values.size();
}

// ---- The real program --------------------------------------------------------------------------------

struct TScenario {
    const char* name;
    const char* title;
    bool blink;                 // channel 1 runs a Blink effect
    bool metrics = false;       // the program writes its metrics file (--metrics-file)
    bool service = false;       // `--service`, without a display, instead of the window
    bool fansMonitored = false; // else the device is told to watch no fan's speed before the start
    bool client = false;        // a window's face subscribes to the service's beats (Subscribe)
};

constexpr TScenario AllAuto{"auto", "all channels Auto, no fan monitored", false};
constexpr TScenario AllAutoFans{
    "auto-fans", "all channels Auto, all four fans monitored", false, false, false, true};
constexpr TScenario AllAutoMetrics{"auto-metrics", "all channels Auto, with --metrics-file", false, true};
constexpr TScenario OneBlink{"blink", "channel 1 Blink, the others Auto", true};
constexpr TScenario ServiceAuto{"service", "--service, all channels Auto", false, false, true};
constexpr TScenario ServiceClient{
    "service-client", "--service, all channels Auto, one client subscribed", false, false, true, false, true};
// What one subscribed client may cost the service: one Beat a second out, nothing in, and at most
// one wake-up a second more (the connection's thread sending the Beat).
constexpr double MaxClientWakeups = 1.0;

// The service beside the window at idle, all Auto: its peak RSS at most this share of the window's,
// its wake-ups at most the window's and at most this many a second, and its CPU share.
constexpr double MaxServiceRssShare = 0.40;
constexpr double MaxServiceWakeups = 3.0;
constexpr double MaxServiceCpuPercent = 0.05;

// Where a program's resident pages come from, at the end of its run: its own (anonymous) memory,
// and the pages of each file it maps (its program, the shared libraries, locale data).
struct TResidentPages {
    long anonymousKiB = 0;
    long fileKiB = 0;
    std::vector<std::pair<long, std::string>> largestFiles; // KiB and file name, largest first
};

struct TProgramFigures {
    TWakeups wakeups;
    double cpuPercent = 0;
    long peakRssKiB = 0;
    TResidentPages resident;
    std::vector<double> groupGaps;
    int effectBytes = 0; // power commands of channel 1 after the full refresh
    int otherBytes = 0;  // anything but periodic requests and channel 1's power commands
    // The service's bus messages a second while measured, as dbus-monitor saw them: those it sent,
    // those it received, and its Beats among the first.
    double busOut = 0;
    double busIn = 0;
    double beats = 0;
};

// The settings file: port 1 is the emulator, ports 2 to 16 name paths that do not exist, so no real
// port of the machine is ever probed. With `blink`, channel 1's saved mode is Effect and its effect
// a Blink of 5 ticks on, 5 ticks off.
std::string Settings(const std::string& port, bool blink) {
    std::string text = "[Ports]\n";
    for (int n = 1; n <= 16; ++n) {
        text +=
            "COM" + std::to_string(n) + "=" + (n == 1 ? port : "/nonexistent/tty" + std::to_string(n)) + "\n";
    }
    text += "[General]\nLoad hidden=0\n[Channels]\n";
    for (int c = 0; c < ChannelCount; ++c) {
        text += "Mode for channel " + std::to_string(c) + "=" + (blink && c == 0 ? "2" : "0") + "\n";
    }
    if (blink) {
        text += "[Effects on channel 0]\neffect type=1\nticksHigh=5\nticksLow=5\n";
    }
    return text;
}

// Sends `command` and `argument` to the emulator before the program starts, then `request`, and
// returns its answer.
std::array<uint8_t, BlockSize> TellDevice(const std::string& terminal, int command, int argument,
                                          int request) {
    TSerialLink link;
    if (link.Open(terminal) != TOpenResult::Opened) {
        throw std::runtime_error("cannot open " + terminal);
    }
    for (const int byte : {command, argument, request}) {
        link.SendByte(static_cast<uint8_t>(byte));
    }
    std::array<uint8_t, BlockSize> block{};
    const int got = link.Read(block.data(), BlockSize, 1000);
    link.RestoreAndClose();
    if (got != BlockSize) {
        throw std::runtime_error("the emulator did not answer request " + std::to_string(request));
    }
    return block;
}

// A saved Effect mode applies to a channel that the device reports as Manual: tell the device so
// before the program starts (manual mask 1), and check with request 61 that it took it.
void MakeChannel1Manual(const std::string& terminal) {
    const std::array<uint8_t, BlockSize> block =
        TellDevice(terminal, cmdSetManualMask, 1, cmdRequestHysteresis);
    if (block[0] != 28 || block[5] != 1) {
        throw std::runtime_error("the emulator did not take channel 1 as manual");
    }
}

// The emulator watches every fan's speed from its start: switch that off for all four (command 33
// with mask 15), and check with request 55 that it took it.
void MonitorNoFan(const std::string& terminal) {
    const std::array<uint8_t, BlockSize> block =
        TellDevice(terminal, cmdSetMonitoringOffMask, 15, cmdRequestInitialPower);
    if (block[0] != 22 || block[1] != 1 || block[2] != 1 || block[3] != 1 || block[4] != 1) {
        throw std::runtime_error("the emulator did not take the fans as unmonitored");
    }
}

// From /proc/PID/smaps: each mapping's Rss, its Anonymous part counted as the program's own.
TResidentPages ResidentPages(pid_t pid, std::size_t largest = 8) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    TResidentPages pages;
    std::map<std::string, long> byFile;
    std::string line;
    std::string file;
    long rss = 0;
    while (std::getline(smaps, line)) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
            line.find(' ') != std::string::npos && line.find(':') > line.find(' ')) {
            // "start-end perms offset dev inode   path": the path, if any, begins with '/'.
            const std::size_t slash = line.find(" /");
            file = slash == std::string::npos ? std::string() : line.substr(slash + 1);
            continue;
        }
        long kib = 0;
        if (std::sscanf(line.c_str(), "Rss: %ld kB", &kib) == 1) {
            rss = kib;
        } else if (std::sscanf(line.c_str(), "Anonymous: %ld kB", &kib) == 1) {
            pages.anonymousKiB += kib;
            if (!file.empty()) {
                byFile[file] += rss - kib;
                pages.fileKiB += rss - kib;
            }
        }
    }
    for (const auto& [name, kib] : byFile) {
        pages.largestFiles.emplace_back(kib, fs::path(name).filename().string());
    }
    std::sort(pages.largestFiles.rbegin(), pages.largestFiles.rend());
    if (pages.largestFiles.size() > largest) {
        pages.largestFiles.resize(largest);
    }
    return pages;
}

void SleepWhileRunning(TChild& program, Clock::duration duration) {
    const auto end = Clock::now() + duration;
    while (Clock::now() < end) {
        if (program.HasExited()) {
            throw std::runtime_error("the program ended by itself");
        }
        std::this_thread::sleep_until(std::min(end, Clock::now() + std::chrono::seconds(1)));
    }
}

TProgramFigures RunProgram(const TScenario& scenario, const TOptions& options, const fs::path& dir) {
    fs::create_directories(dir);
    const fs::path log = dir / "sim.log";
    TEmulator sim(dir, {"--log", log.string()}, "sim", options.simProgram);
    if (scenario.blink) {
        MakeChannel1Manual(sim.Port());
    }
    if (!scenario.fansMonitored) {
        MonitorNoFan(sim.Port());
    }
    const fs::path installed = dir / "kovarin-controller";
    fs::copy_file(options.controllerProgram, installed, fs::copy_options::overwrite_existing);
    // The window's program, which the program starts in its place, goes along.
    const fs::path window = fs::path(options.controllerProgram).parent_path() / "kovarin-controller-window";
    fs::copy_file(window, dir / window.filename(), fs::copy_options::overwrite_existing);
    test::WriteFile(dir / "kovarin-controller.INI", Settings(sim.Port(), scenario.blink));

    std::vector<std::string> command = {installed.string()};
    std::vector<std::string> environment = {"QT_QPA_PLATFORM=offscreen"};
    if (scenario.service) {
        command.emplace_back("--service");
        environment = {"DISPLAY=", "WAYLAND_DISPLAY="};
    }
    const fs::path metricsFile = dir / "textfile" / "kovarin.prom";
    if (scenario.metrics) {
        fs::create_directories(metricsFile.parent_path());
        command.insert(command.end(), {"--metrics-file", metricsFile.string()});
    }
    TChild program(command, dir / "program.out", dir / "program.err", environment);
    const auto startLimit = Clock::now() + StartLimit;
    while (!FullRefreshEnd(ReceivedBytes(log))) {
        if (program.HasExited() || Clock::now() > startLimit) {
            throw std::runtime_error("the program did not complete its full refresh; see " + dir.string());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // waiting for a file to grow
    }
    SleepWhileRunning(program, SettleTime);
    // Should another process have taken the emulator's terminal first, ours found it in use.
    std::ifstream errors(dir / "program.err");
    const std::string errorText{std::istreambuf_iterator<char>(errors), std::istreambuf_iterator<char>()};
    if (errorText.find("Couldn't find any Kovarins") != std::string::npos) {
        throw std::runtime_error(
            "the program did not find the emulator (another process holds its terminal?); see " +
            dir.string());
    }

    // The service's messages, as a bus monitor sees them; the client (this process, on a
    // connection of its own) subscribes as a window's face does, then only listens.
    std::optional<TBusMonitor> monitor;
    std::string serviceName;
    const QString clientName = QStringLiteral("bench-client");
    if (scenario.service) {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, clientName);
        serviceName =
            bus.interface()->serviceOwner(QString::fromLatin1(bus::ServiceName)).value().toStdString();
        monitor.emplace(dir);
        if (scenario.client) {
            bus.interface()->call(QStringLiteral("AddMatch"),
                                  QStringLiteral("type='signal',interface='%1',member='Beat'")
                                      .arg(QString::fromLatin1(bus::InterfaceName)));
            const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
                QString::fromLatin1(bus::ServiceName), QString::fromLatin1(bus::ObjectPath),
                QString::fromLatin1(bus::InterfaceName), QStringLiteral("Subscribe")));
            if (reply.type() != QDBusMessage::ReplyMessage) {
                throw std::runtime_error("Subscribe failed: " + reply.errorMessage().toStdString());
            }
        }
        SleepWhileRunning(program, std::chrono::seconds(2)); // the subscription's own messages pass
    }

    const double wallFrom = WallSeconds();
    const std::optional<TProcessSample> from = SampleProcess(program.Pid());
    SleepWhileRunning(program, std::chrono::seconds(options.seconds));
    const std::optional<TProcessSample> to = SampleProcess(program.Pid());
    const double wallTo = WallSeconds();
    const std::optional<long> peak = PeakRssKiB(program.Pid());
    const TResidentPages resident = ResidentPages(program.Pid());
    if (!from || !to || !peak) {
        throw std::runtime_error("cannot read /proc of the program");
    }
    if (scenario.metrics && !fs::exists(metricsFile)) {
        throw std::runtime_error("the program wrote no metrics file; see " + dir.string());
    }
    if (monitor) {
        QDBusConnection::disconnectFromBus(clientName);
        monitor->Stop();
    }
    if (program.Stop(StopLimit) != 0) {
        throw std::runtime_error("the program did not end in order on SIGTERM; see " + dir.string());
    }
    sim.Stop();

    TProgramFigures figures;
    if (monitor) {
        const TProgramTraffic traffic = TrafficOf(monitor->Messages(), serviceName, wallFrom, wallTo);
        const double seconds = wallTo - wallFrom;
        figures.busOut = traffic.sent / seconds;
        figures.busIn = traffic.received / seconds;
        figures.beats = traffic.beats / seconds;
    }
    figures.wakeups = WakeupsBetween(*from, *to);
    figures.cpuPercent = 100.0 * (to->cpuSeconds - from->cpuSeconds) / figures.wakeups.seconds;
    figures.peakRssKiB = *peak;
    figures.resident = resident;
    const std::vector<TWireByte> rx = ReceivedBytes(log);
    const std::size_t refreshEnd = FullRefreshEnd(rx).value_or(rx.size());
    figures.groupGaps = Gaps(GroupStarts(rx, refreshEnd));
    for (std::size_t i = refreshEnd; i < rx.size(); ++i) {
        const int value = rx[i].value;
        const bool request = std::find(PeriodicRefreshRequests.begin(), PeriodicRefreshRequests.end(),
                                       value) != PeriodicRefreshRequests.end() ||
                             (scenario.fansMonitored && value == cmdRequestRpm);
        if (value == PowerCommand(1) && i + 1 < rx.size()) {
            ++figures.effectBytes;
            ++i; // its argument
        } else if (!request) {
            ++figures.otherBytes;
        }
    }
    return figures;
}

// ---- One write of the metrics file, in this process -----------------------------------------------------

// A status as the program publishes it: eight sensors, four channels, every fan watched.
TStatus TypicalStatus() {
    TStatus status;
    for (int s = 0; s < SensorCount; ++s) {
        status.sensorNames.append(QStringLiteral("Sensor %1").arg(s + 1));
        status.temperatures.append(30.5 + s);
    }
    for (int c = 0; c < ChannelCount; ++c) {
        status.channelNames.append(QStringLiteral("Channel %1").arg(c + 1));
        status.levels.append(40 + c);
        status.modes.append(QStringLiteral("auto"));
        status.activeTemperatures.append(35.0 + c);
        status.rotating.append(true);
        status.rpm.append(1200 + 100 * c);
        status.rpmMonitored.append(true);
    }
    status.link = QStringLiteral("connected");
    status.port = QStringLiteral("/dev/ttyUSB0");
    return status;
}

// The CPU time (user and system, so the file system's work is in it) that one tick's write of the
// metrics file costs: the Prometheus text formatted and the file replaced, on the same file system
// as the program's runs. The median of batches, so that a moment of preemption does not count.
double MetricsWriteMicroseconds(const fs::path& dir) {
    fs::create_directories(dir);
    TMetricsFile metrics((dir / "kovarin.prom").string());
    TStatus status = TypicalStatus();
    const auto threadCpuNs = [] {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
    };
    constexpr int Batches = 20;
    std::vector<double> perWrite;
    for (int batch = 0; batch < Batches; ++batch) {
        const double start = threadCpuNs();
        for (int k = 0; k < MetricsWritesMeasured / Batches; ++k) {
            status.temperatures[0] = 30.5 + (k % 2); // a new text each time: a new file each time
            metrics.Publish(status);
        }
        perWrite.push_back((threadCpuNs() - start) / 1e3 / (MetricsWritesMeasured / Batches));
    }
    std::sort(perWrite.begin(), perWrite.end());
    return perWrite[perWrite.size() / 2];
}

// The scheduler's count of the program's CPU time, all threads, as a share of one core.
double SchedulerCpuPercent(const TWakeups& wakeups) {
    double ms = 0;
    for (const TTaskWakeups& task : wakeups.tasks) {
        ms += task.cpuMs;
    }
    return wakeups.seconds > 0 ? 100.0 * ms / 1000.0 / wakeups.seconds : 0;
}

// ---- The power command's delay, with the real worker in this process -----------------------------------

struct TLatencyFigures {
    std::vector<double> ms;    // Enqueue to the command byte at the emulator
    std::vector<double> bound; // one pass: the pass under way at the Enqueue (at least an idle one),
                               // plus the byte's line time
    int duringRequest = 0;     // the pass under way was sending a request
};

// The emulator logs milliseconds since its own start. Its clock is matched to ours through the
// refresh requests: each went out right after its pass began, and the smallest difference is the
// offset with the least delivery delay in it.
std::optional<double> SimClockOffset(const std::vector<TWireByte>& rx, const std::vector<TPassRecord>& passes,
                                     Clock::time_point origin) {
    const std::size_t n = FullRefreshRequests.size();
    if (rx.size() < n || passes.size() < n) {
        return std::nullopt;
    }
    double offset = 1e300;
    for (std::size_t i = 0; i < n; ++i) {
        offset = std::min(offset, rx[i].ms - Millis(passes[i].started - origin).count());
    }
    return offset;
}

TLatencyFigures RunLatency(const TOptions& options, const fs::path& dir) {
    fs::create_directories(dir);
    const fs::path log = dir / "sim.log";
    TEmulator sim(dir, {"--log", log.string()}, "sim", options.simProgram);
    TSerialLink link;
    if (link.Open(sim.Port()) != TOpenResult::Opened) {
        throw std::runtime_error("cannot open " + sim.Port());
    }
    TDeviceState state;
    TCommandQueue queue;
    test::TCountingBeeper beeper;
    TPassTimeline timeline(static_cast<std::size_t>(options.seconds) * 100 + 2000);
    std::vector<Clock::time_point> enqueued;
    const Clock::time_point origin = Clock::now();
    {
        TSteadyClock clock;
        TRead worker(state, queue, link, beeper, clock, {});
        worker.SetPassObserver(&timeline);
        worker.Start();
        const bool refreshed = timeline.WaitFor(
            [](const std::vector<TPassRecord>& records, std::size_t) {
                return std::any_of(records.begin(), records.end(),
                                   [](const TPassRecord& r) { return !r.refreshPending; });
            },
            StartLimit);
        if (!refreshed) {
            throw std::runtime_error("the worker did not complete its full refresh");
        }
        // Power commands for channel 1 (Auto, so none replaces another) at random moments, about one
        // a second, so that they meet the worker in every part of the periodic refresh's cycle.
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> spacingMs(250, 1750);
        const auto end = Clock::now() + std::chrono::seconds(options.seconds);
        while (Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(spacingMs(random))); // spacing only
            enqueued.push_back(Clock::now());
            queue.Enqueue(PowerCommand(1), 0);
            const std::size_t sample = enqueued.size();
            const bool sent = timeline.WaitFor(
                [sample](const std::vector<TPassRecord>& records, std::size_t) {
                    return static_cast<std::size_t>(
                               std::count_if(records.begin(), records.end(), [](const auto& r) {
                                   return r.command == PowerCommand(1);
                               })) >= sample;
                },
                StartLimit);
            if (!sent) {
                throw std::runtime_error("a power command did not go out");
            }
        }
        worker.Terminate();
        worker.Join();
    }
    link.RestoreAndClose();
    sim.Stop();

    const std::vector<TWireByte> rx = ReceivedBytes(log);
    const std::vector<TPassRecord> passes = timeline.Records();
    const std::optional<double> offset = SimClockOffset(rx, passes, origin);
    if (!offset) {
        throw std::runtime_error("too few bytes at the emulator to match its clock");
    }
    std::vector<double> arrivals;
    for (std::size_t i = 0; i < rx.size(); ++i) {
        // A power command's argument (0 here) can never be taken for its command byte.
        if (rx[i].value == PowerCommand(1)) {
            arrivals.push_back(rx[i].ms - *offset);
            ++i;
        }
    }
    std::vector<const TPassRecord*> powerPasses;
    for (const TPassRecord& pass : passes) {
        if (pass.command == PowerCommand(1)) {
            powerPasses.push_back(&pass);
        }
    }
    TLatencyFigures figures;
    const std::size_t samples = std::min({arrivals.size(), enqueued.size(), powerPasses.size()});
    for (std::size_t j = 0; j < samples; ++j) {
        const double at = Millis(enqueued[j] - origin).count();
        figures.ms.push_back(arrivals[j] - at);
        // The pass under way at the Enqueue: the last one that had begun. It lasted until the pass
        // that sent the command began. An idle pass, and the last of the passes a sleep stood for,
        // began one pause before its pause was due to end.
        const TPassRecord* underWay = nullptr;
        for (const TPassRecord& pass : passes) {
            if (pass.started <= enqueued[j]) {
                underWay = &pass;
            }
        }
        double passMs = 0;
        if (underWay != nullptr && underWay != powerPasses[j]) {
            const auto began =
                underWay->command == -1
                    ? std::max(underWay->started, underWay->pauseDue - std::chrono::milliseconds(20))
                    : underWay->started;
            passMs = Millis(powerPasses[j]->started - began).count();
        }
        figures.bound.push_back(std::max(passMs, PassPauseMs) + ByteMs);
        if (underWay != nullptr && underWay->command != -1) {
            ++figures.duringRequest;
        }
    }
    return figures;
}

// ---- The report ---------------------------------------------------------------------------------------

bool Row(const std::string& figure, const std::string& measured, const std::string& ideal,
         const std::string& target, std::optional<bool> met) {
    std::printf("%-44s %14s %14s  %-22s %s\n", figure.c_str(), measured.c_str(), ideal.c_str(),
                target.c_str(), met ? (*met ? "PASS" : "MISS") : "-");
    return met.value_or(true);
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The gap that strays furthest from the ideal.
std::optional<double> WorstGap(const std::vector<double>& gaps, double ideal) {
    if (gaps.empty()) {
        return std::nullopt;
    }
    return *std::max_element(gaps.begin(), gaps.end(), [ideal](double a, double b) {
        return std::abs(a - ideal) < std::abs(b - ideal);
    });
}

bool CadenceRow(const char* figure, const std::vector<double>& gaps, double ideal = IdealGroupGapMs) {
    const std::optional<double> worst = WorstGap(gaps, ideal);
    return Row(figure, worst ? Format("%.1f ms", *worst) : "no groups", Format("%.1f ms", ideal),
               "ideal +- 20 ms", worst && std::abs(*worst - ideal) <= PassPauseMs);
}

void PrintThreads(const TScenario& scenario, const TProgramFigures& figures) {
    std::printf("  %s: %zu threads, %.2f wake-ups/s in all, CPU %.3f %% of one core, peak RSS %.2f MB\n",
                scenario.title, figures.wakeups.tasks.size(), figures.wakeups.PerSecond(), figures.cpuPercent,
                figures.peakRssKiB * 1024.0 / 1e6);
    for (const TTaskWakeups& task : figures.wakeups.tasks) {
        std::printf("    thread %-8d %-16s %8.2f wake-ups/s, CPU %6.1f ms%s\n", static_cast<int>(task.tid),
                    task.name.c_str(), static_cast<double>(task.switches) / figures.wakeups.seconds,
                    task.cpuMs, task.endedMeanwhile ? " (ended during the run)" : "");
    }
    std::printf(
        "    periodic groups: %zu gaps, mean %.1f ms; channel 1 power commands: %d; other commands: %d\n",
        figures.groupGaps.size(), Mean(figures.groupGaps), figures.effectBytes, figures.otherBytes);
}

void PrintResidentPages(const TProgramFigures& figures) {
    std::printf("    resident at the end: %.2f MB anonymous, %.2f MB of files; the largest:",
                figures.resident.anonymousKiB * 1024.0 / 1e6, figures.resident.fileKiB * 1024.0 / 1e6);
    for (const auto& [kib, name] : figures.resident.largestFiles) {
        std::printf(" %s %.2f", name.c_str(), kib * 1024.0 / 1e6);
    }
    std::printf("\n");
}

bool Report(const TOptions& options, const TProgramFigures& idle, const TProgramFigures& fans,
            const TProgramFigures& withMetrics, const TProgramFigures& blink, const TProgramFigures& service,
            const TProgramFigures& serviceClient, const TLatencyFigures& latency, double metricsWriteUs) {
    std::printf("%-44s %14s %14s  %-22s %s\n", "figure", "measured", "ideal", "target", "result");
    bool all = true;
    all &= Row("wake-ups per second, all channels Auto", Format("%.2f /s", idle.wakeups.PerSecond()),
               Format("%.2f /s", IdealIdleWakeups), "<= 5 /s", idle.wakeups.PerSecond() <= MaxIdleWakeups);
    all &= Row("wake-ups per second, all Auto, four fans", Format("%.2f /s", fans.wakeups.PerSecond()),
               Format("%.2f /s", IdealIdleWakeupsOf(GroupRequestsWithFans)), "<= 4 /s",
               fans.wakeups.PerSecond() <= MaxFanWakeups);
    all &= Row("other commands, all Auto, no fan monitored", std::to_string(idle.otherBytes), "0", "0",
               idle.otherBytes == 0);
    all &=
        Row("wake-ups per second, one Blink effect", Format("%.2f /s", blink.wakeups.PerSecond()),
            Format("%.2f /s", IdealEffectWakeups), "<= 60 /s", blink.wakeups.PerSecond() <= MaxEffectWakeups);
    all &= Row("CPU at idle, all channels Auto", Format("%.3f %%", idle.cpuPercent), "0 %",
               "<= 0.1 % of one core", idle.cpuPercent <= MaxIdleCpuPercent);
    Row("CPU with one Blink effect", Format("%.3f %%", blink.cpuPercent), "0 %", "(no target)", std::nullopt);
    const double peakMB = std::max(idle.peakRssKiB, blink.peakRssKiB) * 1024.0 / 1e6;
    all &= Row("peak RSS (VmHWM), larger of the two runs", Format("%.1f MB", peakMB), "-", "<= 32 MB",
               peakMB <= MaxPeakRssMB);
    if (latency.ms.empty()) {
        all &= Row("power command: Enqueue to the device, worst", "no samples", "-", "<= one pass", false);
    } else {
        std::size_t worst = 0;
        for (std::size_t j = 1; j < latency.ms.size(); ++j) {
            if (latency.ms[j] / latency.bound[j] > latency.ms[worst] / latency.bound[worst]) {
                worst = j;
            }
        }
        all &= Row("power command: Enqueue to the device, worst", Format("%.2f ms", latency.ms[worst]),
                   Format("%.2f ms", ByteMs), Format("<= one pass, %.1f ms", latency.bound[worst]),
                   latency.ms[worst] <= latency.bound[worst]);
    }
    const double addedWakeups = withMetrics.wakeups.PerSecond() - idle.wakeups.PerSecond();
    all &= Row("metrics file: wake-ups added, all Auto", Format("%+.2f /s", addedWakeups), "0 /s",
               "<= 0.2 /s", addedWakeups <= MaxMetricsWakeups);
    // Side by side: the scheduler's count of the whole program, to the nanosecond.
    const double addedCpu = SchedulerCpuPercent(withMetrics.wakeups) - SchedulerCpuPercent(idle.wakeups);
    all &= Row("metrics file: CPU added, all Auto", Format("%+.4f %%", addedCpu), "0 %",
               "<= 0.01 % of one core", addedCpu <= MaxMetricsCpuPercent);
    // For comparison: a new text every second, written back to back in this process (warm caches).
    Row("metrics file: a new file each second, warm", Format("%.4f %%", metricsWriteUs / 1e6 * 100.0), "0 %",
        "(no target)", std::nullopt);
    all &= CadenceRow("periodic cadence, all Auto: gap, worst", idle.groupGaps);
    all &= CadenceRow("periodic cadence, four fans: gap, worst", fans.groupGaps,
                      IdealGroupGapMsOf(GroupRequestsWithFans));
    all &= CadenceRow("periodic cadence, one Blink: gap, worst", blink.groupGaps);
    const double servicePeakMB = service.peakRssKiB * 1024.0 / 1e6;
    const double windowPeakMB = idle.peakRssKiB * 1024.0 / 1e6;
    all &= Row("service: peak RSS, share of the window's",
               Format("%.2f MB, ", servicePeakMB) + Format("%.1f %%", 100.0 * servicePeakMB / windowPeakMB),
               "-", Format("<= %.0f %%", 100 * MaxServiceRssShare),
               servicePeakMB <= MaxServiceRssShare * windowPeakMB);
    all &= Row("service: wake-ups per second, all Auto", Format("%.2f /s", service.wakeups.PerSecond()),
               Format("%.2f /s", IdealIdleWakeups), Format("<= %.2f /s, <= 3 /s", idle.wakeups.PerSecond()),
               service.wakeups.PerSecond() <= idle.wakeups.PerSecond() &&
                   service.wakeups.PerSecond() <= MaxServiceWakeups);
    all &= Row("service: CPU at idle, share of one core", Format("%.3f %%", service.cpuPercent), "0 %",
               "<= 0.05 %", service.cpuPercent <= MaxServiceCpuPercent);
    all &= CadenceRow("periodic cadence, service: gap, worst", service.groupGaps);
    all &= Row("service, no client: Beats a second", Format("%.2f /s", service.beats), "0 /s", "0 /s",
               service.beats == 0);
    Row("service, no client: bus messages out, in",
        Format("%.2f, ", service.busOut) + Format("%.2f /s", service.busIn), "-", "(no target)",
        std::nullopt);
    all &= Row("service, one client: Beats a second", Format("%.2f /s", serviceClient.beats), "1 /s",
               "0.95 to 1.05 /s", serviceClient.beats >= 0.95 && serviceClient.beats <= 1.05);
    const double addedOut = serviceClient.busOut - service.busOut;
    const double addedIn = serviceClient.busIn - service.busIn;
    all &= Row("service, one client: messages out added", Format("%+.2f /s", addedOut), "+1 /s",
               "<= +1.05 /s", addedOut <= 1.05);
    all &= Row("service, one client: messages in added", Format("%+.2f /s", addedIn), "0 /s", "<= 0.05 /s",
               addedIn <= 0.05);
    const double clientWakeups = serviceClient.wakeups.PerSecond() - service.wakeups.PerSecond();
    all &= Row("service, one client: wake-ups added", Format("%+.2f /s", clientWakeups), "+1 /s",
               Format("<= +%.0f /s", MaxClientWakeups), clientWakeups <= MaxClientWakeups);
    all &= Row("service, one client: CPU at idle", Format("%.3f %%", serviceClient.cpuPercent), "0 %",
               "(no target)", std::nullopt);

    std::printf(
        "\nEach program run: %d s measured after the full refresh and %d s of settling, at 9600 baud.\n"
        "Ideal wake-ups: the one-second timer plus one per periodic request (all Auto), or plus one\n"
        "per pass and per request (Blink). Ideal gap: 3 request passes of %.2f ms and 98 passes of\n"
        "20 ms. Ideal delay: the byte's line time; one pass: the pass under way at the Enqueue, until\n"
        "the pass that sent the command began (at least 20 ms), plus that line time. MB: 10^6 bytes.\n\n",
        options.seconds, static_cast<int>(SettleTime.count()), RequestPassMs);
    PrintThreads(AllAuto, idle);
    PrintResidentPages(idle);
    PrintThreads(AllAutoFans, fans);
    PrintThreads(AllAutoMetrics, withMetrics);
    std::printf("    one metrics file write (format and replace), median of %d: %.1f us of CPU; the "
                "scheduler's count of the whole program: %.4f %% without, %.4f %% with\n",
                MetricsWritesMeasured, metricsWriteUs, SchedulerCpuPercent(idle.wakeups),
                SchedulerCpuPercent(withMetrics.wakeups));
    PrintThreads(OneBlink, blink);
    PrintThreads(ServiceAuto, service);
    PrintThreads(ServiceClient, serviceClient);
    PrintResidentPages(service);
    if (!latency.ms.empty()) {
        std::printf("  power commands: %zu samples, mean %.2f ms, max %.2f ms, %d met a request pass\n",
                    latency.ms.size(), Mean(latency.ms),
                    *std::max_element(latency.ms.begin(), latency.ms.end()), latency.duringRequest);
    }
    return all;
}

// ---- Start-up -------------------------------------------------------------------------------------------

constexpr const char* BusMark = "KOVARIN_IDLE_BENCH_BUS";

std::optional<TOptions> ParseOptions(int argc, char** argv) {
    TOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            return std::nullopt;
        }
        const std::string value = argv[++i];
        if (option == "--seconds") {
            char* end = nullptr;
            const long seconds = std::strtol(value.c_str(), &end, 10);
            if (*end != '\0' || seconds < 1 || seconds > 3600) {
                return std::nullopt;
            }
            options.seconds = static_cast<int>(seconds);
        } else if (option == "--sim") {
            options.simProgram = value;
        } else if (option == "--program") {
            options.controllerProgram = value;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

} // namespace
} // namespace kovarin::bench

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    using namespace kovarin::bench;
    const std::optional<TOptions> options = ParseOptions(argc, argv);
    if (!options) {
        std::cerr << "Usage: kovarin-idle-bench [--seconds N] [--sim PATH-TO-kovarin-sim]\n"
                     "                          [--program PATH-TO-kovarin-controller]\n"
                     "Measures each run for N seconds (default 60, 1 to 3600).\n";
        return 2;
    }
    if (!OnPrivateBus(BusMark)) {
        return RestartUnderPrivateBus("kovarin-idle-bench", BusMark, argc, argv);
    }
    // The client's connection in the service's runs needs an application object.
    QCoreApplication application(argc, argv);
    std::optional<kovarin::test::TTempDir> work;
    try {
        work.emplace("kovarin-idle-bench");
    } catch (const std::exception& error) {
        std::cerr << "kovarin-idle-bench: " << error.what() << "\n";
        return 2;
    }
    const fs::path workDir = work->Dir();
    int status = 2;
    try {
        std::printf("kovarin-idle-bench: %s offscreen against %s at 9600 baud, %d s a run\n\n",
                    options->controllerProgram.c_str(), options->simProgram.c_str(), options->seconds);
        std::fflush(stdout);
        const TProgramFigures idle = RunProgram(AllAuto, *options, workDir / AllAuto.name);
        const TProgramFigures fans = RunProgram(AllAutoFans, *options, workDir / AllAutoFans.name);
        const TProgramFigures withMetrics =
            RunProgram(AllAutoMetrics, *options, workDir / AllAutoMetrics.name);
        const TProgramFigures blink = RunProgram(OneBlink, *options, workDir / OneBlink.name);
        if (blink.effectBytes == 0) {
            throw std::runtime_error("the Blink effect did not run");
        }
        const TProgramFigures service = RunProgram(ServiceAuto, *options, workDir / ServiceAuto.name);
        const TProgramFigures serviceClient =
            RunProgram(ServiceClient, *options, workDir / ServiceClient.name);
        const TLatencyFigures latency = RunLatency(*options, workDir / "latency");
        const double metricsWriteUs = MetricsWriteMicroseconds(workDir / "metrics-write");
        status =
            Report(*options, idle, fans, withMetrics, blink, service, serviceClient, latency, metricsWriteUs)
                ? 0
                : 1;
    } catch (const std::exception& error) {
        std::cerr << "kovarin-idle-bench: " << error.what() << "\n";
    }
    if (status == 2) {
        work->Keep();
        std::cerr << "kovarin-idle-bench: the runs' files are kept in " << workDir.string() << "\n";
    }
    return status;
}
