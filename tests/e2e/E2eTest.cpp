// SPDX-License-Identifier: GPL-3.0-or-later
// The real program against the real emulator: what goes over the wire, what lands in the settings
// file, and how the program ends. Each test copies the program into its own directory, with its
// own settings file whose [Ports] names all sixteen numbers, so no real port is ever probed.

#include "tests/support/ProcessHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>

namespace kovarin::e2e {
namespace {

TEST(EndToEnd, ScanThenFullRefreshInOrderThenPeriodicRefreshes) {
    TTempDir dir;
    TEmulator device(dir, {"--no-pacing"});
    TProgram program(dir, PortsSection(device.Port()));

    std::vector<int> expected = {50}; // the scan's probe
    expected.insert(expected.end(), FullRefresh.begin(), FullRefresh.end());
    for (int group = 0; group < 2; ++group) {
        expected.insert(expected.end(), PeriodicRefresh.begin(), PeriodicRefresh.end());
    }
    ASSERT_TRUE(WaitUntil([&] { return device.Received().size() >= expected.size(); }))
        << "received only " << device.Received().size() << " bytes";
    const std::vector<int> received = device.Received();
    // Nothing else is sent meanwhile: every channel is Auto and no dialog is open.
    EXPECT_EQ(std::vector<int>(received.begin(), received.begin() + static_cast<long>(expected.size())),
              expected);

    program.Process().Signal(SIGTERM);
    EXPECT_EQ(program.Process().WaitForExit(), 0);
    const std::string settings = program.Settings();
    for (int channel = 0; channel < 4; ++channel) {
        EXPECT_NE(settings.find(ModeLine(channel, 0)), std::string::npos) << settings;
    }
}

TEST(EndToEnd, SavedEffectModeDrivesTheLampAndSigtermHandsTheChannelsOver) {
    TTempDir dir;
    TEmulator device(dir, {"--no-pacing"});
    // Channels 1 and 2 manual (mask 3), channel 2 at power 40.
    const std::array<uint8_t, 10> block = PresetDevice(device.Port(), {22, 3, 18, 40});
    ASSERT_EQ(block[0], 28);
    ASSERT_EQ(block[5], 1);
    ASSERT_EQ(block[6], 1);
    const std::size_t before = device.Received().size();

    TProgram program(dir, PortsSection(device.Port()) + "[Channels]\n" + ModeLine(0, 2) + ModeLine(1, 1));

    // After the full refresh the effects engine drives channel 1 with power commands 17.
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<int> sent = From(device.Received(), before);
        const auto refreshEnd = std::search(sent.begin(), sent.end(), FullRefresh.begin(), FullRefresh.end());
        return refreshEnd != sent.end() &&
               std::count(refreshEnd + static_cast<long>(FullRefresh.size()), sent.end(), 17) >= 3;
    }));

    program.Process().Signal(SIGTERM);
    EXPECT_EQ(program.Process().WaitForExit(), 0);
    // Channel 1 (Effect) goes dark, channel 2 (Manual) stays at its level in the device's hands.
    const std::vector<int> sent = From(device.Received(), before);
    EXPECT_TRUE(EndsWith(sent, {17, 0, 24, 40}))
        << "last bytes: "
        << ::testing::PrintToString(From(sent, sent.size() - std::min<std::size_t>(sent.size(), 8)));

    const std::string settings = program.Settings();
    for (const auto& [channel, mode] : std::vector<std::pair<int, int>>{{0, 2}, {1, 1}, {2, 0}, {3, 0}}) {
        EXPECT_NE(settings.find(ModeLine(channel, mode)), std::string::npos) << settings;
    }
}

// A session manager restarts a program with "-session ID", and a user may add Qt's "-style": both
// belong to Qt. The program runs as without them; an option of its own that it does not know is
// still refused, whatever Qt arguments come with it.
TEST(EndToEnd, QtArgumentsGoToQtAndTheProgramRunsAsUsual) {
    TTempDir dir;
    TEmulator device(dir, {"--no-pacing"});
    TProgramStart start;
    start.arguments = {"-session", "abc", "-style", "Fusion"};
    TProgram program(dir, PortsSection(device.Port()), start);
    std::vector<int> expected = {50};
    expected.insert(expected.end(), FullRefresh.begin(), FullRefresh.end());
    expected.insert(expected.end(), PeriodicRefresh.begin(), PeriodicRefresh.end());
    ASSERT_TRUE(WaitUntil(
        [&] { return device.Received().size() >= expected.size() || program.Process().HasExited(); }));
    ASSERT_FALSE(program.Process().HasExited()) << program.Stderr();
    const std::vector<int> received = device.Received();
    EXPECT_EQ(std::vector<int>(received.begin(), received.begin() + static_cast<long>(expected.size())),
              expected);
    program.Process().Signal(SIGTERM);
    EXPECT_EQ(program.Process().WaitForExit(), 0) << program.Stderr();
    EXPECT_NE(program.Settings().find(ModeLine(0, 0)), std::string::npos);

    TTempDir other;
    start.arguments = {"-session", "abc", "--statuss"};
    TProgram refused(other, PortsSection(""), start);
    EXPECT_EQ(refused.Process().WaitForExit(), 2);
    EXPECT_NE(refused.Stderr().find("statuss"), std::string::npos) << refused.Stderr();
}

TEST(EndToEnd, AbsentDeviceReportsOnStderrAndLeavesTheSettingsFileAlone) {
    TTempDir dir;
    const std::string settings = PortsSection("") + "[General]\r\nLoad hidden=0\r\n; kept as it is\r\n";
    TProgram program(dir, settings);

    ASSERT_TRUE(WaitUntil([&] {
        return program.Stderr().find("Couldn't find any Kovarins ???\n") != std::string::npos;
    })) << program.Stderr();
    // The failure box now waits for a click; a stop signal ends the unattended start.
    program.Process().Signal(SIGTERM);
    EXPECT_EQ(program.Process().WaitForExit(), 1);
    EXPECT_EQ(program.Settings(), settings);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / "")) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"kovarin-controller", "kovarin-controller-window",
                                            "kovarin-controller.INI", "program.out", "program.err"}));
}

} // namespace
} // namespace kovarin::e2e
