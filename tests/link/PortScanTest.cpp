// SPDX-License-Identifier: GPL-3.0-or-later
// ScanPorts against a scripted serial port.

#include "device/PortScan.h"
#include "device/PortNames.h"
#include "device/Protocol.h"
#include "tests/support/ScriptedPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace kovarin {
namespace {

using test::DeviceProbeAnswer;
using test::TScriptedPort;

// What a path does when opened and probed; paths not given are absent.
struct TPortScript {
    // Left as they are, these defaults describe a port that opens and then stays silent.
    TOpenResult open = TOpenResult::Opened;
    std::vector<uint8_t> answer; // what arrives within the probe's time-out
};

// A port whose paths answer the probe (command 50) as scripted; a silent one returns at once.
void AddPort(TScriptedPort& link, const std::string& path, const TPortScript& script) {
    link.AddPath(path, script.open);
    // The answer is tied to the path, so several ports on one link can each answer differently.
    link.Script(cmdProbe, {script.answer}, path);
    // This setting takes no path and so holds for the whole link; repeating it for each added port
    // changes nothing.
    link.SetSilence(TScriptedPort::TSilence::ReturnsAtOnce);
}

// Numbers start at 1, so the last entry of a list of n is the port numbered n:
// NumberedPorts(3).back() is "/dev/port3". A count of 0 gives an empty list, on which back() must
// not be called.
std::vector<std::string> NumberedPorts(int count) {
    std::vector<std::string> paths;
    for (int n = 1; n <= count; ++n) {
        paths.push_back("/dev/port" + std::to_string(n));
    }
    return paths;
}

// GoogleTest builds a new fixture for each test, so ports scripted in one test are absent in the
// next. Script the ports first, then call Scan, then look at the log.
class PortScanTest : public ::testing::Test {
protected:
    // Takes the name from the same helper that Scan uses, so the scripted path and the scanned
    // path cannot differ. portNumber must be at least 1.
    void Script(int portNumber, const TPortScript& script) {
        AddPort(link, NumberedPorts(portNumber).back(), script);
    }
    // Hands over the ports in number order. Those without a script are absent, and the scan has to
    // step over them.
    TScanOutcome Scan(int portCount = PortCount) { return ScanPorts(link, NumberedPorts(portCount)); }
    std::vector<std::string> Log() const { return link.Events(); }

    TScriptedPort link;
};

TEST_F(PortScanTest, ProbesWithByte50AndReadsTenBytesWithin25Ms) {
    Script(1, {TOpenResult::Opened, DeviceProbeAnswer});
    const TScanOutcome outcome = Scan();

    EXPECT_TRUE(outcome.found);
    EXPECT_EQ(outcome.port, "/dev/port1");
    EXPECT_EQ(outcome.message, "");
    // The whole log is compared, so a second probe, a close or an attempt at port 2 would fail
    // here too.
    EXPECT_EQ(Log(), (std::vector<std::string>{"open /dev/port1", "send 50", "read 10/25ms"}));
    EXPECT_TRUE(link.IsOpen()) << "the found port stays open for the worker";
}

TEST_F(PortScanTest, FoundOnPort3AfterPorts1And2CannotBeOpened) {
    Script(1, {TOpenResult::Busy, {}});
    Script(2, {TOpenResult::Failed, {}});
    Script(3, {TOpenResult::Opened, DeviceProbeAnswer});
    const TScanOutcome outcome = Scan();

    EXPECT_TRUE(outcome.found);
    EXPECT_EQ(outcome.port, "/dev/port3");
    EXPECT_EQ(Log().front(), "open /dev/port1");
    // Log() returns a new vector at each call; begin() and end() must come from one copy, or the
    // count would run across two unrelated vectors.
    const std::vector<std::string> log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "send 50"), 1) << "only port 3 is probed";
}

TEST_F(PortScanTest, NineBytesCloseThePortAndTheScanGoesOn) {
    // Bytes 0, 1 and 5 hold the right values 18, 16 and 16, so the missing tenth byte is the only
    // reason to turn this answer down.
    Script(1, {TOpenResult::Opened, {18, 16, 0, 0, 0, 16, 0, 0, 0}});
    Script(2, {TOpenResult::Opened, DeviceProbeAnswer});
    const TScanOutcome outcome = Scan();

    EXPECT_TRUE(outcome.found);
    EXPECT_EQ(outcome.port, "/dev/port2");
    // Events 0 to 2 are the open, the send and the read of port 1, so the close must come at index
    // 3, before port 2 is opened.
    EXPECT_EQ(Log().at(3), "close /dev/port1");
}

// No answer at all is treated like one that is too short: the port is closed and the next one gets
// its turn.
TEST_F(PortScanTest, SilentPortIsClosedAndTheScanGoesOn) {
    Script(1, {TOpenResult::Opened, {}});
    Script(2, {TOpenResult::Opened, DeviceProbeAnswer});
    EXPECT_EQ(Scan().port, "/dev/port2");
    EXPECT_EQ(Log().at(3), "close /dev/port1");
}

// A full block with the wrong content ends the scan, unlike a short one. Only byte 5 is off, 17
// instead of 16, and port 2 would answer well, so a scan that went on would report a device and
// fail the test.
TEST_F(PortScanTest, TenBytesWithoutTheSignatureEndTheScan) {
    Script(1, {TOpenResult::Opened, {18, 16, 0, 0, 0, 17, 0, 0, 0, 0}});
    Script(2, {TOpenResult::Opened, DeviceProbeAnswer});
    const TScanOutcome outcome = Scan();

    EXPECT_FALSE(outcome.found);
    EXPECT_EQ(outcome.message, "Couldn't find any Kovarins ???");
    EXPECT_FALSE(link.WasOpened("/dev/port2")) << "later ports are not tried";
    EXPECT_FALSE(link.IsOpen()) << "the port is given back";
}

TEST_F(PortScanTest, Port16IsTriedAndThereIsNo17) {
    Script(16, {TOpenResult::Opened, DeviceProbeAnswer});
    EXPECT_EQ(Scan(16).port, "/dev/port16");

    // A separate link is needed because the first scan ended with port 16 found on the fixture's
    // link, where it would be found again before port 17 could matter.
    TScriptedPort other;
    AddPort(other, "/dev/port17", {TOpenResult::Opened, DeviceProbeAnswer});
    const TScanOutcome outcome = ScanPorts(other, NumberedPorts(17));
    EXPECT_FALSE(outcome.found);
    // Port 16 was not added to this link and is absent, so WasOpened counts the attempt, not its
    // success. Together with the next line it shows that the scan stops after 16 even when handed
    // 17 paths.
    EXPECT_TRUE(other.WasOpened("/dev/port16"));
    EXPECT_FALSE(other.WasOpened("/dev/port17"));
}

TEST_F(PortScanTest, PortsWithoutADeviceAreNotOpened) {
    // An empty string marks a number without a device. Index 5 is the sixth port, and it must be
    // the first event in the log: the five empty entries before it cause no open.
    std::vector<std::string> paths(PortCount);
    paths[5] = "/dev/port6";
    AddPort(link, "/dev/port6", {TOpenResult::Opened, DeviceProbeAnswer});
    EXPECT_EQ(ScanPorts(link, paths).port, "/dev/port6");
    EXPECT_EQ(Log().front(), "open /dev/port6");
    // An empty list is valid input as well and gives the usual first line.
    EXPECT_TRUE(ScanPorts(link, {}).message.starts_with("Couldn't find any Kovarins ???"));
}

TEST_F(PortScanTest, NothingFoundNamesThePortsThatLackPermission) {
    Script(1, {TOpenResult::NoPermission, {}});
    Script(2, {TOpenResult::Busy, {}});
    Script(3, {TOpenResult::NoPermission, {}});
    const TScanOutcome outcome = Scan();

    EXPECT_FALSE(outcome.found);
    // Busy ports come before the permission line, although port 1 was met before port 2. Ports
    // lacking permission share one line, in port order, so that the advice appears once.
    EXPECT_EQ(outcome.message, "Couldn't find any Kovarins ???\n"
                               "/dev/port2 is in use by another program.\n"
                               "No permission to open /dev/port1, /dev/port3: add your user to the 'dialout' "
                               "group (sudo usermod -aG dialout $USER) and log in again.");
}

// Ports held by another program are named one per line under the unchanged first line; ports that
// are absent, fail or stay silent are not named at all.
struct TBusyCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the suite.
    const char* name;
    std::vector<TOpenResult> ports; // ports 1, 2, ... as they open; Opened ones stay silent
    std::string message;
};

class BusyPortMessageTest : public ::testing::TestWithParam<TBusyCase> {};

TEST_P(BusyPortMessageTest, NamesEachBusyPortOnItsOwnLine) {
    TScriptedPort link;
    // Index i stands for port i + 1. Ports beyond the end of the list are not added, so the scan
    // finds them absent.
    for (size_t i = 0; i < GetParam().ports.size(); ++i) {
        AddPort(link, NumberedPorts(static_cast<int>(i) + 1).back(), {GetParam().ports[i], {}});
    }
    const TScanOutcome outcome = ScanPorts(link, NumberedPorts(PortCount));
    EXPECT_FALSE(outcome.found);
    EXPECT_EQ(outcome.message, GetParam().message);
}

// In the second case ports 1 and 4 are busy, port 2 opens but stays silent and port 3 fails, so
// just 1 and 4 are named, in that order and without a newline at the end.
INSTANTIATE_TEST_SUITE_P(
    Ports, BusyPortMessageTest,
    ::testing::Values(TBusyCase{"OneBusy",
                                {TOpenResult::Absent, TOpenResult::Busy},
                                "Couldn't find any Kovarins ???\n/dev/port2 is in use by another program."},
                      TBusyCase{
                          "TwoBusyInPortOrder",
                          {TOpenResult::Busy, TOpenResult::Opened, TOpenResult::Failed, TOpenResult::Busy},
                          "Couldn't find any Kovarins ???\n/dev/port1 is in use by another program.\n"
                          "/dev/port4 is in use by another program."},
                      TBusyCase{"NoneBusy",
                                {TOpenResult::Failed, TOpenResult::Opened, TOpenResult::Absent},
                                "Couldn't find any Kovarins ???"}),
    [](const auto& info) { return std::string(info.param.name); });

// The refusal on port 1 is noted before port 2 answers; success must drop it and leave the message
// empty.
TEST_F(PortScanTest, AFoundDeviceNeedsNoPermissionHint) {
    Script(1, {TOpenResult::NoPermission, {}});
    Script(2, {TOpenResult::Opened, DeviceProbeAnswer});
    EXPECT_EQ(Scan().message, "");
}

// The signature is bytes 0, 1 and 5 only; all other positions may hold anything.
struct TSignatureCase {
    // Ten bytes in each case, so that the length never decides the result.
    std::vector<uint8_t> answer;
    bool recognised;
};

class ProbeSignatureTest : public ::testing::TestWithParam<TSignatureCase> {};

TEST_P(ProbeSignatureTest, OnlyBytes0And1And5Count) {
    TScriptedPort link;
    AddPort(link, "/dev/port1", {TOpenResult::Opened, GetParam().answer});
    EXPECT_EQ(ScanPorts(link, {"/dev/port1"}).found, GetParam().recognised);
}

// The first three answers vary the free positions and must pass. The next three each spoil one
// signature byte: 0, 1, then 5. The sixth also puts 16 at positions 4 and 6, so a check that is
// off by one position would wrongly accept it.
INSTANTIATE_TEST_SUITE_P(Answers, ProbeSignatureTest,
                         ::testing::Values(TSignatureCase{{18, 16, 0, 0, 0, 16, 0, 0, 0, 0}, true},
                                           TSignatureCase{{18, 16, 255, 7, 99, 16, 1, 2, 3, 4}, true},
                                           TSignatureCase{{18, 16, 16, 16, 16, 16, 16, 16, 16, 16}, true},
                                           TSignatureCase{{17, 16, 0, 0, 0, 16, 0, 0, 0, 0}, false},
                                           TSignatureCase{{18, 17, 0, 0, 0, 16, 0, 0, 0, 0}, false},
                                           TSignatureCase{{18, 16, 0, 0, 16, 17, 16, 0, 0, 0}, false},
                                           TSignatureCase{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false}));

} // namespace
} // namespace kovarin
