// SPDX-License-Identifier: GPL-3.0-or-later
// Port numbers to device paths, over a fake /dev and /sys/class/tty in a temporary directory.

#include "device/PortNames.h"
#include "settings/IniFile.h"
#include "settings/ProgramSettings.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <unistd.h>

namespace kovarin {
namespace {

namespace fs = std::filesystem;

// A fresh temporary tree: <root>/dev and <root>/sys/class/tty.
class TFakeSystem {
public:
    // Both folders exist from the start, so a test that adds nothing has an empty system rather
    // than a missing one.
    TFakeSystem() {
        fs::create_directories(Dev());
        fs::create_directories(Sys());
    }

    std::string Dev() const { return root + "/dev"; }
    std::string Sys() const { return root + "/sys/class/tty"; }
    std::string DevPath(const std::string& name) const { return Dev() + "/" + name; }

    // A plain file with one zero byte takes the place of a device node, so these tests need a
    // listing that does not insist on a character device. The temporary stream closes the file at
    // the end of the statement.
    void AddDevice(const std::string& name) { std::ofstream(DevPath(name)).put('\0'); }

    // A ttyS entry in sysfs; uartType "" leaves out the `type` file.
    void AddSysEntry(const std::string& name, bool withDevice, const std::string& uartType) {
        const fs::path entry = fs::path(Sys()) / name;
        fs::create_directories(entry);
        if (withDevice) {
            fs::create_directories(fs::path(root) / "sys/devices/port" / name);
            // The link's target is a real folder made just before, so the link resolves. Without
            // withDevice the entry has no link at all.
            fs::create_directory_symlink(fs::path(root) / "sys/devices/port" / name, entry / "device");
        }
        if (!uartType.empty()) {
            std::ofstream(entry / "type") << uartType << "\n";
        }
    }
    void AddRealUart(const std::string& name) {
        AddDevice(name);
        AddSysEntry(name, true, "4"); // 16550A
    }

    // Must stay above root, whose initialiser reads the directory's path.
    test::TTempDir dir;
    std::string root = dir.Dir().string();
};

// One empty string for each port; empty means that the port has no path of its own and may be
// given a found device.
std::vector<std::string> NoExplicitPaths() {
    return std::vector<std::string>(PortCount);
}

// What the first few ports get; the rest must be "".
void ExpectPorts(const std::vector<std::string>& ports, const std::vector<std::string>& expectedStart) {
    // ASSERT leaves only this helper, which keeps the loop from running on a list of the wrong
    // size; the calling test goes on.
    ASSERT_EQ(ports.size(), static_cast<size_t>(PortCount));
    for (size_t i = 0; i < ports.size(); ++i) {
        const std::string expected = i < expectedStart.size() ? expectedStart[i] : "";
        EXPECT_EQ(ports[i], expected) << "port " << i + 1;
    }
}

class PortNamesTest : public ::testing::Test {
protected:
    std::vector<std::string> Paths(const std::vector<std::string>& names) const {
        std::vector<std::string> paths;
        for (const auto& name : names) {
            // An empty name stays empty, for a port without a device, instead of turning into the
            // path of the dev folder.
            paths.push_back(name.empty() ? "" : system.DevPath(name));
        }
        return paths;
    }
    TFakeSystem system;
};

TEST_F(PortNamesTest, UsbThenAcmThenRealUartsEachInNumericOrder) {
    // Created out of order on purpose. Numbers must be compared as numbers: sorted as text,
    // ttyUSB10 would come before ttyUSB2.
    for (const char* name : {"ttyS0", "ttyACM1", "ttyACM0", "ttyUSB10", "ttyUSB2", "ttyUSB0"}) {
        system.AddDevice(name);
    }
    // Only the ttyS port gets a sysfs entry; the USB and ACM devices are expected in the list
    // without one.
    system.AddSysEntry("ttyS0", true, "4");
    // Not serial ports of ours: other terminals, and names that only start like one.
    for (const char* name : {"tty5", "ttyUSB", "ttyUSBx1", "ttyACM1a", "console"}) {
        system.AddDevice(name);
    }

    ExpectPorts(AssignPortPaths(NoExplicitPaths(), system.Dev(), system.Sys()),
                Paths({"ttyUSB0", "ttyUSB2", "ttyUSB10", "ttyACM0", "ttyACM1", "ttyS0"}));
}

TEST_F(PortNamesTest, BuiltInPortsWithoutAUartAreSkipped) {
    system.AddRealUart("ttyS0");
    system.AddDevice("ttyS1");
    system.AddSysEntry("ttyS1", true, "0"); // the kernel's placeholder: UART type unknown
    system.AddDevice("ttyS2");
    system.AddSysEntry("ttyS2", false, "4"); // no device behind it
    system.AddDevice("ttyS3");               // no sysfs entry at all
    system.AddDevice("ttyS4");
    system.AddSysEntry("ttyS4", true, ""); // no type to tell
    // Like ttyS0 it has all three: the device file, the device link and a type other than 0. Each
    // port between them lacks at least one.
    system.AddRealUart("ttyS12");

    EXPECT_EQ(ListSerialDevices(system.Dev(), system.Sys()), Paths({"ttyS0", "ttyS12"}));
}

TEST_F(PortNamesTest, ExplicitPathsWinAndTheRestFillTheGaps) {
    system.AddDevice("ttyUSB0");
    system.AddDevice("ttyUSB1");
    system.AddDevice("ttyACM0");
    std::vector<std::string> explicitPaths = NoExplicitPaths();
    // Index 1 is port 2 and index 3 is port 4. The test creates neither path, and both must come
    // back unchanged, while the found devices go to ports 1, 3 and 5 in their usual order.
    explicitPaths[1] = "/dev/kovarin-board";
    explicitPaths[3] = "/elsewhere/ttyX";

    ExpectPorts(AssignPortPaths(explicitPaths, system.Dev(), system.Sys()),
                {system.DevPath("ttyUSB0"), "/dev/kovarin-board", system.DevPath("ttyUSB1"),
                 "/elsewhere/ttyX", system.DevPath("ttyACM0")});
}

TEST_F(PortNamesTest, DeviceNamedExplicitlyIsNotAssignedTwice) {
    system.AddDevice("ttyUSB0");
    system.AddDevice("ttyUSB1");
    system.AddDevice("ttyUSB2");
    fs::create_directories(system.Dev() + "/serial/by-id");
    const std::string byId = system.Dev() + "/serial/by-id/usb-Velmor_Kovarin-if00";
    // The relative target counts from the by-id folder: two levels up is the dev folder, so the
    // link leads to ttyUSB1.
    fs::create_symlink("../../ttyUSB1", byId);
    std::vector<std::string> explicitPaths = NoExplicitPaths();
    explicitPaths[4] = byId;                        // a link to ttyUSB1
    explicitPaths[5] = system.Dev() + "/./ttyUSB2"; // ttyUSB2, spelt differently

    // Two of the three devices are taken under other spellings, so only ttyUSB0 is left for port 1
    // and ports 2 to 4 stay empty. The explicit ports keep the spelling they were given.
    ExpectPorts(AssignPortPaths(explicitPaths, system.Dev(), system.Sys()),
                {system.DevPath("ttyUSB0"), "", "", "", byId, explicitPaths[5]});
}

TEST_F(PortNamesTest, AtMostSixteenPorts) {
    for (int n = 0; n < 20; ++n) {
        system.AddDevice("ttyUSB" + std::to_string(n));
    }
    const auto ports = AssignPortPaths(NoExplicitPaths(), system.Dev(), system.Sys());
    ASSERT_EQ(ports.size(), static_cast<size_t>(PortCount));
    // Twenty devices compete for sixteen ports: ttyUSB0 goes to port 1 and ttyUSB15 to port 16,
    // and the last four get none.
    EXPECT_EQ(ports.back(), system.DevPath("ttyUSB15"));
}

TEST_F(PortNamesTest, NoDevDirectoryGivesNoPorts) {
    // A folder that cannot be listed has to give sixteen empty ports, not an exception.
    ExpectPorts(AssignPortPaths(NoExplicitPaths(), system.root + "/missing", system.Sys()), {});
}

TEST_F(PortNamesTest, ExplicitPathsComeFromThePortsSection) {
    system.AddDevice("ttyUSB0");
    system.AddDevice("ttyUSB1");
    const std::string iniPath = system.root + "/KOVARIN.INI";
    // COM1 fills index 0 and COM3 index 2; the empty COM4 counts as not set. With ttyUSB1 taken by
    // port 1, ttyUSB0 goes to port 2, and nothing is left for port 4. The file is closed at the
    // end of this statement, before TIniFile reads it.
    std::ofstream(iniPath) << "[Ports]\nCOM1=" << system.DevPath("ttyUSB1")
                           << "\nCOM3=/dev/ttyKovarin\nCOM4=\n";

    ExpectPorts(AssignPortPaths(ReadPortPaths(TIniFile(iniPath)), system.Dev(), system.Sys()),
                {system.DevPath("ttyUSB1"), system.DevPath("ttyUSB0"), "/dev/ttyKovarin"});
}

} // namespace
} // namespace kovarin
