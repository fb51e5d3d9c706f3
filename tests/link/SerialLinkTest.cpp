// SPDX-License-Identifier: GPL-3.0-or-later
// TSerialLink on real pseudo-terminals.

#include "TestPty.h"

#include "device/SerialLink.h"
#include "tests/support/ProcStats.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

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

// Another program that locked the port, without TIOCEXCL (as serial programs using flock do): the
// link finds the lock before it changes anything, so the other program's line settings and unread
// input stay as they were, and the port is not left exclusive.
TEST_F(SerialLinkTest, PortLockedByAnotherProgramIsBusyAndUntouched) {
    const int other = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    termios settings{};
    ASSERT_EQ(tcgetattr(other, &settings), 0);
    cfmakeraw(&settings);
    cfsetspeed(&settings, B115200);
    ASSERT_EQ(tcsetattr(other, TCSANOW, &settings), 0);
    ASSERT_TRUE(pty.Send({1, 2, 3, 4, 5}));
    ASSERT_EQ(tcgetattr(other, &settings), 0);
    int unread = 0;
    for (int tries = 0; tries < 500 && unread < 5; ++tries) { // the terminal hands input on a moment later
        std::this_thread::sleep_for(10ms);
        ASSERT_EQ(ioctl(other, FIONREAD, &unread), 0);
    }
    ASSERT_EQ(unread, 5);

    EXPECT_EQ(link.Open(pty.SlavePath()), TOpenResult::Busy);
    EXPECT_FALSE(link.IsOpen());
    ASSERT_EQ(ioctl(other, FIONREAD, &unread), 0);
    EXPECT_EQ(unread, 5);
    const termios after = pty.LineSettings();
    EXPECT_EQ(cfgetispeed(&after), B115200);
    EXPECT_EQ(after.c_iflag, settings.c_iflag);
    EXPECT_EQ(after.c_lflag, settings.c_lflag);
    int exclusive = -1;
    ASSERT_EQ(ioctl(other, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    close(other);
}

// The port the link keeps is exclusive (TIOCEXCL: a later open fails with EBUSY, except for root)
// and locked; giving it back lifts both.
TEST_F(SerialLinkTest, KeptPortIsExclusiveAndLockedUntilGivenBack) {
    OpenLink();
    const int other = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (other < 0) {
        EXPECT_EQ(errno, EBUSY);
        link.RestoreAndClose();
        return; // not root: TIOCEXCL itself kept the open out
    }
    int exclusive = -1;
    ASSERT_EQ(ioctl(other, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    link.RestoreAndClose();
    ASSERT_EQ(ioctl(other, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
}

TEST_F(SerialLinkTest, SentBytesReachTheDevice) {
    OpenLink();
    link.SendByte(50);
    link.SendByte(0);
    link.SendByte(255);
    EXPECT_EQ(pty.Receive(3), (std::vector<uint8_t>{50, 0, 255}));
}

// The answer to a request cannot have come before the request and its own bytes have crossed the
// line: at most 11 byte times after the send for a 10-byte answer, and none before anything is sent.
TEST_F(SerialLinkTest, AnswerTimeCountsFromTheLastByteSent) {
    OpenLink();
    EXPECT_EQ(link.AnswerTime(10), 0ns) << "nothing sent yet";
    link.SendByte(49);
    const std::chrono::nanoseconds due = link.AnswerTime(10);
    EXPECT_LE(due, 11 * TSerialLink::ByteTime);
    std::this_thread::sleep_for(11 * TSerialLink::ByteTime);
    EXPECT_EQ(link.AnswerTime(10), 0ns) << "the line time is over";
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

TEST_F(SerialLinkTest, DiscardInputDropsWhatHasArrivedButNotWhatComesAfter) {
    OpenLink();
    ASSERT_TRUE(pty.Send({99, 98, 97}));
    // The bytes are in the terminal's input once a read could see them: wait for the first one.
    ASSERT_EQ(link.Read(buffer.data(), 1, 5000), 1);
    std::this_thread::sleep_for(20ms); // the other two follow at once on a pty; correct either way
    link.DiscardInput();
    ASSERT_TRUE(pty.Send({18, 16, 0, 0, 0, 16, 0, 0, 0, 0}));
    ASSERT_EQ(link.Read(buffer.data(), 10, 5000), 10);
    EXPECT_EQ(buffer[0], 18) << "the block starts right after the discarded bytes";
    EXPECT_TRUE(link.IsOpen());
    EXPECT_FALSE(link.IsLost());
}

TEST_F(SerialLinkTest, CloseForGoodRefusesEveryLaterOpen) {
    OpenLink();
    link.CloseForGood();
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.Open(pty.SlavePath()), TOpenResult::Failed);
    EXPECT_FALSE(link.IsOpen());
    TSerialLink other;
    EXPECT_EQ(other.Open(pty.SlavePath()), TOpenResult::Opened) << "the refused open holds nothing";
}

using test::OpenDescriptorCount;

// Unplugging shows as a hang-up of the terminal: reads and writes fail with EIO. Whichever operation
// meets it first, the link counts as lost, its descriptor is closed at once, and nothing the link
// does later reaches whatever file the system opens under the same number.
enum class TMeetsLoss { Read, ReadInFlight, Send, DiscardInput };

struct TLossCase {
    const char* name;
    TMeetsLoss operation;
};

class SerialLinkLossTest : public ::testing::TestWithParam<TLossCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ready());
        ASSERT_EQ(link.Open(pty.SlavePath()), TOpenResult::Opened);
    }

    void MeetLoss() {
        switch (GetParam().operation) {
        case TMeetsLoss::Read:
            pty.HangUp();
            link.Read(buffer.data(), 10, 30);
            break;
        case TMeetsLoss::ReadInFlight: {
            std::thread reader([&] { link.Read(buffer.data(), 10, 400); });
            std::this_thread::sleep_for(50ms); // most likely waiting in poll() by now; correct either way
            pty.HangUp();
            reader.join();
            break;
        }
        case TMeetsLoss::Send:
            pty.HangUp();
            link.SendByte(50);
            break;
        case TMeetsLoss::DiscardInput:
            pty.HangUp();
            link.DiscardInput();
            link.SendByte(50); // a flush may succeed on a hung-up terminal; the send then fails
            break;
        }
    }

    TTestPty pty;
    TSerialLink link;
    std::array<uint8_t, 16> buffer{};
};

TEST_P(SerialLinkLossTest, ClosesTheDescriptorOnceAndNeverTouchesItsNumberAgain) {
    const int descriptorsWhileOpen = OpenDescriptorCount();
    MeetLoss();
    EXPECT_TRUE(link.IsLost());
    EXPECT_FALSE(link.IsOpen());
    // Two fewer: the device's side of the terminal (the unplugging) and the port's descriptor.
    EXPECT_EQ(OpenDescriptorCount(), descriptorsWhileOpen - 2) << "the port's descriptor is closed";

    // The system hands the lowest free number to the next open: most likely the port's old one.
    char name[] = "/tmp/kovarin-loss-XXXXXX";
    const int stranger = mkostemp(name, O_CLOEXEC);
    ASSERT_GE(stranger, 0);
    unlink(name);

    link.SendByte(0x77);
    link.DiscardInput();
    EXPECT_EQ(link.Read(buffer.data(), 10, 10), 0);
    link.RestoreAndClose();
    link.RestoreAndClose();

    EXPECT_EQ(fcntl(stranger, F_GETFD), FD_CLOEXEC) << "still open: the link closed nothing more";
    EXPECT_EQ(lseek(stranger, 0, SEEK_END), 0) << "nothing was written into it";
    close(stranger);
    EXPECT_FALSE(link.IsLost()) << "the owner's close takes the loss note back";
}

INSTANTIATE_TEST_SUITE_P(Operations, SerialLinkLossTest,
                         ::testing::Values(TLossCase{"Read", TMeetsLoss::Read},
                                           TLossCase{"ReadInFlight", TMeetsLoss::ReadInFlight},
                                           TLossCase{"Send", TMeetsLoss::Send},
                                           TLossCase{"DiscardInput", TMeetsLoss::DiscardInput}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialLinkTest, AnOrdinaryTimeOutIsNoLoss) {
    OpenLink();
    EXPECT_EQ(link.Read(buffer.data(), 10, 30), 0);
    link.SendByte(49);
    EXPECT_FALSE(link.IsLost());
    EXPECT_TRUE(link.IsOpen());
}

// A path that no longer names a terminal device (the adapter's name now taken by a leftover file)
// is no port: the open fails, the file is neither locked nor changed, and nothing stays open.
TEST(SerialLinkOtherFiles, PathsThatAreNotDevicesAreNotPorts) {
    const test::TTempDir temp;
    const std::filesystem::path dir = temp.Dir();
    const std::string regular = (dir / "ttyUSB0").string();
    const std::string fifo = (dir / "ttyUSB1").string();
    std::ofstream(regular) << "keep";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    for (const std::string& path : {regular, fifo, dir.string()}) {
        const int descriptorsBefore = OpenDescriptorCount();
        TSerialLink link;
        EXPECT_EQ(link.Open(path), TOpenResult::Failed) << path;
        EXPECT_FALSE(link.IsOpen()) << path;
        EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore + 1)
            << path << ": only the link's wake-up descriptor";
    }
    const int check = open(regular.c_str(), O_RDONLY);
    EXPECT_EQ(flock(check, LOCK_EX | LOCK_NB), 0) << "not left locked";
    close(check);
    std::ifstream in(regular);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "keep");
}

struct TOpenFailureCase {
    const char* name;
    const char* path;
    TOpenResult expected;
};

class SerialLinkOpenFailureTest : public ::testing::TestWithParam<TOpenFailureCase> {};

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
