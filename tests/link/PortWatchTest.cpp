// SPDX-License-Identifier: GPL-3.0-or-later
// The port watch over a fake /dev, /sys/class/tty and [Ports] folders in a temporary directory:
// what appears after the link last answered well is listed, once; nothing else is.

#include "device/PortWatch.h"
#include "tests/support/ProcStats.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace kovarin {
namespace {

namespace fs = std::filesystem;

using test::OpenDescriptorCount;

class PortWatchTest : public ::testing::Test {
protected:
    PortWatchTest() {
        fs::create_directories(Dev());
        fs::create_directories(Sys());
    }

    std::string Dev() const { return root + "/dev"; }
    std::string Sys() const { return root + "/sys/class/tty"; }
    std::string At(const std::string& relative) const { return root + "/" + relative; }
    std::string DevPath(const std::string& name) const { return Dev() + "/" + name; }

    // A stand-in for a device node: the watch never opens what it sees, so a file does.
    static void Make(const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path).put('\0');
    }
    static void Link(const std::string& path, const std::string& target) {
        fs::create_directories(fs::path(path).parent_path());
        fs::create_symlink(target, path);
    }
    void AddRealUart(const std::string& name) {
        const fs::path entry = fs::path(Sys()) / name;
        fs::create_directories(entry);
        fs::create_directory_symlink(Dev(), entry / "device");
        std::ofstream(entry / "type") << "4\n"; // 16550A
        Make(DevPath(name));
    }

    TPortWatch Watch(std::vector<std::string> explicitPaths, bool usualOrder) const {
        return TPortWatch({std::move(explicitPaths), usualOrder, Dev(), Sys()});
    }

    test::TTempDir dir;
    std::string root = dir.Dir().string();
};

// Ports of the usual order that appear after the link answered well; a node removed and made again
// under the same name counts, one that came and went does not, and names outside the usual order
// never do.
TEST_F(PortWatchTest, UsualOrderListsWhatAppearedSinceTheLinkAnsweredWell) {
    Make(DevPath("ttyUSB0"));
    Make(DevPath("ttyACM0"));
    TPortWatch watch = Watch({}, true);
    Make(DevPath("ttyUSB2")); // plugged in while the device was connected
    watch.Settle();

    Make(DevPath("ttyUSB1"));
    for (const char* name : {"ttyUSBx", "tty5", "ttyS3", "console"}) { // ttyS3 has no UART behind it
        Make(DevPath(name));
    }
    AddRealUart("ttyS4");
    fs::remove(DevPath("ttyACM0"));
    Make(DevPath("ttyACM0"));
    Make(DevPath("ttyUSB9"));
    fs::remove(DevPath("ttyUSB9"));

    EXPECT_EQ(watch.TakeAppeared(),
              (std::vector<std::string>{DevPath("ttyUSB1"), DevPath("ttyS4"), DevPath("ttyACM0")}));
    EXPECT_EQ(watch.TakeAppeared(), std::vector<std::string>{}) << "each appearance is listed once";
}

// [Ports] paths in any folder: one that appears is listed, whatever else appears beside it is not;
// a link to a node that is not there is left out quietly; a folder that did not exist yet, or that
// udev removed with its last link, is watched once it exists, and what it holds then is new.
TEST_F(PortWatchTest, PortsPathsInAnyFolderIncludingOnesThatComeAndGo) {
    const std::string mine = At("home/kovarin"), dangling = At("serial/by-id/usb-B"),
                      byId = At("serial/by-id/usb-A"), later = At("later/ttyKovarin");
    Make(DevPath("ttyUSB0"));
    Link(byId, DevPath("ttyUSB0"));
    fs::create_directories(At("home"));
    TPortWatch watch = Watch({mine, later, byId, dangling}, false);
    watch.Settle();

    Link(mine, DevPath("ttyUSB0"));
    Make(At("home/other"));
    Link(dangling, DevPath("ttyUSB7"));
    Make(DevPath("ttyUSB3")); // the usual order is not watched: all numbers are taken
    Make(later);
    EXPECT_EQ(watch.TakeAppeared(), (std::vector<std::string>{mine, later}));

    fs::remove_all(At("serial"));
    EXPECT_EQ(watch.TakeAppeared(), std::vector<std::string>{});
    Link(byId, DevPath("ttyUSB0"));
    EXPECT_EQ(watch.TakeAppeared(), std::vector<std::string>{byId});
    EXPECT_EQ(watch.TakeAppeared(), std::vector<std::string>{});
}

// A folder that came while the link answered well holds nothing new.
TEST_F(PortWatchTest, FolderThatCameWhileConnectedHoldsNothingNew) {
    const std::string byId = At("serial/by-id/usb-A");
    TPortWatch watch = Watch({byId}, false);
    Link(byId, DevPath("ttyUSB0"));
    Make(DevPath("ttyUSB0"));
    watch.Settle();
    EXPECT_EQ(watch.TakeAppeared(), std::vector<std::string>{});
}

// The adapter comes back as a node and a stable link to it: it is listed once, under the name the
// user gave it in [Ports].
TEST_F(PortWatchTest, OnePortUnderTwoNamesIsListedOnceUnderItsPortsName) {
    const std::string byId = At("serial/by-id/usb-A");
    TPortWatch watch = Watch({byId}, true);
    watch.Settle();
    Make(DevPath("ttyUSB4"));
    Link(byId, DevPath("ttyUSB4"));
    EXPECT_EQ(watch.TakeAppeared(), std::vector<std::string>{byId});
}

// A hundred ports made and removed within a moment leave nothing to probe; a hundred that stay are
// listed once each. The watch holds one descriptor, whatever it watches, and gives it back.
TEST_F(PortWatchTest, BurstOfPortsCostsNoDescriptorAndListsEachOnce) {
    const int before = OpenDescriptorCount();
    {
        TPortWatch watch = Watch({At("home/a"), At("other/b"), At("third/c")}, true);
        EXPECT_EQ(OpenDescriptorCount(), before + 1);
        watch.Settle();
        for (int n = 0; n < 100; ++n) {
            Make(DevPath("ttyUSB" + std::to_string(n)));
            fs::remove(DevPath("ttyUSB" + std::to_string(n)));
        }
        EXPECT_EQ(watch.TakeAppeared(), std::vector<std::string>{});
        std::vector<std::string> expected;
        for (int n = 0; n < 100; ++n) {
            expected.push_back(DevPath("ttyACM" + std::to_string(n)));
            Make(expected.back());
        }
        EXPECT_EQ(watch.TakeAppeared(), expected);
        EXPECT_EQ(watch.TakeAppeared(), std::vector<std::string>{});
        EXPECT_EQ(OpenDescriptorCount(), before + 1);
    }
    EXPECT_EQ(OpenDescriptorCount(), before);
}

} // namespace
} // namespace kovarin
