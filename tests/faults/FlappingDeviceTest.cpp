// SPDX-License-Identifier: GPL-3.0-or-later
// A device that flaps: it vanishes a few seconds after every appearance and is back 0.3 s later,
// behind the same path. The program follows it without crashing and without leaking descriptors.
// (kovarin-bench --only flapping measures the CPU share and the memory of the same.)

#include "FaultSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kovarin::faults {
namespace {

using namespace std::chrono_literals;

// Whether a return of the device after the first one was followed by the probe and the complete
// full refresh: the program found it again and took it up.
bool Reattached(const TEmulator& device) {
    for (int appearance = 2; device.Logged("appear", appearance); ++appearance) {
        if (BeginsWithScanAndFullRefresh(device.ReceivedAfter("appear", appearance))) {
            return true;
        }
    }
    return false;
}

int Appearances(const TEmulator& device) {
    int appearance = 1;
    while (device.Logged("appear", appearance + 1)) {
        ++appearance;
    }
    return appearance;
}

TEST(FlappingDevice, IsFollowedWithoutLeaks) {
    TTempDir dir;
    const std::string linkPath = (dir / "ttyKovarin").string();
    // Present for 4 s each time: the search looks every 2 s, so a return leaves the program about
    // two seconds for the probe and the full refresh; on a busy machine a later one will do.
    TEmulator device(dir,
                     {"--no-pacing", "--link", linkPath, "--vanish-after", "4", "--return-after", "0.3"});
    TProgram program(dir, PortsSection(linkPath));
    ASSERT_TRUE(WaitUntil([&] { return BeginsWithScanAndFullRefresh(device.Received()); }))
        << Describe(device.Received());

    // The window comes up a second after the first refresh and opens what it needs; from then on
    // the count moves by one as the port opens and closes. The run goes on until the program has
    // followed four returns and taken the device up again after one of them: a descriptor lost per
    // flap would add up to several.
    std::this_thread::sleep_for(3s);
    std::vector<int> counts;
    const int firstAppearance = Appearances(device);
    const auto followed = [&] { return Appearances(device) >= firstAppearance + 4 && Reattached(device); };
    const auto deadline = std::chrono::steady_clock::now() + 4 * WaitLimit;
    while (!followed() && std::chrono::steady_clock::now() < deadline && !program.Process().HasExited()) {
        counts.push_back(OpenDescriptorCount(program.Process().Pid()).value_or(-1)); // -1: gone
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(program.Process().HasExited()) << program.Stderr();
    EXPECT_TRUE(Reattached(device)) << "no return was followed by a reattach";
    EXPECT_GE(Appearances(device), firstAppearance + 4);
    ASSERT_FALSE(counts.empty());
    const auto [low, high] = std::minmax_element(counts.begin(), counts.end());
    std::string trace;
    for (const int count : counts) {
        trace += std::to_string(count) + " ";
    }
    EXPECT_LE(*high - *low, 1) << "descriptors over the run: " << trace;

    program.Process().Signal(SIGTERM);
    EXPECT_EQ(program.Process().WaitForExit(), 0) << program.Stderr();
    EXPECT_TRUE(NoSanitizerReport(program.Stderr()));
}

} // namespace
} // namespace kovarin::faults
