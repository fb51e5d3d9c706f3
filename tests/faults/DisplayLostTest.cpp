// SPDX-License-Identifier: GPL-3.0-or-later
// The display connection breaks under the running program (the X server dies, as when xvfb-run is
// killed or a session ends abruptly). Qt then ends the process from inside its event loop; the
// program must still hand the channels over and save the modes on its way out.

#include "FaultSupport.h"

#include <gtest/gtest.h>

namespace kovarin::faults {
namespace {

using namespace std::chrono_literals;

constexpr const char* XServer = "/usr/bin/Xvfb";

// Channels 1 and 2 manual (mask 3), channel 2 at power 40. The settings file makes channel 1 an
// Effect channel: the handover switches it off and gives channel 2 to the device at its level.
const std::vector<uint8_t> ManualChannels = {22, 3, 18, 40};

TEST(DisplayLost, ChannelsAreHandedOverAndModesSaved) {
    if (!fs::exists(XServer)) {
        GTEST_SKIP() << XServer << " is not installed";
    }
    TTempDir dir;
    TEmulator device(dir, {"--no-pacing"});
    ASSERT_EQ(PresetDevice(device.Port(), ManualChannels)[6], 1);
    const std::size_t presetBytes = device.Received().size();

    // A display of its own: the server picks a free number and writes it to its stdout.
    TChild display({XServer, "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"},
                   dir / "xvfb.out", dir / "xvfb.err");
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(dir / "xvfb.out").find('\n') != std::string::npos; }))
        << ReadFile(dir / "xvfb.err");
    const std::string number = ReadFile(dir / "xvfb.out").substr(0, ReadFile(dir / "xvfb.out").find('\n'));

    const fs::path home = dir / "home";
    fs::create_directory(home);
    const std::string settings =
        PortsSection(device.Port()) + "[Channels]\n" + ModeLine(0, 2) + ModeLine(1, 1);
    InstallProgram(home, settings);
    TChild program({(home / ProgramName).string()}, dir / "program.out", dir / "program.err",
                   {"QT_QPA_PLATFORM=xcb", "DISPLAY=:" + number});
    const auto sent = [&] { return From(device.Received(), presetBytes); };
    ASSERT_TRUE(WaitUntil([&] { return FirstRefreshShown(sent()) || program.HasExited(); }))
        << ReadFile(dir / "program.err");
    ASSERT_FALSE(program.HasExited()) << ReadFile(dir / "program.err");

    display.Signal(SIGKILL);
    display.WaitForExit();
    ASSERT_TRUE(WaitUntil([&] { return program.HasExited(); })) << "the program outlived its display";
    EXPECT_NE(ReadFile(dir / "program.err").find("connection broke"), std::string::npos)
        << ReadFile(dir / "program.err");

    // The handover came last: channel 1 (Effect) dark, channel 2 (Manual) at its level.
    EXPECT_TRUE(EndsWith(sent(), {17, 0, 24, 40})) << Describe(sent());
    EXPECT_EQ(ReadFile(home / SettingsName), PortsSection(device.Port()) + "[Channels]\n" + ModeLine(0, 2) +
                                                 ModeLine(1, 1) + ModeLine(2, 0) + ModeLine(3, 0));
    EXPECT_TRUE(NoSanitizerReport(ReadFile(dir / "program.err")));
}

} // namespace
} // namespace kovarin::faults
