// SPDX-License-Identifier: GPL-3.0-or-later
// kovarin-client-bench: what a window that runs as the client of the service costs, against the
// emulator at 9600 baud under a private session bus, all channels Auto and no fan monitored.
// - beat: the service alone, then with one subscribed client (a bus face in this process, then the
//   real window program as client): the bus messages the service sends and receives, counted by a
//   monitor of the bus, and its CPU time (the scheduler's count), per heartbeat above the service
//   alone. Target: one message out, none in, at most 2 ms of CPU per beat.
// - save: the channel dialog's save of channel 1 through the in-process face over a controller in
//   this process, then through the bus face against the service, each from the call to the first
//   byte of its command at the emulator. Target: the bus's median at most the in-process median
//   plus 10 ms.
// - idle: the window program alone against the emulator, and the window program as the service's
//   client: the wake-ups of each process (voluntary context switches of all its threads). Target:
//   the client's at most the window's plus 1 a second.
// Not a test: the machine's load shows in the numbers. Ends with status 1 when a target is missed,
// 2 when a run could not be made.

#include "bench/BusTraffic.h"
#include "bench/ByteLogFollower.h"
#include "bench/PrivateBus.h"

#include "client/BusFace.h"
#include "client/ServiceLink.h"
#include "core/Controller.h"
#include "core/InProcessFace.h"
#include "device/Protocol.h"
#include "device/SerialLink.h"
#include "remote/BusNames.h"
#include "tests/support/CountingBeeper.h"
#include "tests/support/ProcStats.h"
#include "tests/support/ProcessHarness.h"
#include "tests/support/ServiceFakes.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace kovarin::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;
using e2e::TProgram;
using e2e::TProgramStart;
using test::TEmulator;
using test::TProcessSample;
using test::TTaskWakeups;
using test::TWakeups;

constexpr const char* ProgramName = "kovarin-client-bench";
constexpr const char* BusMark = "KOVARIN_CLIENT_BENCH_BUS";

// The targets.
constexpr double MaxBeatMessagesOut = 1.0;
constexpr double MaxBeatMessagesIn = 0.0;
constexpr double MaxBeatCpuMs = 2.0;
constexpr double MaxSaveExtraMs = 10.0;
constexpr double MaxClientExtraWakeups = 1.0;

// After the full refresh: the first beats, the window's first tick, a client's subscription.
constexpr std::chrono::seconds SettleTime{3};
constexpr std::chrono::seconds SaveWaitLimit{10};
constexpr std::chrono::seconds StopLimit{10};

struct TOptions {
    int seconds = 30;
    int saves = 20;
    bool beat = true;
    bool save = true;
    bool idle = true;
};

// ---- Running things --------------------------------------------------------------------------------

void RunEvents(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

void PumpEvents() {
    QCoreApplication::processEvents();
}

// Runs this process's event loop for `span`, and stops the benchmark should a program end.
void RunEventsWhile(std::chrono::milliseconds span, const std::vector<TProgram*>& programs) {
    const auto end = Clock::now() + span;
    while (Clock::now() < end) {
        for (TProgram* program : programs) {
            if (program->Process().HasExited()) {
                throw std::runtime_error("a program ended by itself: " + program->Stderr());
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        RunEvents(std::clamp(left, std::chrono::milliseconds(1), std::chrono::milliseconds(1000)));
    }
}

// The settings of the idle benchmark: port 1 is the emulator, every channel Auto, the window shown.
std::string Settings(const std::string& port) {
    std::string text = e2e::PortsSection(port) + "[General]\nLoad hidden=0\n[Channels]\n";
    for (int c = 0; c < ChannelCount; ++c) {
        text += e2e::ModeLine(c, cmAuto);
    }
    return text;
}

// The emulator with its byte log, told before any program starts to watch no fan's speed, so that
// each periodic refresh is the three requests of the idle benchmark's runs.
std::unique_ptr<TEmulator> StartEmulator(const fs::path& folder) {
    fs::create_directories(folder);
    auto sim = std::make_unique<TEmulator>(folder, std::vector<std::string>{});
    e2e::PresetDevice(sim->Port(), {static_cast<uint8_t>(cmdSetMonitoringOffMask), 15});
    return sim;
}

bool HoldsFullRefresh(const std::vector<int>& received) {
    return std::search(received.begin(), received.end(), FullRefreshRequests.begin(),
                       FullRefreshRequests.end()) != received.end();
}

// The real program in a folder of its own beside its settings file.
std::unique_ptr<TProgram> StartProgram(const fs::path& home, const std::string& settings,
                                       const TProgramStart& start) {
    fs::create_directories(home);
    e2e::InstallProgram(home, settings);
    return std::make_unique<TProgram>(home, home, start);
}

void AwaitFullRefresh(const TEmulator& sim, TProgram& program) {
    if (!e2e::WaitUntil([&] { return program.Process().HasExited() || HoldsFullRefresh(sim.Received()); }) ||
        program.Process().HasExited()) {
        throw std::runtime_error("the program did not complete its full refresh: " + program.Stderr());
    }
}

void StopProgram(TProgram& program) {
    if (program.Process().Stop(StopLimit) != 0) {
        throw std::runtime_error("the program did not end in order on SIGTERM: " + program.Stderr());
    }
}

std::string UniqueNameOf(const QString& wellKnownName) {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    const QString owner = bus != nullptr ? bus->serviceOwner(wellKnownName).value() : QString();
    if (owner.isEmpty()) {
        throw std::runtime_error("nobody holds " + wellKnownName.toStdString() + " on the bus");
    }
    return owner.toStdString();
}

// ---- Measuring processes side by side --------------------------------------------------------------

struct TMeasured {
    TWakeups wakeups;
    double cpuMs = 0; // the scheduler's count, all threads, to the nanosecond
};

struct TPhase {
    std::vector<TMeasured> processes; // in the order of the programs given
    double fromWall = 0;
    double toWall = 0;
};

TPhase MeasurePhase(const std::vector<TProgram*>& programs, int seconds) {
    std::vector<TProcessSample> from;
    TPhase phase;
    phase.fromWall = WallSeconds();
    for (TProgram* program : programs) {
        from.push_back(test::SampleProcess(program->Process().Pid()).value());
    }
    RunEventsWhile(std::chrono::seconds(seconds), programs);
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const std::optional<TProcessSample> to = test::SampleProcess(programs[i]->Process().Pid());
        if (!to) {
            throw std::runtime_error("cannot read /proc of a program");
        }
        TMeasured measured;
        measured.wakeups = test::WakeupsBetween(from[i], *to);
        for (const TTaskWakeups& task : measured.wakeups.tasks) {
            measured.cpuMs += task.cpuMs;
        }
        phase.processes.push_back(measured);
    }
    phase.toWall = WallSeconds();
    return phase;
}

// ---- Saves, timed to the wire ------------------------------------------------------------------------

struct TSaveTimes {
    std::vector<double> ms; // the call to the first byte of its command at the emulator
    double Median() const {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        return n == 0 ? 0 : n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    double Max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
    double Min() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
};

// The channel dialog's save of channel 1, `saves` times, its alarm temperature changed each time,
// each at a random moment of the worker's rhythm. The save queues the alarm temperature first; the
// next save waits until the last of its commands, the last curve point's power, is on the wire.
TSaveTimes TimeSaves(IControllerFace& face, TByteLogFollower& log, int saves) {
    const std::optional<TChannelSettings> base = face.ChannelSettings(0);
    if (!base) {
        throw std::runtime_error("the face has no settings for channel 1");
    }
    const int otherAlarm = base->alarmTemp < 127 ? base->alarmTemp + 1 : base->alarmTemp - 1;
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pauseMs(200, 1200);
    constexpr int Channel = 1;
    constexpr int LastPoint = CurvePointCount - 1;
    TSaveTimes times;
    for (int save = 0; save < saves; ++save) {
        TChannelSettings settings = *base;
        settings.alarmTemp = save % 2 == 0 ? otherAlarm : base->alarmTemp;
        RunEvents(std::chrono::milliseconds(pauseMs(random)));
        const std::size_t from = log.ReceivedCount();
        const Clock::time_point called = Clock::now();
        if (!face.SaveChannelSettings(Channel - 1, settings)) {
            throw std::runtime_error("the save was refused");
        }
        const std::optional<std::size_t> first = log.WaitForReceived(
            {TempWarnCommand(Channel), HalfDegrees(settings.alarmTemp)}, from, SaveWaitLimit, PumpEvents);
        if (!first) {
            throw std::runtime_error("a save's first command never reached the emulator");
        }
        times.ms.push_back(Millis(log.ReceivedAt(*first) - called).count());
        if (!log.WaitForReceived({CurvePowerCommand(Channel, LastPoint), settings.curvePower[LastPoint]},
                                 *first, SaveWaitLimit, PumpEvents)) {
            throw std::runtime_error("a save's last command never reached the emulator");
        }
    }
    return times;
}

// The controller in this process on the real serial link to its own emulator, and the window's
// face over it.
TSaveTimes InProcessSaves(const fs::path& folder, int saves) {
    const std::unique_ptr<TEmulator> sim = StartEmulator(folder);
    TByteLogFollower log(sim->LogPath());
    test::WriteFile(folder / e2e::SettingsName, Settings(sim->Port()));
    TControllerOptions options;
    options.settingsPath = (folder / e2e::SettingsName).string();
    TControllerParts parts;
    parts.port = std::make_unique<TSerialLink>();
    parts.clock = std::make_unique<TSteadyClock>();
    parts.beeper = std::make_unique<test::TCountingBeeper>();
    parts.messages = std::make_unique<test::TFakeMessageSink>();
    TController controller(std::move(options), std::move(parts));
    if (!controller.Start()) {
        throw std::runtime_error("the controller in this process did not start");
    }
    TInProcessFace face(controller);
    const auto limit = Clock::now() + std::chrono::seconds(60);
    while (!face.RefreshDone()) {
        if (Clock::now() > limit) {
            throw std::runtime_error("the controller in this process did not complete its full refresh");
        }
        RunEvents(std::chrono::milliseconds(20));
    }
    RunEvents(SettleTime);
    const TSaveTimes times = TimeSaves(face, log, saves);
    controller.OnStopSignal();
    RunEvents(std::chrono::milliseconds(500)); // the handover before the port closes
    return times;
}

// ---- One client of the service in this process ---------------------------------------------------

// A bus face on a connection of its own, so that the service sees the client leave when it goes.
class TFaceClient {
public:
    TFaceClient()
        : connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, ConnectionName)),
          link(std::make_unique<TServiceLink>(connection)), face(std::make_unique<TBusFace>(*link)) {
        link->Probe();
        if (face->Reach() != TFaceReach::Present) {
            throw std::runtime_error("the bus face did not reach the service");
        }
    }
    ~TFaceClient() {
        face.reset();
        link.reset();
        QDBusConnection::disconnectFromBus(ConnectionName);
    }
    TFaceClient(const TFaceClient&) = delete;
    TFaceClient& operator=(const TFaceClient&) = delete;

    TBusFace& Face() { return *face; }
    std::string UniqueName() const { return connection.baseService().toStdString(); }

private:
    static inline const QString ConnectionName = QStringLiteral("kovarin-client-bench-face");
    QDBusConnection connection;
    std::unique_ptr<TServiceLink> link;
    std::unique_ptr<TBusFace> face;
};

// ---- The report --------------------------------------------------------------------------------------

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The figures' rows, and whether every target was met, for the exit status.
class TReport {
public:
    void Row(const std::string& figure, const std::string& measured, const std::string& target,
             std::optional<bool> met) {
        std::printf("  %-52s %16s  %-26s %s\n", figure.c_str(), measured.c_str(), target.c_str(),
                    met ? (*met ? "MET" : "MISS") : "-");
        misses += met == false ? 1 : 0;
    }
    bool AllMet() const { return misses == 0; }

private:
    int misses = 0;
};

void PrintThreads(const char* title, const TMeasured& measured) {
    std::printf("    %s: %.2f wake-ups/s, CPU %.1f ms over %.1f s\n", title, measured.wakeups.PerSecond(),
                measured.cpuMs, measured.wakeups.seconds);
    for (const TTaskWakeups& task : measured.wakeups.tasks) {
        std::printf("      thread %-16s %7.2f wake-ups/s, CPU %7.2f ms%s\n", task.name.c_str(),
                    static_cast<double>(task.switches) / measured.wakeups.seconds, task.cpuMs,
                    task.endedMeanwhile ? " (ended during the run)" : "");
    }
}

// Every save's time, shortest first: the spread of the wait for the worker's pass shows in it.
void PrintSorted(const char* path, const TSaveTimes& times) {
    std::vector<double> sorted = times.ms;
    std::sort(sorted.begin(), sorted.end());
    std::printf("    %s, sorted (ms):", path);
    for (const double ms : sorted) {
        std::printf(" %.1f", ms);
    }
    std::printf("\n");
}

struct TServiceTraffic {
    double seconds = 0;
    TProgramTraffic service;
    TProgramTraffic client; // none in the phase without a client
    TMeasured serviceCost;
};

TServiceTraffic TrafficIn(const TPhase& phase, const std::vector<TBusMessage>& messages,
                          const std::string& serviceName, const std::string& clientName) {
    TServiceTraffic traffic;
    traffic.seconds = phase.toWall - phase.fromWall;
    traffic.service = TrafficOf(messages, serviceName, phase.fromWall, phase.toWall);
    if (!clientName.empty()) {
        traffic.client = TrafficOf(messages, clientName, phase.fromWall, phase.toWall);
    }
    traffic.serviceCost = phase.processes.at(0);
    return traffic;
}

// What one client's beats cost the service above the service alone, per Beat sent.
void ReportBeatCost(TReport& report, const char* client, const TServiceTraffic& alone,
                    const TServiceTraffic& with) {
    const double beats = with.service.beats;
    std::printf("  with %s: %d Beats in %.1f s; the service sent %d messages (%d PropertiesChanged) and "
                "received %d; alone %d (%d) and %d in %.1f s; others' broadcasts %d (alone %d); the client "
                "sent %d and received %d\n",
                client, with.service.beats, with.seconds, with.service.sent, with.service.propertiesChanged,
                with.service.received, alone.service.sent, alone.service.propertiesChanged,
                alone.service.received, alone.seconds, with.service.othersBroadcasts,
                alone.service.othersBroadcasts, with.client.sent, with.client.received);
    if (beats == 0) {
        report.Row(std::string("service: messages out per beat, ") + client, "no Beat seen", "<= 1", false);
        return;
    }
    // Each rate with the client above the same rate alone, per Beat.
    const double beatRate = beats / with.seconds;
    const auto perBeat = [&](double withCount, double aloneCount) {
        return (withCount / with.seconds - aloneCount / alone.seconds) / beatRate;
    };
    // The service's PropertiesChanged go out whether a client listens or not, as the readings
    // change: they are left out of both phases, so that their own ups and downs do not count.
    const double out = perBeat(with.service.sent - with.service.propertiesChanged,
                               alone.service.sent - alone.service.propertiesChanged);
    const double in = perBeat(with.service.received, alone.service.received);
    // The CPU time is read at the same two moments as the phase's span (to a millisecond).
    const double cpuMs = perBeat(with.serviceCost.cpuMs, alone.serviceCost.cpuMs);
    report.Row(std::string("service: messages out per beat, ") + client, Format("%+.2f", out), "<= 1",
               out <= MaxBeatMessagesOut);
    report.Row(std::string("  the same with PropertiesChanged"),
               Format("%+.2f", perBeat(with.service.sent, alone.service.sent)), "-", std::nullopt);
    report.Row(std::string("service: messages in per beat, ") + client, Format("%+.2f", in), "0",
               in <= MaxBeatMessagesIn);
    report.Row(std::string("service: CPU per beat, ") + client, Format("%+.3f ms", cpuMs), "<= 2 ms",
               cpuMs <= MaxBeatCpuMs);
}

// ---- Options ------------------------------------------------------------------------------------------

std::optional<TOptions> ParseOptions(int argc, char** argv) {
    TOptions options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        char* end = nullptr;
        const long number = std::strtol(value.c_str(), &end, 10);
        const bool isNumber = *end == '\0' && number >= 1 && number <= 3600;
        if (option == "--seconds" && isNumber) {
            options.seconds = static_cast<int>(number);
        } else if (option == "--saves" && isNumber) {
            options.saves = static_cast<int>(number);
        } else if (option == "--only" && (value == "beat" || value == "save" || value == "idle")) {
            options.beat = value == "beat";
            options.save = value == "save";
            options.idle = value == "idle";
        } else {
            return std::nullopt;
        }
    }
    if (argc % 2 == 0) {
        return std::nullopt; // an option without its value
    }
    return options;
}

// ---- The runs ---------------------------------------------------------------------------------------

struct TFigures {
    std::optional<TMeasured> windowAlone;
    std::optional<TServiceTraffic> serviceAlone;
    std::optional<TServiceTraffic> withFace;
    std::optional<TServiceTraffic> withWindow;
    std::optional<TMeasured> clientWindow;
    std::optional<TSaveTimes> inProcessSaves;
    std::optional<TSaveTimes> busSaves;
};

// The window program alone against its emulator.
TMeasured WindowAlone(const TOptions& options, const fs::path& folder) {
    const std::unique_ptr<TEmulator> sim = StartEmulator(folder);
    const std::unique_ptr<TProgram> window = StartProgram(folder / "home", Settings(sim->Port()), {});
    AwaitFullRefresh(*sim, *window);
    RunEventsWhile(SettleTime, {window.get()});
    const TPhase phase = MeasurePhase({window.get()}, options.seconds);
    StopProgram(*window);
    return phase.processes.at(0);
}

// The service as the client phases see it: its program, the bus's monitor, its unique name.
struct TServiceUnderWatch {
    TProgram& program;
    const TBusMonitor& monitor;
    const std::string& uniqueName;
};

// The unique name of the first caller of Subscribe since `since`; empty while there is none.
std::string SubscriberSince(const TBusMonitor& monitor, double since) {
    for (const TBusMessage& message : monitor.Messages()) {
        if (message.wallSeconds >= since && message.type == "mc" && message.member == "Subscribe") {
            return message.sender;
        }
    }
    return {};
}

// The window's program started while the service runs: it finds the service on the bus and
// becomes its client. Measured beside the service once it has subscribed.
void WindowAsClient(const TOptions& options, const fs::path& folder, const std::string& settings,
                    const TServiceUnderWatch& service, TFigures& figures) {
    const double started = WallSeconds();
    const std::unique_ptr<TProgram> window = StartProgram(folder, settings, {});
    std::string clientName;
    e2e::WaitUntil([&] {
        clientName = SubscriberSince(service.monitor, started);
        return !clientName.empty() || window->Process().HasExited();
    });
    if (clientName.empty()) {
        throw std::runtime_error("the window program did not subscribe as a client: " + window->Stderr());
    }
    RunEventsWhile(SettleTime, {&service.program, window.get()});
    const TPhase phase = MeasurePhase({&service.program, window.get()}, options.seconds);
    figures.withWindow = TrafficIn(phase, service.monitor.Messages(), service.uniqueName, clientName);
    figures.clientWindow = phase.processes.at(1);
    StopProgram(*window);
}

// The service against its emulator, alone, with a bus face of this process, with the real window
// program as its client.
void ServiceRuns(const TOptions& options, const fs::path& folder, TFigures& figures) {
    const std::unique_ptr<TEmulator> sim = StartEmulator(folder);
    const std::string settings = Settings(sim->Port());
    const std::unique_ptr<TProgram> service = StartProgram(
        folder / "service", settings, {false, {}, {"--service"}, {"DISPLAY=", "WAYLAND_DISPLAY="}});
    AwaitFullRefresh(*sim, *service);
    TByteLogFollower log(sim->LogPath());
    TBusMonitor monitor(folder);
    RunEventsWhile(SettleTime, {service.get()});
    const std::string serviceName = UniqueNameOf(QString::fromLatin1(bus::ServiceName));

    if (options.beat) {
        const TPhase alone = MeasurePhase({service.get()}, options.seconds);
        figures.serviceAlone = TrafficIn(alone, monitor.Messages(), serviceName, {});
    }
    if (options.beat || options.save) {
        TFaceClient client;
        RunEventsWhile(SettleTime, {service.get()});
        if (options.beat) {
            const TPhase withFace = MeasurePhase({service.get()}, options.seconds);
            figures.withFace = TrafficIn(withFace, monitor.Messages(), serviceName, client.UniqueName());
        }
        if (options.save) {
            figures.busSaves = TimeSaves(client.Face(), log, options.saves);
        }
    }
    if (options.beat || options.idle) {
        WindowAsClient(options, folder / "client", settings, {*service, monitor, serviceName}, figures);
    }
    monitor.Stop();
    StopProgram(*service);
}

// Prints every figure beside its target; whether all were met.
bool ReportAll(const TOptions& options, const TFigures& figures) {
    TReport report;
    std::printf("\n%-54s %16s  %-26s %s\n", "figure", "measured", "target", "result");
    if (figures.withFace && figures.serviceAlone) {
        std::printf("\nA client's heartbeat, above the service alone (%d s a phase):\n", options.seconds);
        ReportBeatCost(report, "a bus face", *figures.serviceAlone, *figures.withFace);
        if (figures.withWindow) {
            ReportBeatCost(report, "the window", *figures.serviceAlone, *figures.withWindow);
        }
        PrintThreads("service alone", figures.serviceAlone->serviceCost);
        PrintThreads("service with a bus face", figures.withFace->serviceCost);
    }
    if (figures.inProcessSaves && figures.busSaves) {
        const TSaveTimes& here = *figures.inProcessSaves;
        const TSaveTimes& bus = *figures.busSaves;
        std::printf(
            "\nThe channel dialog's save, the call to its first byte at the emulator (%zu saves each):\n",
            here.ms.size());
        report.Row("in process: median", Format("%.2f ms", here.Median()), "-", std::nullopt);
        report.Row("in process: max", Format("%.2f ms", here.Max()), "-", std::nullopt);
        report.Row("over the bus: median", Format("%.2f ms", bus.Median()),
                   Format("<= %.2f ms", here.Median() + MaxSaveExtraMs),
                   bus.Median() <= here.Median() + MaxSaveExtraMs);
        report.Row("over the bus: max", Format("%.2f ms", bus.Max()), "-", std::nullopt);
        report.Row("difference of the medians", Format("%+.2f ms", bus.Median() - here.Median()), "<= 10 ms",
                   bus.Median() - here.Median() <= MaxSaveExtraMs);
        // The shortest of each as well: the two paths where the worker's pass made them wait least.
        std::printf("    shortest: %.2f ms in process, %.2f ms over the bus\n", here.Min(), bus.Min());
        PrintSorted("in process", here);
        PrintSorted("over the bus", bus);
    }
    if (figures.windowAlone && figures.clientWindow && figures.withWindow) {
        const double alone = figures.windowAlone->wakeups.PerSecond();
        const double client = figures.clientWindow->wakeups.PerSecond();
        std::printf("\nThe window at idle, all Auto (%d s each):\n", options.seconds);
        report.Row("window alone: wake-ups", Format("%.2f /s", alone), "-", std::nullopt);
        report.Row("window as client: wake-ups", Format("%.2f /s", client), Format("<= %.2f /s", alone + 1),
                   client <= alone + MaxClientExtraWakeups);
        report.Row("the service beside the client: wake-ups",
                   Format("%.2f /s", figures.withWindow->serviceCost.wakeups.PerSecond()), "-", std::nullopt);
        PrintThreads("window alone", *figures.windowAlone);
        PrintThreads("window as client", *figures.clientWindow);
        PrintThreads("service beside the client", figures.withWindow->serviceCost);
    }
    return report.AllMet();
}

int Run(const TOptions& options, const fs::path& work) {
    std::printf("%s: the service and the window against kovarin-sim at 9600 baud, %d s a phase\n",
                ProgramName, options.seconds);
    std::fflush(stdout);
    TFigures figures;
    if (options.idle) {
        figures.windowAlone = WindowAlone(options, work / "window");
    }
    if (options.save) {
        figures.inProcessSaves = InProcessSaves(work / "in-process", options.saves);
    }
    ServiceRuns(options, work / "service", figures);
    return ReportAll(options, figures) ? 0 : 1;
}

} // namespace
} // namespace kovarin::bench

int main(int argc, char** argv) {
    using namespace kovarin::bench;
    const std::optional<TOptions> options = ParseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "Usage: %s [--seconds N] [--saves N] [--only beat|save|idle]\n"
                     "Measures each phase for N seconds (default 30) and times N saves (default 20).\n",
                     ProgramName);
        return 2;
    }
    if (!OnPrivateBus(BusMark)) {
        return RestartUnderPrivateBus(ProgramName, BusMark, argc, argv);
    }
    QCoreApplication app(argc, argv);
    std::optional<kovarin::test::TTempDir> work;
    int status = 2;
    try {
        work.emplace(ProgramName);
        status = Run(*options, work->Dir());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", ProgramName, error.what());
        if (work) {
            work->Keep();
            std::fprintf(stderr, "%s: the runs' files are kept in %s\n", ProgramName, work->Dir().c_str());
        }
    }
    return status;
}
