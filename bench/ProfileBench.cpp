// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/ProfileBench.h"

#include "bench/WorkerOnSim.h"

#include "device/DeviceControl.h"
#include "device/Profile.h"
#include "device/Protocol.h"
#include "tests/support/Emulator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kovarin::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double ByteMs = 10.0 / 9.6;
constexpr double PassMs = 20.0;
// The printed label says "worst of 5", so it has to follow a change here.
constexpr int Runs = 5;

// Two setups that differ in every value a command carries; `shift` 0 or 1 picks one of them.
TProfile SetupOf(const TProfile& current, int shift) {
    // Fields not set below keep their values from `current`, so they do not differ between the two
    // setups.
    TProfile profile = current;
    for (int c = 0; c < ChannelCount; ++c) {
        TProfileChannel& channel = profile.channels[c];
        for (int i = 0; i < CurvePointCount; ++i) {
            channel.curveTemp[i] = 20 + 10 * i + shift;
            channel.curvePower[i] = 10 + 15 * i + shift;
        }
        channel.fullPowerHalfDegrees = 160 + shift;
        channel.alarmHalfDegrees = 170 + shift;
        channel.hysteresisHalfDegrees = 4 + shift;
        // The modulo keeps the index within 1 to SensorCount. With four channels and eight
        // sensors, shift 0 gives sensors 1 to 4 and shift 1 gives 5 to 8, so each channel changes
        // its sensor.
        channel.sensorIndex = 1 + (c + 4 * shift) % SensorCount;
        channel.mode = shift == 0 ? cmAuto : cmManual;
        channel.manualPower = 40 + 20 * shift;
        channel.monitorRpm = shift == 0;
        // The light effect is the program's alone and sends nothing; it only has to be valid.
        channel.ticksHigh = channel.ticksLow = channel.increment = channel.decrement = 10;
        channel.ticksPerIncrement = channel.ticksPerDecrement = 10;
    }
    for (int32_t& factor : profile.scaleFactors) {
        factor = 100 + shift;
    }
    profile.stepLimit = 10 + shift;
    profile.stepUp = 20 + shift;
    profile.stepDown = 30 + shift;
    profile.pwmFrequency = 120 + 80 * shift;
    profile.visualAlarm = shift == 1;
    profile.audibleAlarm = shift == 1;
    // Checked here so that a value out of range stops the bench with a clear cause, before the
    // profile is applied.
    if (CheckProfile(profile).fault != TProfileFault::Valid) {
        throw std::logic_error("the bench's profile is not valid");
    }
    return profile;
}

// Read commands are ignored, so reads waiting in the queue do not prolong the measured time.
bool HoldsSetCommand(const TCommandQueue& queue) {
    const std::vector<TCommandPair> waiting = queue.Contents();
    return std::any_of(waiting.begin(), waiting.end(),
                       [](const TCommandPair& pair) { return !IsReadCommand(pair.command); });
}

// Applies `profile` and returns the milliseconds until the worker has taken the last of its
// commands from the queue (polled every 200 us).
double ApplyAndWait(TDeviceControl& control, const TCommandQueue& queue, const TProfile& profile) {
    // The clock starts before the call, so the time ApplyProfile itself needs is part of the
    // result.
    const auto start = Clock::now();
    if (control.ApplyProfile(profile).outcome != TProfileOutcome::Applied) {
        throw std::runtime_error("the profile was not taken");
    }
    // The wait ends when the last set command has left the queue, which is not the same as its
    // bytes having left the wire. The sleep limits the precision to roughly 200 us.
    while (HoldsSetCommand(queue)) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A command is one byte, plus a second one if it carries an argument: three commands with an
// argument and one without make 7 bytes, about 7.29 ms.
double WireMs(const std::vector<TCommandPair>& commands) {
    double bytes = 0;
    for (const TCommandPair& pair : commands) {
        bytes += pair.argument == NoArgument ? 1 : 2;
    }
    return bytes * ByteMs;
}

} // namespace

// Waits for the first full refresh, brings the device to a known setup, then switches between two
// setups and compares the slowest switch with the wire time of the commands between them.
bool RunProfileBench(const std::string& simProgram, const std::filesystem::path& workDir) {
    const std::string linkPath = (workDir / "ttyProfile").string();
    test::TEmulator sim(workDir, {"--link", linkPath}, "profile", simProgram);
    // Declared before the worker, whose callback holds a reference to it, so that it is destroyed
    // after the worker. It is atomic so that the callback may set it from another thread while
    // this one polls.
    std::atomic<bool> refreshed{false};
    TWorkerOnSim worker(linkPath, [&refreshed] { refreshed = true; });
    TDeviceControl control(worker.State(), worker.Queue());
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!refreshed && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!refreshed) {
        throw std::runtime_error("the first full refresh did not come");
    }
    control.CompleteRefresh();

    // The captured profile is the base, so it must be read after the refresh has arrived and been
    // completed.
    const TProfile first = SetupOf(control.CaptureProfile(), 0);
    const TProfile second = SetupOf(first, 1);
    // Counted for the step from first to second only; the same wire time serves as the yardstick
    // for the steps back.
    const std::vector<TCommandPair> commands = ProfileCommands(first, second);
    // This run is not timed, because its starting point is not one of the two setups and its
    // commands may differ from those counted above.
    ApplyAndWait(control, worker.Queue(), first); // from the emulator's factory setup
    std::vector<double> times;
    for (int run = 0; run < Runs; ++run) {
        // Even runs apply second and odd runs first, so each run starts from the other setup and
        // has everything to change. Applying the same profile twice would leave no difference to
        // measure.
        times.push_back(ApplyAndWait(control, worker.Queue(), run % 2 == 0 ? second : first));
    }
    std::sort(times.begin(), times.end());
    const double wire = WireMs(commands);
    // Ten percent over the wire time plus one pass: 100 bytes would take 104.17 ms and allow
    // 134.58 ms.
    const double target = 1.1 * wire + PassMs;
    const double worst = times.back();
    const bool pass = worst <= target;
    std::printf("%-46s %9.2f ms %9.2f ms %7.3f   %-22s %s\n", "profile changing everything (worst of 5)",
                worst, wire, worst / wire, "<= 1.1 x wire + 1 pass", pass ? "PASS" : "MISS");
    std::printf("\n%zu commands, %.2f ms on the wire at 9600 baud (target %.2f ms); median %.2f ms, best "
                "%.2f ms.\nThe worker sends one command a pass of at least %.0f ms, so the batch takes about "
                "%zu passes.\n",
                commands.size(), wire, target, times[times.size() / 2], times.front(), PassMs,
                commands.size());
    return pass;
}

} // namespace kovarin::bench
