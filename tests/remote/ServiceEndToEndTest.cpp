// SPDX-License-Identifier: GPL-3.0-or-later
// `kovarin-controller --service` against the emulator on the test's private bus, without a display:
// what it does with a device, what it does while none is there yet, and the starts it refuses.

#include "EndToEndBus.h"
#include "device/Protocol.h"
#include "remote/BusNames.h"
#include "tests/support/ProcessHarness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

namespace kovarin::e2e {
namespace {

struct TRun {
    std::optional<int> exit;
    std::string out;
    std::string err;
};

TRun RunProgram(const fs::path& program, const fs::path& outputDir,
                const std::vector<std::string>& arguments) {
    std::vector<std::string> args = {program.string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    const fs::path out = outputDir / "client.out";
    const fs::path err = outputDir / "client.err";
    // A window's start needs a runtime folder of its own, or Qt says so on stderr.
    const fs::path runtime = outputDir / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    TChild child(args, out, err, {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime.string()});
    TRun run;
    run.exit = child.WaitForExit();
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
}

// The service, with no display and its profiles in the test's folder.
TProgramStart ServiceStart(const TTempDir& dir) {
    TProgramStart start;
    start.arguments = {"--service"};
    start.environment = {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_CONFIG_HOME=" + (dir / "config").string()};
    return start;
}

// The shared libraries in a process's address space.
std::string MappedLibraries(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string all;
    for (std::string line; std::getline(maps, line);) {
        if (line.find(".so") != std::string::npos) {
            all += line + "\n";
        }
    }
    return all;
}

// Whether the program holds the bus name and answers: --status exits with 0.
bool Answers(const fs::path& program, const fs::path& dir) {
    return WaitUntil([&] { return RunProgram(program, dir, {"--status"}).exit == 0; });
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

struct TAlarmsCase {
    const char* name;
    bool notificationService; // a desktop's notification service is on the bus
};

class ServiceEndToEnd : public ::testing::TestWithParam<TAlarmsCase> {};

// Scan, refresh, a Blink effect on channel 1, an over-temperature on channel 2 and its all-clear,
// scripts against it as against the window, and on SIGTERM the handover and the modes saved.
TEST_P(ServiceEndToEnd, RunsTheDeviceWithoutADisplay) {
    TTempDir dir;
    std::optional<TNotificationService> notifications;
    if (GetParam().notificationService) {
        notifications.emplace(dir);
        ASSERT_TRUE(notifications->Ready());
    }
    // Sensor 2 steers channel 2, whose factory alarm is at 55 °C: from 35 °C at 5 °C a second to
    // 80 °C and back. Channel 1 reports Manual, which its saved Effect mode applies to.
    TEmulator device(dir, {"--no-pacing", "--heat", "2:5:80"});
    ASSERT_EQ(PresetDevice(device.Port(), {22, 1})[5], 1);
    const std::size_t before = device.Received().size();
    TProgram program(dir,
                     PortsSection(device.Port()) + "[Channels]\n" + ModeLine(0, 2) +
                         "[Effects on channel 0]\neffect type=1\nticksHigh=5\nticksLow=5\n",
                     ServiceStart(dir));
    const fs::path self = dir / ProgramName;

    // The full refresh, the effect's power commands for channel 1 and the periodic refresh.
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<int> sent = From(device.Received(), before);
        const auto refresh = std::search(sent.begin(), sent.end(), FullRefresh.begin(), FullRefresh.end());
        if (refresh == sent.end()) {
            return false;
        }
        const auto after = refresh + static_cast<long>(FullRefresh.size());
        return std::count(after, sent.end(), 17) >= 3 && std::count(after, sent.end(), 49) >= 2;
    })) << program.Stderr();
    const std::string libraries = MappedLibraries(program.Process().Pid());
    EXPECT_NE(libraries.find("libQt6DBus"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("libQt6Gui"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("libQt6Widgets"), std::string::npos) << libraries;

    const TRun json = RunProgram(self, dir.Dir(), {"--status", "--json"});
    EXPECT_EQ(json.exit, 0) << json.err;
    EXPECT_NE(json.out.find("\"link\":\"connected\""), std::string::npos) << json.out;
    EXPECT_EQ(RunProgram(self, dir.Dir(), {"--set-mode", "2", "manual"}).exit, 0);
    const TRun saved = RunProgram(self, dir.Dir(), {"--save-profile", "Quiet"});
    EXPECT_EQ(saved.exit, 0) << saved.err;
    const TRun applied = RunProgram(self, dir.Dir(), {"--profile", "Quiet", "--for", "30"});
    EXPECT_EQ(applied.exit, 0) << applied.err;
    EXPECT_EQ(RunProgram(self, dir.Dir(), {"--list-profiles"}).out, "* Quiet\n");

    // The alarm and its all-clear: on the desktop, or one line each on stderr.
    if (notifications) {
        ASSERT_TRUE(WaitUntil([&] { return notifications->Calls().size() >= 2; }))
            << Describe(notifications->Calls()) << program.Stderr();
        const std::vector<TCall> calls = notifications->Calls();
        EXPECT_EQ(calls[0].summary, "Over-temperature: Channel 2");
        EXPECT_EQ(calls[1].summary, "Temperature normal again: Channel 2");
        EXPECT_EQ(calls[1].replacesId, calls[0].id);
        EXPECT_EQ(program.Stderr().find("Over-temperature"), std::string::npos) << program.Stderr();
    } else {
        const std::string cleared = "kovarin-controller: Temperature normal again: Channel 2: ";
        ASSERT_TRUE(WaitUntil([&] { return program.Stderr().find(cleared) != std::string::npos; }))
            << program.Stderr();
        const std::string errors = program.Stderr();
        EXPECT_EQ(
            Count(errors, "kovarin-controller: Over-temperature: Channel 2: Channel 2: Sensor 2 reads "), 1u)
            << errors;
        EXPECT_EQ(Count(errors, cleared), 1u) << errors;
    }

    program.Process().Signal(SIGTERM);
    EXPECT_EQ(program.Process().WaitForExit(), 0) << program.Stderr();
    // The Effect channel goes dark as the channels are handed over.
    const std::vector<int> sent = From(device.Received(), before);
    const std::vector<int> tail = From(sent, sent.size() - std::min<std::size_t>(sent.size(), 8));
    const std::vector<int> dark = {17, 0};
    EXPECT_NE(std::search(tail.begin(), tail.end(), dark.begin(), dark.end()), tail.end())
        << ::testing::PrintToString(tail);
    const std::string settings = program.Settings();
    EXPECT_NE(settings.find(ModeLine(0, 2)), std::string::npos) << settings;
    EXPECT_NE(settings.find(ModeLine(1, 1)), std::string::npos) << settings;
}

INSTANTIATE_TEST_SUITE_P(Alarms, ServiceEndToEnd,
                         ::testing::Values(TAlarmsCase{"ToTheDesktop", true}, TAlarmsCase{"ToStderr", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// What a script was told is done just before SIGTERM reaches the device before the handover: a
// profile's eight scale factors, and a power set right after it, then the signal at once.
TEST(ServiceEndToEnd, WhatWasAcceptedBeforeTheSignalGoesOutBeforeTheHandover) {
    TTempDir dir;
    TEmulator device(dir, {"--no-pacing"});
    ASSERT_EQ(PresetDevice(device.Port(), {cmdSetManualMask, 4})[7], 1) << "channel 3 Manual";
    TProgram program(dir, PortsSection(device.Port()), ServiceStart(dir));
    const fs::path self = dir / ProgramName;
    ASSERT_TRUE(WaitUntil([&] {
        return RunProgram(self, dir.Dir(), {"--save-profile", "Busy"}).exit == 0;
    })) << program.Stderr();
    const fs::path busy = dir / "config" / "kovarin-controller" / "profiles" / "Busy.ini";
    std::string profile = ReadFile(busy);
    for (int sensor = 1; sensor <= SensorCount; ++sensor) {
        const std::string factory = "Scale factor " + std::to_string(sensor) + "=100\n";
        const std::size_t at = profile.find(factory);
        ASSERT_NE(at, std::string::npos) << profile;
        profile.replace(at, factory.size(), "Scale factor " + std::to_string(sensor) + "=120\n");
    }
    WriteFile(busy, profile);
    const std::size_t before = device.Received().size();

    const TRun applied = RunProgram(self, dir.Dir(), {"--profile", "Busy"});
    ASSERT_EQ(applied.exit, 0) << applied.err;
    const TRun powered = RunProgram(self, dir.Dir(), {"--set-power", "3", "70"});
    ASSERT_EQ(powered.exit, 0) << powered.err;
    program.Process().Signal(SIGTERM);
    EXPECT_EQ(program.Process().WaitForExit(), 0) << program.Stderr();

    // The handover of channel 3, the one Manual channel, is the last pair the device hears.
    const std::vector<int> sent = From(device.Received(), before);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[sent.size() - 2], InitialPowerCommand(3)) << ::testing::PrintToString(sent);
    const std::vector<int> untilHandover(sent.begin(), sent.end() - 2);
    std::vector<std::vector<int>> accepted = {{PowerCommand(3), 70}};
    for (int sensor = 1; sensor <= SensorCount; ++sensor) {
        accepted.push_back({ScaleFactorCommand(sensor), 120});
    }
    for (const std::vector<int>& pair : accepted) {
        EXPECT_NE(std::search(untilHandover.begin(), untilHandover.end(), pair.begin(), pair.end()),
                  untilHandover.end())
            << ::testing::PrintToString(pair) << " lost in " << ::testing::PrintToString(sent);
    }
}

// No device at start: the service says so once and waits. A port that was there at its start and
// did not answer hears nothing after the scan and is never opened again; a device that appears on a
// new path is found and refreshed.
TEST(ServiceEndToEnd, WaitsForADeviceAndLeavesThePortsThatWereThereAlone) {
    TTempDir dir;
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string foreign = ::ttyname(slave);
    const std::string later = (dir / "ttyLater").string();
    std::string ports = PortsSection(foreign);
    ports.replace(ports.find("/nonexistent/tty2"), std::string("/nonexistent/tty2").size(), later);
    TProgram program(dir, ports, ServiceStart(dir));

    const std::string waiting = "No device answered; waiting for one to be plugged in.\n";
    ASSERT_TRUE(WaitUntil([&] { return program.Stderr().find(waiting) != std::string::npos; }))
        << program.Stderr();
    EXPECT_TRUE(Answers(dir / ProgramName, dir.Dir())) << "it stays, and answers scripts meanwhile";
    // What the scan sent it is read away; from here on it must hear nothing.
    ASSERT_EQ(::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK), 0);
    char heard[64];
    while (::read(master, heard, sizeof heard) > 0) {
    }
    const int opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(::inotify_add_watch(opens, foreign.c_str(), IN_OPEN), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(4500)); // two search rounds; nothing is measured

    TEmulator device(dir, {"--no-pacing", "--link", later});
    std::vector<int> expected = {ProbeByte};
    expected.insert(expected.end(), FullRefresh.begin(), FullRefresh.end());
    expected.insert(expected.end(), PeriodicRefresh.begin(), PeriodicRefresh.end());
    ASSERT_TRUE(WaitUntil([&] { return device.Received().size() >= expected.size(); }))
        << ::testing::PrintToString(device.Received()) << program.Stderr();
    const std::vector<int> received = device.Received();
    EXPECT_EQ(std::vector<int>(received.begin(), received.begin() + static_cast<long>(expected.size())),
              expected);
    const TRun json = RunProgram(dir / ProgramName, dir.Dir(), {"--status", "--json"});
    EXPECT_NE(json.out.find("\"link\":\"connected\""), std::string::npos) << json.out;

    alignas(inotify_event) char event[sizeof(inotify_event) + 256];
    EXPECT_LT(::read(opens, event, sizeof event), 0) << "the port that was there was opened";
    pollfd pending{master, POLLIN, 0};
    EXPECT_EQ(::poll(&pending, 1, 0), 0) << "the port that was there heard a byte";
    const std::string errors = program.Stderr();
    EXPECT_EQ(Count(errors, waiting), 1u) << errors;

    program.Process().Signal(SIGTERM);
    EXPECT_EQ(program.Process().WaitForExit(), 0) << program.Stderr();
    ::close(opens);
    ::close(master);
    ::close(slave);
}

// Starts that find the session's one instance taken: what runs already is said on one line, and
// no second controller starts. (A window started while the service runs becomes its client: see
// ClientWindowEndToEnd.)
struct TRefusedStart {
    const char* name;
    std::vector<std::string> first; // the arguments of the instance that runs; "--service" or none
    std::vector<std::string> second;
    const char* said;
};

class RefusedStart : public ::testing::TestWithParam<TRefusedStart> {};

TEST_P(RefusedStart, EndsWithStatusTwoAndSaysWhatRuns) {
    TTempDir dir;
    TEmulator device(dir, {"--no-pacing"});
    TProgramStart start = ServiceStart(dir);
    start.arguments = GetParam().first;
    TProgram first(dir, PortsSection(device.Port()), start);
    ASSERT_TRUE(Answers(dir / ProgramName, dir.Dir())) << first.Stderr();
    const std::size_t heard = device.Received().size();

    const TRun second = RunProgram(dir / ProgramName, dir.Dir(), GetParam().second);
    EXPECT_EQ(second.exit, 2);
    EXPECT_EQ(second.err, std::string(GetParam().said) + "\n");
    EXPECT_EQ(RunProgram(dir / ProgramName, dir.Dir(), {"--status"}).exit, 0) << "the first one runs on";
    const std::vector<int> since = From(device.Received(), heard);
    EXPECT_EQ(std::count(since.begin(), since.end(), ProbeByte), 0) << "no second scan";

    first.Process().Signal(SIGTERM);
    EXPECT_EQ(first.Process().WaitForExit(), 0) << first.Stderr();
}

INSTANTIATE_TEST_SUITE_P(
    Instances, RefusedStart,
    ::testing::Values(
        TRefusedStart{"SecondService", {"--service"}, {"--service"}, bus::ServiceRunsAlreadyMessage},
        TRefusedStart{"ServiceWhileAWindowRuns", {}, {"--service"}, bus::WindowRunsAlreadyMessage},
        TRefusedStart{"ServiceWithAScriptingOption",
                      {"--service"},
                      {"--service", "--status"},
                      "kovarin-controller: --service goes with no other option\n"
                      "Try 'kovarin-controller --help'."}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kovarin::e2e
