// SPDX-License-Identifier: GPL-3.0-or-later
// The real kovarin-sim program, found and spoken to through TSerialLink and ScanPorts.

#include "TestPty.h"

#include "device/PortNames.h"
#include "device/PortScan.h"
#include "device/SerialLink.h"
#include "tests/support/Emulator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <csignal>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>

extern char** environ;

namespace kovarin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::LogShows;
using test::ReadFile;
using test::ScanUntilFound;
using test::TEmulator;
using test::TTempDir;
using testing::EventualLimit;

// The members are destroyed in reverse order, so the link is gone before the directory. An
// emulator local to a test ends earlier still, while the directory with its log and link exists.
class SimEndToEndTest : public ::testing::Test {
protected:
    std::string LogPath() const { return dir.Path("sim.log"); }

    TTempDir dir;
    TSerialLink link;
    std::array<uint8_t, 10> answer{};
};

TEST_F(SimEndToEndTest, ScanFindsTheEmulatorWhichThenAnswersRequests) {
    const std::string linkPath = dir.Path("ttyKovarin");
    fs::create_symlink("/dev/pts/no-such-terminal", linkPath); // stale, from an earlier run
    auto sim =
        std::make_unique<TEmulator>(dir, std::vector<std::string>{"--log", LogPath(), "--link", linkPath});
    ASSERT_FALSE(sim->Port().empty());
    // The emulator has to replace the stale link, not give up because the path is taken. This also
    // makes sure that the scan below reaches the new terminal.
    ASSERT_EQ(fs::read_symlink(linkPath), sim->Port());

    // An empty name and a missing port come first: the scan must pass over both and go on to the
    // third. The port it reports is the path it was given, not the terminal behind it.
    const TScanOutcome outcome = ScanUntilFound(link, {"", dir.Path("ttyMissing"), linkPath});
    ASSERT_TRUE(outcome.found) << outcome.message;
    EXPECT_EQ(outcome.port, linkPath);

    link.SendByte(49);
    ASSERT_EQ(link.Read(answer.data(), 10, 5000), 10);
    EXPECT_EQ(answer[0], 17);
    EXPECT_TRUE(LogShows(LogPath(), "rx 50"));
    EXPECT_TRUE(LogShows(LogPath(), "tx 18"));
    EXPECT_TRUE(LogShows(LogPath(), "rx 49"));

    link.RestoreAndClose();
    sim.reset(); // SIGTERM
    // symlink_status looks at the link itself, so a link left behind and pointing nowhere would be
    // noticed too.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(linkPath))) << "the link goes with the emulator";
}

TEST_F(SimEndToEndTest, PortHeldElsewhereIsSkippedByTheScan) {
    TEmulator sim(dir, {"--log", LogPath()});
    ASSERT_FALSE(sim.Port().empty());
    TSerialLink holder;
    ASSERT_EQ(holder.Open(sim.Port()), TOpenResult::Opened);

    // A single ScanPorts, not ScanUntilFound, because finding nothing is the result wanted here.
    const TScanOutcome outcome = ScanPorts(link, {sim.Port()});
    EXPECT_FALSE(outcome.found);
    // The first line stays as it is; the second names the port that another program holds.
    EXPECT_EQ(outcome.message,
              "Couldn't find any Kovarins ???\n" + sim.Port() + " is in use by another program.");

    // The holder's request is the first thing the emulator hears: the scan sent no probe.
    holder.SendByte(49);
    ASSERT_TRUE(LogShows(LogPath(), "rx 49"));
    // This has a meaning only after the wait for "rx 49": by then a probe sent earlier would be in
    // the log. The space and the line end around the text keep other numbers from matching.
    EXPECT_EQ(ReadFile(LogPath()).find(" rx 50\n"), std::string::npos);
}

TEST_F(SimEndToEndTest, BadSignatureEndsTheScan) {
    TEmulator sim(dir, {"--bad-signature", "--log", LogPath()});
    ASSERT_FALSE(sim.Port().empty());
    // The answer may come too late on a busy machine; what counts is the scan's verdict once it
    // has seen the whole block, which the emulator logs as sent.
    TScanOutcome outcome;
    for (int attempt = 0; attempt < 20; ++attempt) {
        outcome = ScanPorts(link, {sim.Port()});
        // 17 is the wrong signature byte, in the place where a good answer has 16. Once it is
        // logged, the answer has gone out at least that far and the repeated scans can stop.
        if (ReadFile(LogPath()).find(" tx 17\n") != std::string::npos) {
            break;
        }
    }
    EXPECT_FALSE(outcome.found);
    EXPECT_FALSE(link.IsOpen());
}

TEST_F(SimEndToEndTest, AnswersOnlyOnceTheLineIsRaw) {
    TEmulator sim(dir, {"--log", LogPath()});
    ASSERT_FALSE(sim.Port().empty());
    const int cooked = open(sim.Port().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC); // a fresh terminal echoes
    ASSERT_GE(cooked, 0);
    const uint8_t probe = 50;
    ASSERT_EQ(write(cooked, &probe, 1), 1);
    // The emulator must have heard the early probe before this terminal is closed; otherwise the
    // absence of an answer at the end would show nothing.
    ASSERT_TRUE(LogShows(LogPath(), "rx 50"));
    close(cooked);

    ASSERT_EQ(link.Open(sim.Port()), TOpenResult::Opened);
    link.SendByte(49);
    ASSERT_EQ(link.Read(answer.data(), 10, 5000), 10);
    EXPECT_EQ(answer[0], 17) << "the first answer is the request's, not the early probe's";
    EXPECT_EQ(ReadFile(LogPath()).find(" tx 18\n"), std::string::npos);
}

// Lower bounds only: a busy machine may make answers later, never earlier.
struct TTimingCase {
    const char* name;
    std::vector<std::string> options;
    std::chrono::milliseconds atLeast;
};

// Joins the fixture, with its link and buffer, to the parameter, so TEST_P can use both.
class SimTimingTest : public SimEndToEndTest, public ::testing::WithParamInterface<TTimingCase> {};

TEST_P(SimTimingTest, AnswerTakesAtLeast) {
    TEmulator sim(dir, GetParam().options);
    ASSERT_FALSE(sim.Port().empty());
    ASSERT_EQ(link.Open(sim.Port()), TOpenResult::Opened);

    // The clock starts before the request is sent, so the measured span includes the whole
    // exchange and can only be longer than the emulator's own delay.
    const auto start = Clock::now();
    link.SendByte(49);
    ASSERT_EQ(link.Read(answer.data(), 10, 5000), 10);
    EXPECT_GE(Clock::now() - start, GetParam().atLeast);
    EXPECT_EQ(answer[0], 17);
}

// At 9600 baud with ten bits per byte, one byte takes about 1.04 ms, and nine of them 9.375 ms,
// rounded down to 9. "Late" turns the pacing off, so its 100 ms must come from the delay alone.
INSTANTIATE_TEST_SUITE_P(Options, SimTimingTest,
                         ::testing::Values(
                             // ten bytes at 9600 baud: the last starts 9 byte times after the first
                             TTimingCase{"Paced", {}, std::chrono::milliseconds(9)},
                             TTimingCase{
                                 "Late", {"--late", "100", "--no-pacing"}, std::chrono::milliseconds(100)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimEndToEndTest, UnpluggedDeviceLeavesAnInertLink) {
    TEmulator sim(dir, {"--vanish-after", "3"});
    ASSERT_FALSE(sim.Port().empty());
    ASSERT_TRUE(ScanUntilFound(link, {sim.Port()}).found);

    ASSERT_TRUE(sim.WaitForExit());
    // Several rounds, because the first read may be the one that notices the loss; the later ones
    // must still wait out their 25 ms.
    for (int round = 0; round < 3; ++round) {
        const auto start = Clock::now();
        EXPECT_EQ(link.Read(answer.data(), 10, 25), 0);
        EXPECT_GE(Clock::now() - start, 25ms) << "a dead port must not make the worker spin";
    }
    EXPECT_TRUE(link.IsLost());
    // Sending and closing must also be harmless on a lost port: the link ends up closed as usual.
    link.SendByte(49);
    link.RestoreAndClose();
    EXPECT_FALSE(link.IsOpen());
}

// Reads until the link notices that the device has gone (each read waits out its time-out).
bool ReadUntilLost(TSerialLink& link) {
    std::array<uint8_t, 10> ignored{};
    // The deadline keeps the test from hanging if the loss is never noticed; the result then tells
    // the caller.
    const auto deadline = Clock::now() + EventualLimit;
    while (!link.IsLost() && Clock::now() < deadline) {
        link.Read(ignored.data(), 10, 25);
    }
    return link.IsLost();
}

// Block 28's bytes 5..8 tell which channels the device holds as manual.
bool DeviceHoldsChannel1Manual(TSerialLink& link) {
    std::array<uint8_t, 10> block{};
    link.SendByte(61);
    // The answer to 61 is block 28, and byte 5 belongs to channel 1. A short answer or another
    // block gives false as well.
    return link.Read(block.data(), 10, 5000) == 10 && block[0] == 28 && block[5] == 1;
}

TEST_F(SimEndToEndTest, VanishedDeviceReturnsBehindTheSameLinkWithItsFactorySettings) {
    const std::string linkPath = dir.Path("ttyKovarin");
    TEmulator sim(dir, {"--log", LogPath(), "--link", linkPath, "--no-pacing", "--vanish-after", "3",
                        "--return-after", "0.3"});
    ASSERT_FALSE(sim.Port().empty());
    ASSERT_TRUE(ScanUntilFound(link, {linkPath}).found);
    // 22 sets the mask of manual channels and 1 selects channel 1. This differs from the factory
    // state, so the check after the return can tell a fresh device from one that kept its
    // settings.
    link.SendByte(22);
    link.SendByte(1);
    ASSERT_TRUE(DeviceHoldsChannel1Manual(link));

    ASSERT_TRUE(ReadUntilLost(link));
    // "appear 2" is the second appearance, so the scan below starts when the device is back and
    // not while the old link is going away.
    ASSERT_TRUE(LogShows(LogPath(), "appear 2"));
    EXPECT_TRUE(LogShows(LogPath(), "vanish 1"));
    const TScanOutcome found = ScanUntilFound(link, {linkPath});
    ASSERT_TRUE(found.found) << found.message;
    EXPECT_FALSE(DeviceHoldsChannel1Manual(link)) << "a returning device starts from its factory settings";
}

TEST_F(SimEndToEndTest, HangUpKeepsThePathAndTheDevicesState) {
    const std::string linkPath = dir.Path("ttyKovarin");
    TEmulator sim(dir, {"--log", LogPath(), "--link", linkPath, "--no-pacing", "--hangup-after", "1"});
    ASSERT_FALSE(sim.Port().empty());
    ASSERT_EQ(link.Open(linkPath), TOpenResult::Opened);
    link.SendByte(22);
    link.SendByte(1);
    ASSERT_TRUE(DeviceHoldsChannel1Manual(link));

    ASSERT_TRUE(ReadUntilLost(link));
    ASSERT_TRUE(LogShows(LogPath(), "hangup 1"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(linkPath))) << "the path is there throughout";
    // The same path is opened again without a scan: after a hang-up the terminal stays, and just
    // the connection has to be renewed.
    ASSERT_EQ(link.Open(linkPath), TOpenResult::Opened);
    EXPECT_TRUE(DeviceHoldsChannel1Manual(link)) << "the device kept its power and its state";
}

TEST_F(SimEndToEndTest, StrayByteComesBeforeTheNextAnswer) {
    TEmulator sim(dir, {"--log", LogPath(), "--no-pacing", "--stray-byte-after", "0.2"});
    ASSERT_FALSE(sim.Port().empty());
    ASSERT_EQ(link.Open(sim.Port()), TOpenResult::Opened);
    // The stray byte must be on its way before the request goes out, or it could not be relied on
    // to come first.
    ASSERT_TRUE(LogShows(LogPath(), "tx 165"));

    link.SendByte(49);
    ASSERT_EQ(link.Read(answer.data(), 10, 5000), 10);
    EXPECT_EQ(answer[0], 165);
    EXPECT_EQ(answer[1], 17) << "the answer follows, one byte out of step";
    // Eleven bytes were sent in all, the stray one and the ten of the answer. The first read took
    // ten, so this one gets the last and then runs into its time-out.
    ASSERT_EQ(link.Read(answer.data(), 10, 100), 1) << "its last byte is left over";
}

// SIGUSR2 stops the --stall fan and starts it again; the line and the device's state stay.
TEST_F(SimEndToEndTest, SignalStopsAndRestartsTheStallFan) {
    TEmulator sim(dir, {"--log", LogPath(), "--no-pacing", "--stall", "3"});
    ASSERT_FALSE(sim.Port().empty());
    ASSERT_EQ(link.Open(sim.Port()), TOpenResult::Opened);
    // Asks afresh on each call and returns bytes 5 to 8 of block 17, the rotation flags of
    // channels 1 to 4. The third is the fan that --stall 3 names, counted from 1.
    const auto rotation = [&] {
        link.SendByte(49);
        EXPECT_EQ(link.Read(answer.data(), 10, 5000), 10);
        EXPECT_EQ(answer[0], 17);
        return std::array<uint8_t, 4>{answer[5], answer[6], answer[7], answer[8]};
    };
    EXPECT_EQ(rotation(), (std::array<uint8_t, 4>{1, 1, 0, 1})) << "stalled from the start";
    sim.Signal(SIGUSR2);
    // A signal takes effect at a time of its own, so the test waits for the log line before it
    // asks for the flags again.
    ASSERT_TRUE(LogShows(LogPath(), "turn 3"));
    EXPECT_EQ(rotation(), (std::array<uint8_t, 4>{1, 1, 1, 1}));
    sim.Signal(SIGUSR2);
    ASSERT_TRUE(LogShows(LogPath(), "stall 3"));
    EXPECT_EQ(rotation(), (std::array<uint8_t, 4>{1, 1, 0, 1}));
}

} // namespace
} // namespace kovarin
