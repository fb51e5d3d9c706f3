// SPDX-License-Identifier: GPL-3.0-or-later
// The real program following the real emulator through an unplugging, a hang-up and a shutdown
// that meets a lost device; a search that leaves other programs' ports alone and finds the device
// on a new path; and a port held by another program named in the scan's message and the search.

#include "tests/support/ProcessHarness.h"

#include <gtest/gtest.h>

#include <memory>

#include <pty.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>

namespace kovarin::e2e {
namespace {

// What a returning device hears: the probe, the 19 requests, then the user's settings. Channel 1 is
// Manual at 60, so the mask is 1; the queue sends the power command ahead of command 22.
std::vector<int> ReattachWire() {
    std::vector<int> wire = {ProbeByte};
    wire.insert(wire.end(), FullRefresh.begin(), FullRefresh.end());
    wire.insert(wire.end(), {17, 60, 22, 1});
    return wire;
}

std::vector<int> Head(const std::vector<int>& bytes, std::size_t count) {
    return std::vector<int>(bytes.begin(), bytes.begin() + static_cast<long>(std::min(count, bytes.size())));
}

class LostAndFound : public ::testing::Test {
protected:
    std::string LinkPath() const { return (dir / "ttyKovarin").string(); }

    // An emulator behind the link whose channel 1 an earlier session left Manual at 60, and the
    // program, started once the device's settings are in place, through its first full refresh.
    // `port2` is the [Ports] path of port 2; the others name nothing that exists.
    void StartDeviceAndProgram(const std::string& port2 = "") {
        device =
            std::make_unique<TEmulator>(dir, std::vector<std::string>{"--no-pacing", "--link", LinkPath()});
        ASSERT_EQ(PresetDevice(device->Port(), {22, 1, 17, 60})[5], 1);
        const std::size_t before = device->Received().size();
        std::string ports = PortsSection(LinkPath());
        if (!port2.empty()) {
            ports.replace(ports.find("/nonexistent/tty2"), std::string("/nonexistent/tty2").size(), port2);
        }
        program = std::make_unique<TProgram>(dir, ports + "[Channels]\n" + ModeLine(0, 1));
        // The window takes over the device's level as channel 1's power once the refresh is read.
        const std::vector<int> power = {17, 60};
        ASSERT_TRUE(WaitUntil([&] {
            const std::vector<int> sent = From(device->Received(), before);
            const auto refresh =
                std::search(sent.begin(), sent.end(), FullRefresh.begin(), FullRefresh.end());
            return refresh != sent.end() &&
                   std::search(refresh, sent.end(), power.begin(), power.end()) != sent.end();
        })) << "received "
            << ::testing::PrintToString(device->Received());
    }

    void ExpectOrderlyEnd() {
        program->Process().Signal(SIGTERM);
        EXPECT_EQ(program->Process().WaitForExit(), 0) << program->Stderr();
        EXPECT_NE(program->Settings().find(ModeLine(0, 1)), std::string::npos) << program->Settings();
    }

    TTempDir dir;
    std::unique_ptr<TEmulator> device;
    std::unique_ptr<TProgram> program;
};

TEST_F(LostAndFound, NewEmulatorBehindTheSameLinkHearsTheRefreshThenTheUsersMaskAndPower) {
    StartDeviceAndProgram();
    device.reset(); // unplugged: the link goes, then the terminal
    TEmulator returned(dir, {"--no-pacing", "--link", LinkPath()}, "returned");

    const std::vector<int> expected = ReattachWire();
    ASSERT_TRUE(WaitUntil([&] { return returned.Received().size() >= expected.size(); }))
        << "received " << ::testing::PrintToString(returned.Received()) << "\n"
        << program->Stderr();
    EXPECT_EQ(Head(returned.Received(), expected.size()), expected);
    ExpectOrderlyEnd();
}

TEST_F(LostAndFound, HangUpWhileThePathStaysIsFollowedByTheSameReattach) {
    StartDeviceAndProgram();
    device->Signal(SIGUSR1); // hang up; a new terminal is behind the link at once
    const std::vector<int> expected = ReattachWire();
    ASSERT_TRUE(WaitUntil([&] { return device->ReceivedAfter("hangup", 1).size() >= expected.size(); }))
        << "received " << ::testing::PrintToString(device->Received());
    EXPECT_EQ(Head(device->ReceivedAfter("hangup", 1), expected.size()), expected);
    ExpectOrderlyEnd();
}

// Another program's serial port, there before the loss and held without any lock (as pyserial
// does by default), even one the user named in [Ports]: the search never opens it. It hears no
// byte, keeps its unread input and its line settings. The device behind the old path is found.
TEST_F(LostAndFound, ForeignPortPresentBeforeTheLossIsNeverTouched) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string foreign = ::ttyname(slave);
    termios settings{};
    ASSERT_EQ(::tcgetattr(slave, &settings), 0);
    ::cfmakeraw(&settings);
    ::cfsetspeed(&settings, B115200);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &settings), 0);
    ASSERT_EQ(::write(master, "hello", 5), 5); // the other program's unread input
    ASSERT_EQ(::tcgetattr(slave, &settings), 0);
    const int opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(::inotify_add_watch(opens, foreign.c_str(), IN_OPEN), 0);

    StartDeviceAndProgram(foreign);
    device.reset();
    std::this_thread::sleep_for(std::chrono::seconds(10)); // five search rounds; nothing is measured

    alignas(inotify_event) char event[sizeof(inotify_event) + 256];
    EXPECT_LT(::read(opens, event, sizeof event), 0) << "the foreign port was opened";
    pollfd heard{master, POLLIN, 0};
    EXPECT_EQ(::poll(&heard, 1, 0), 0) << "the foreign port heard a byte";
    int unread = 0;
    ASSERT_EQ(::ioctl(slave, FIONREAD, &unread), 0);
    EXPECT_EQ(unread, 5);
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_EQ(::cfgetispeed(&after), ::cfgetispeed(&settings));
    EXPECT_EQ(after.c_cflag, settings.c_cflag);
    EXPECT_EQ(after.c_iflag, settings.c_iflag);
    EXPECT_EQ(after.c_lflag, settings.c_lflag);

    TEmulator returned(dir, {"--no-pacing", "--link", LinkPath()}, "returned");
    const std::vector<int> expected = ReattachWire();
    EXPECT_TRUE(WaitUntil([&] { return returned.Received().size() >= expected.size(); }))
        << program->Stderr();
    ExpectOrderlyEnd();
    ::close(opens);
    ::close(master);
    ::close(slave);
}

// The device comes back under another [Ports] path that did not exist when it went: it is found
// there, and hears what a device returning on its old path hears.
TEST_F(LostAndFound, DeviceComingBackUnderANewPathIsFound) {
    const std::string newPath = (dir / "ttyReturned").string();
    StartDeviceAndProgram(newPath);
    device.reset();
    TEmulator returned(dir, {"--no-pacing", "--link", newPath}, "returned");

    const std::vector<int> expected = ReattachWire();
    ASSERT_TRUE(WaitUntil([&] { return returned.Received().size() >= expected.size(); }))
        << "received " << ::testing::PrintToString(returned.Received()) << "\n"
        << program->Stderr();
    EXPECT_EQ(Head(returned.Received(), expected.size()), expected);
    ExpectOrderlyEnd();
}

// A port that appears while the device is away but that another program has locked is not probed:
// it is named as in use, once, and tried again at every round without being touched. Once the
// other program lets it go, the device behind it is found.
TEST_F(LostAndFound, NewPortLockedByAnotherProgramIsSkippedAndNamedUntilFree) {
    const std::string newPath = (dir / "ttyReturned").string();
    StartDeviceAndProgram(newPath);
    device.reset();
    TEmulator returned(dir, {"--no-pacing", "--link", (dir / "hidden").string()}, "returned");
    const int holder = ::open(returned.Port().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    fs::create_symlink(fs::canonical(returned.Port()), newPath);

    const std::string named = newPath + " is in use by another program.\n";
    ASSERT_TRUE(WaitUntil([&] { return program->Stderr().find(named) != std::string::npos; }))
        << program->Stderr();
    std::this_thread::sleep_for(std::chrono::milliseconds(4500)); // two more rounds
    EXPECT_EQ(returned.Received(), std::vector<int>{});
    const std::string errors = program->Stderr();
    EXPECT_EQ(errors.find(named), errors.rfind(named)) << "named once: " << errors;

    ::close(holder);
    const std::vector<int> expected = ReattachWire();
    ASSERT_TRUE(WaitUntil([&] { return returned.Received().size() >= expected.size(); }))
        << program->Stderr();
    EXPECT_EQ(Head(returned.Received(), expected.size()), expected);
    ExpectOrderlyEnd();
}

// A stop that meets a device going away at the same moment, or a program that has been looking for
// its device for a while: the shutdown still runs in order and the modes are saved.
struct TShutdownCase {
    const char* name;
    std::chrono::milliseconds searchingFor; // how long the device has been gone at the stop
};

class LossAtShutdown : public LostAndFound, public ::testing::WithParamInterface<TShutdownCase> {};

TEST_P(LossAtShutdown, ShutdownStaysOrdered) {
    StartDeviceAndProgram();
    device->Signal(SIGTERM);
    std::this_thread::sleep_for(GetParam().searchingFor); // sets the scene; nothing is measured
    ExpectOrderlyEnd();
}

INSTANTIATE_TEST_SUITE_P(Moments, LossAtShutdown,
                         ::testing::Values(TShutdownCase{"TogetherWithTheStop", std::chrono::milliseconds(0)},
                                           TShutdownCase{"WhileSearching", std::chrono::milliseconds(2500)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EndToEnd, PortInUseByAnotherProgramIsNamedUnderTheFailureMessage) {
    TTempDir dir;
    TEmulator device(dir, {"--no-pacing"});
    const int holder = ::open(device.Port().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0); // as another serial program would
    TProgram program(dir, PortsSection(device.Port()));

    const std::string expected =
        "Couldn't find any Kovarins ???\n" + device.Port() + " is in use by another program.\n";
    ASSERT_TRUE(WaitUntil([&] { return program.Stderr().find(expected) != std::string::npos; }))
        << program.Stderr();
    program.Process().Signal(SIGTERM);
    EXPECT_EQ(program.Process().WaitForExit(), 1);
    ::close(holder);
}

} // namespace
} // namespace kovarin::e2e
