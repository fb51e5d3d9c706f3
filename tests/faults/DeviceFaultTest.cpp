// SPDX-License-Identifier: GPL-3.0-or-later
// The real program against an emulator that misbehaves once the program has found it: silent,
// short, unknown or late answers, or a device that is unplugged mid-run. Whatever the device does,
// the program keeps running, keeps its periodic refresh going while the device is there, still ends in order
// on SIGTERM and saves the channel modes it has been told.

#include "FaultSupport.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <iostream>
#include <regex>

namespace kovarin::faults {
namespace {

using namespace std::chrono_literals;

struct TDeviceFault {
    const char* name;
    std::vector<std::string> simOptions; // besides --no-pacing
    bool deviceStays;                    // false: unplugged (the emulator hangs up and exits) mid-run
    bool modesTold;                      // the device's modes (block 28) reach the program
    friend void PrintTo(const TDeviceFault& fault, std::ostream* out) { *out << fault.name; }
};

const TDeviceFault DeviceFaults[] = {
    {"Silent", {"--silent"}, true, false},
    {"ShortAnswersOf3", {"--short", "3"}, true, true},
    {"ShortAnswersOf9", {"--short", "9"}, true, true},
    {"UnknownBlocks", {"--unknown-blocks"}, true, false},
    // Longer than the 25 ms read time-out: every answer arrives as the start of the next one, so
    // none is its own request's answer, and none is decoded.
    {"LateAnswers", {"--late", "40"}, true, false},
    // Unplugged once the full refresh has been read: a time set in advance could come before it on
    // a busy machine.
    {"DeviceVanishes", {}, false, true},
};

class DeviceFault : public ::testing::TestWithParam<TDeviceFault> {
protected:
    std::vector<std::string> SimOptions() const {
        std::vector<std::string> options = {"--no-pacing"};
        options.insert(options.end(), GetParam().simOptions.begin(), GetParam().simOptions.end());
        return options;
    }

    static void PrintCpu(double share) {
        std::cout << "[   CPU    ] " << GetParam().name << ": " << std::fixed << std::setprecision(1)
                  << share * 100 << " % of one core\n";
    }
};

TEST_P(DeviceFault, ProgramKeepsWorkingAndEndsInOrder) {
    TTempDir dir;
    TEmulator device(dir, SimOptions());
    TProgram program(dir, PortsSection(device.Port()));

    // The probe is answered as usual, so the program finds the device; the fault meets every
    // request from the first one on, and the full refresh still goes through.
    ASSERT_TRUE(WaitUntil([&] {
        return BeginsWithScanAndFullRefresh(device.Received()) || device.HasExited() ||
               program.Process().HasExited();
    }));
    ASSERT_TRUE(BeginsWithScanAndFullRefresh(device.Received()))
        << "received: " << Describe(device.Received()) << "\nprogram: " << program.Stderr();

    TCpuSample from = SampleCpu(program.Process().Pid());
    if (GetParam().deviceStays) {
        // The worker keeps the model fresh through the fault: two periodic groups take about four
        // seconds after the full refresh.
        ASSERT_TRUE(WaitUntil([&] {
            return PeriodicGroupsAfterFullRefresh(device.Received()) >= 2 || program.Process().HasExited();
        }));
        EXPECT_GE(PeriodicGroupsAfterFullRefresh(device.Received()), 2) << Describe(device.Received());
    } else {
        // Unplugged: the emulator removes its link, closes its side and exits. The program now meets
        // a hung-up port on every pass; a few seconds show whether that turns into a busy loop. It
        // goes once the refresh has been read whole and shown, so that the modes are known.
        ASSERT_TRUE(WaitUntil([&] { return FirstRefreshShown(device.Received()); }));
        device.Signal(SIGTERM);
        ASSERT_TRUE(WaitUntil([&] { return device.HasExited(); }));
        from = SampleCpu(program.Process().Pid());
        std::this_thread::sleep_for(3s);
    }
    ASSERT_FALSE(program.Process().HasExited()) << "the program ended during the fault:\n"
                                                << program.Stderr();
    const double share = CpuShare(from, SampleCpu(program.Process().Pid()));
    PrintCpu(share); // a figure to look at; kovarin-bench measures the CPU share of a flapping device

    // The user-interface thread is still there: SIGTERM gives the ordered shutdown.
    program.Process().Signal(SIGTERM);
    EXPECT_EQ(program.Process().WaitForExit(), 0)
        << "wait status " << program.Process().RawStatus().value_or(-1);
    // The modes are saved once the device has told them; a device that never did leaves the file's
    // modes as they were (here: none).
    const std::string settings = program.Settings();
    for (int channel = 0; channel < 4; ++channel) {
        const std::regex modeLine("Mode for channel " + std::to_string(channel) + "=-?[0-9]+\n");
        EXPECT_EQ(std::regex_search(settings, modeLine), GetParam().modesTold)
            << "channel " << channel << " in\n"
            << settings;
    }
    EXPECT_TRUE(NoSanitizerReport(program.Stderr()));
}

INSTANTIATE_TEST_SUITE_P(Emulator, DeviceFault, ::testing::ValuesIn(DeviceFaults),
                         [](const ::testing::TestParamInfo<TDeviceFault>& info) { return info.param.name; });

} // namespace
} // namespace kovarin::faults
