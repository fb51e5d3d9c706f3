// TSerialLink on real pseudo-terminals.

#include "TestPty.h"

#include "device/SerialLink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace kovarin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::TTestPty;

class SerialLinkTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty.Ready()); }

    void OpenLink() { ASSERT_EQ(link.Open(pty.SlavePath()), TOpenResult::Opened); }

    TTestPty pty;
    TSerialLink link;
    std::array<uint8_t, 16> buffer{};
};

TEST_F(SerialLinkTest, OpenSetsRaw9600EightNoneOneWithoutFlowControl) {
    OpenLink();
    const termios line = pty.LineSettings();

    EXPECT_EQ(cfgetispeed(&line), B9600);
    EXPECT_EQ(cfgetospeed(&line), B9600);
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(line.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u);
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(line.c_cc[VMIN], 0);
    EXPECT_EQ(line.c_cc[VTIME], 0);
    EXPECT_TRUE(link.IsOpen());
}

TEST_F(SerialLinkTest, CloseGivesThePortItsPriorStateBack) {
    termios prior = pty.LineSettings();
    cfsetispeed(&prior, B19200);
    cfsetospeed(&prior, B19200);
    prior.c_cflag = (prior.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB;
    prior.c_lflag |= ICANON | ECHO;
    prior.c_cc[VMIN] = 3;
    pty.SetLineSettings(prior);
    const termios before = pty.LineSettings();

    OpenLink();
    ASSERT_TRUE(link.priorTimeouts().has_value());
    EXPECT_EQ(link.priorTimeouts()->c_cflag, before.c_cflag);
    link.RestoreAndClose();

    const termios after = pty.LineSettings();
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(cfgetospeed(&after), B19200);
    EXPECT_EQ(after.c_cc[VMIN], 3);
    EXPECT_FALSE(link.IsOpen());
}

TEST_F(SerialLinkTest, PortHeldByAnotherOpenIsBusyUntilReleased) {
    OpenLink();
    TSerialLink second;
    EXPECT_EQ(second.Open(pty.SlavePath()), TOpenResult::Busy);
    EXPECT_FALSE(second.IsOpen());

    link.RestoreAndClose();
    EXPECT_EQ(second.Open(pty.SlavePath()), TOpenResult::Opened);
}

TEST_F(SerialLinkTest, SentBytesReachTheDevice) {
    OpenLink();
    link.SendByte(50);
    link.SendByte(0);
    link.SendByte(255);
    EXPECT_EQ(pty.Receive(3), (std::vector<uint8_t>{50, 0, 255}));
}

TEST_F(SerialLinkTest, ReadReturnsAWholeBlockThenWhatIsLeft) {
    OpenLink();
    ASSERT_TRUE(pty.Send({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));

    // The first read ends as soon as its 10 bytes are there; the generous time-outs only matter
    // on a machine too busy to deliver them.
    ASSERT_EQ(link.Read(buffer.data(), 10, 5000), 10);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[9], 10);

    buffer.fill(0);
    ASSERT_EQ(link.Read(buffer.data(), 10, 1000), 3);
    EXPECT_EQ(buffer[0], 11);
    EXPECT_EQ(buffer[2], 13);
    EXPECT_EQ(buffer[3], 0) << "positions past what arrived stay as they were";
}

TEST_F(SerialLinkTest, BytesArrivingDuringTheReadAreCollected) {
    OpenLink();
    ASSERT_TRUE(pty.Send({1, 2, 3, 4}));
    std::atomic<bool> readStarted{false};
    int received = -1;
    std::thread reader([&] {
        readStarted = true;
        received = link.Read(buffer.data(), 10, 5000);
    });
    while (!readStarted) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(50ms); // most likely waiting by now; correct either way
    ASSERT_TRUE(pty.Send({5, 6, 7, 8, 9, 10}));
    reader.join();
    EXPECT_EQ(received, 10);
    EXPECT_EQ(buffer[9], 10);
}

TEST_F(SerialLinkTest, AfterCloseSendAndReadDoNothing) {
    OpenLink();
    link.RestoreAndClose();
    link.RestoreAndClose(); // twice is harmless

    link.SendByte(0x77);
    buffer.fill(0xAA);
    EXPECT_EQ(link.Read(buffer.data(), 10, 20), 0);
    EXPECT_EQ(buffer[0], 0xAA);
    EXPECT_FALSE(link.IsOpen());
    // Only the marker reaches the device: the byte sent after the close went nowhere.
    EXPECT_EQ(pty.ReceiveUpToMarker('M'), (std::vector<uint8_t>{'M'}));
}

TEST_F(SerialLinkTest, ReopenedLinkReadsAgain) {
    OpenLink();
    link.RestoreAndClose();
    OpenLink();
    ASSERT_TRUE(pty.Send({18, 16, 0, 0, 0, 16, 0, 0, 0, 0}));
    EXPECT_EQ(link.Read(buffer.data(), 10, 5000), 10);
}

// A caller that loops over reads (the worker skips its pause after an empty read) must not spin:
// each read of a dead or closed port takes its whole time-out. Only lower bounds are checked.
TEST_F(SerialLinkTest, ReadOfAHungUpPortWaitsOutItsTimeout) {
    OpenLink();
    pty.HangUp();
    for (int round = 0; round < 3; ++round) {
        const auto start = Clock::now();
        EXPECT_EQ(link.Read(buffer.data(), 10, 30), 0);
        EXPECT_GE(Clock::now() - start, 30ms) << "round " << round;
    }
    link.SendByte(50); // goes nowhere, and returns
    link.RestoreAndClose();
    EXPECT_FALSE(link.IsOpen());
}

TEST_F(SerialLinkTest, ReadOfAClosedPortWaitsOutItsTimeout) {
    for (int round = 0; round < 3; ++round) {
        const auto start = Clock::now();
        EXPECT_EQ(link.Read(buffer.data(), 10, 30), 0);
        EXPECT_GE(Clock::now() - start, 30ms) << "round " << round;
    }
}

TEST_F(SerialLinkTest, CloseDoesNotWaitForAReadInFlight) {
    OpenLink();
    std::atomic<bool> readStarted{false};
    std::atomic<bool> readReturned{false};
    int received = -1;
    std::thread reader([&] {
        readStarted = true;
        received = link.Read(buffer.data(), 10, 2000);
        readReturned = true;
    });
    while (!readStarted) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(50ms); // most likely inside poll() by now; correct either way

    link.RestoreAndClose();
    // Had the close waited for the reader, the 2 s read would be over already.
    EXPECT_FALSE(readReturned);
    EXPECT_FALSE(link.IsOpen());
    reader.join();
    EXPECT_EQ(received, 0);
}

struct TOpenFailureCase {
    const char* name;
    const char* path;
    TOpenResult expected;
};

class SerialLinkOpenFailureTest : public ::testing::TestWithParam<TOpenFailureCase> {};

int OpenDescriptorCount() {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                          std::filesystem::directory_iterator()));
}

TEST_P(SerialLinkOpenFailureTest, ReportsWhyAndLeaksNothing) {
    if (GetParam().expected != TOpenResult::Absent && !std::filesystem::exists(GetParam().path)) {
        GTEST_SKIP() << GetParam().path << " does not exist here";
    }
    const int descriptorsBefore = OpenDescriptorCount();
    TSerialLink link;
    EXPECT_EQ(link.Open(GetParam().path), GetParam().expected);
    EXPECT_FALSE(link.IsOpen());
    link.RestoreAndClose();
    EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore + 1) << "only the link's own wake-up descriptor";
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SerialLinkOpenFailureTest,
    ::testing::Values(TOpenFailureCase{"Missing", "/dev/ttyKovarinMissing7", TOpenResult::Absent},
                      // sysfs refuses writing a read-only attribute even to root
                      TOpenFailureCase{"ReadOnly", "/sys/kernel/uevent_seqnum", TOpenResult::NoPermission},
                      // opens, but is no terminal: nothing to set up, nothing to probe
                      TOpenFailureCase{"NotATerminal", "/dev/null", TOpenResult::Failed}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kovarin
