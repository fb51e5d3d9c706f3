// The real program following the real emulator through an unplugging, a hang-up and a shutdown
// that meets a lost device; and a port held by another program named in the scan's message.

#include "ProcessHarness.h"

#include <gtest/gtest.h>

#include <memory>

#include <sys/file.h>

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
    void StartDeviceAndProgram() {
        device =
            std::make_unique<TEmulator>(dir, std::vector<std::string>{"--no-pacing", "--link", LinkPath()});
        ASSERT_EQ(PresetDevice(device->PtyPath(), {22, 1, 17, 60})[5], 1);
        const std::size_t before = device->Received().size();
        program = std::make_unique<TProgram>(dir, PortsSection(LinkPath()) + "[Channels]\n" + ModeLine(0, 1));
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
    device->Process().Signal(SIGUSR1); // hang up; a new terminal is behind the link at once
    const std::vector<int> expected = ReattachWire();
    ASSERT_TRUE(WaitUntil([&] { return device->ReceivedAfter("hangup", 1).size() >= expected.size(); }))
        << "received " << ::testing::PrintToString(device->Received());
    EXPECT_EQ(Head(device->ReceivedAfter("hangup", 1), expected.size()), expected);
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
    device->Process().Signal(SIGTERM);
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
    const int holder = ::open(device.PtyPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0); // as another serial program would
    TProgram program(dir, PortsSection(device.PtyPath()));

    const std::string expected =
        "Couldn't find any Kovarins ???\n" + device.PtyPath() + " is in use by another program.\n";
    ASSERT_TRUE(WaitUntil([&] { return program.Stderr().find(expected) != std::string::npos; }))
        << program.Stderr();
    program.Process().Signal(SIGTERM);
    EXPECT_EQ(program.Process().WaitForExit(), 1);
    ::close(holder);
}

} // namespace
} // namespace kovarin::e2e
