// A device that flaps: it vanishes a second after every appearance and is back 0.3 s later, behind
// the same path. The program follows it without crashing, spinning or leaking descriptors.
// (kovarin-bench --flapping runs the same for 60 s and prints the figures.)

#include "FaultSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

namespace kovarin::faults {
namespace {

using namespace std::chrono_literals;

int DescriptorCount(pid_t pid) {
    std::error_code error;
    int count = 0;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end; !error && it != end;
         it.increment(error)) {
        ++count;
    }
    return count;
}

TEST(FlappingDevice, IsFollowedWithoutLeaksOrSpinning) {
    TTempDir dir;
    const std::string linkPath = (dir / "ttyKovarin").string();
    TEmulator device(dir,
                     {"--no-pacing", "--link", linkPath, "--vanish-after", "1", "--return-after", "0.3"});
    TProgram program(dir, PortsSection(linkPath));
    ASSERT_TRUE(WaitUntil([&] { return BeginsWithScanAndFullRefresh(device.Received()); }))
        << Describe(device.Received());

    // The window comes up a second after the first refresh and opens what it needs; from then on
    // the count moves by one as the port opens and closes. Ten seconds make about eight
    // appearances: a descriptor lost per flap would add up to several.
    std::this_thread::sleep_for(3s);
    const TCpuSample from = SampleCpu(program.Process().Pid());
    std::vector<int> counts;
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end && !program.Process().HasExited()) {
        counts.push_back(DescriptorCount(program.Process().Pid()));
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(program.Process().HasExited()) << program.Stderr();
    const double share = CpuShare(from, SampleCpu(program.Process().Pid()));
    const auto [low, high] = std::minmax_element(counts.begin(), counts.end());
    std::cout << "[ FLAPPING ] descriptors " << *low << ".." << *high << ", CPU " << share * 100
              << " % of one core\n";
    std::string trace;
    for (const int count : counts) {
        trace += std::to_string(count) + " ";
    }
    EXPECT_LE(*high - *low, 1) << "descriptors over the run: " << trace;
    EXPECT_LT(share, MaxIdleCpuShare);

    // It really followed the device: a later appearance heard the probe and the full refresh.
    int appearance = 2;
    while (device.Logged("appear", appearance + 1)) {
        ++appearance;
    }
    EXPECT_GE(appearance, 5);
    bool reattached = false;
    for (int k = 2; k < appearance && !reattached; ++k) {
        reattached = BeginsWithScanAndFullRefresh(device.ReceivedAfter("appear", k));
    }
    EXPECT_TRUE(reattached) << "no appearance was followed by a reattach";

    program.Process().Signal(SIGTERM);
    EXPECT_EQ(program.Process().WaitForExit(), 0) << program.Stderr();
    EXPECT_TRUE(NoSanitizerReport(program.Stderr()));
}

} // namespace
} // namespace kovarin::faults
