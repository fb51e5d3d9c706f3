// SPDX-License-Identifier: GPL-3.0-or-later
// The port scan's and the port watch's path operations, which avoid std::filesystem, against what
// std::filesystem gives for the same paths: lexically, and over a temporary tree with links, a
// missing part and a folder that may not be looked into.

#include "device/PosixPaths.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace kovarin {
namespace {

namespace fs = std::filesystem;

// Spellings a [Ports] path or a folder can have: runs of slashes, ".", "..", trailing slashes,
// relative and bare names.
const char* const Spellings[] = {
    "",
    "/",
    "//",
    "/dev",
    "/dev/",
    "/dev//ttyUSB0",
    "/dev/./ttyUSB0",
    "/dev/.",
    "/dev/..",
    "/dev/../",
    "/..",
    "/../dev",
    "//dev///a//",
    "dev",
    "dev/",
    ".",
    "./",
    "..",
    "../",
    "../..",
    "../../a",
    "a/..",
    "a/../..",
    "a/b/..",
    "a/b/../",
    "a/./b/./",
    "./a",
    "a/../b/../c",
    "/a/b/../../../c",
    "/dev/serial/by-id/../../ttyS0",
    "a//b",
    "/a//b",
    "//b",
    "a/.b",
    "a/..b/..",
};

TEST(PosixPathsTest, LexicalOperationsGiveWhatStdFilesystemGives) {
    for (const char* spelling : Spellings) {
        SCOPED_TRACE(std::string("path \"") + spelling + "\"");
        const fs::path path(spelling);
        EXPECT_EQ(posix::LexicallyNormal(spelling), path.lexically_normal().string());
        EXPECT_EQ(posix::FileName(spelling), path.filename().string());
        const fs::path parent = path.parent_path();
        // The parent of a bare name such as "dev" is empty in std::filesystem, while FolderOf must
        // give ".", a folder that can be opened. Otherwise the parent is normalised:
        // "/dev//ttyUSB0" gives "/dev".
        EXPECT_EQ(posix::FolderOf(spelling), parent.empty() ? "." : parent.lexically_normal().string());
        // In std::filesystem an absolute right-hand side replaces the left one, so Join is
        // compared for relative spellings only.
        if (!path.has_root_directory()) {
            EXPECT_EQ(posix::Join("/dev", spelling), (fs::path("/dev") / path).string());
            // A slash already at the end must not be doubled: "/dev/" and "a" give "/dev/a", just
            // as "/dev" does.
            EXPECT_EQ(posix::Join("/dev/", spelling), (fs::path("/dev/") / path).string());
            // With an empty folder no slash may be put in front, or the relative name would turn
            // into an absolute one.
            EXPECT_EQ(posix::Join("", spelling), (fs::path("") / path).string());
        }
    }
}

// A tree with a node, a stable link to it, a dangling link and a folder without any permission.
class PosixPathsTreeTest : public ::testing::Test {
protected:
    PosixPathsTreeTest() {
        fs::create_directories(Root() / "dev/serial/by-id");
        std::ofstream(Root() / "dev/ttyUSB0").put('\0');
        // Link targets count from the link's own folder, so two levels up from by-id is dev.
        // ttyUSB9 is never made, which leaves the second link dangling.
        fs::create_symlink("../../ttyUSB0", Root() / "dev/serial/by-id/usb-A");
        fs::create_symlink("../../ttyUSB9", Root() / "dev/serial/by-id/usb-gone");
        fs::create_directories(Root() / "closed/inside");
        // Must come last: without permissions on the folder, an ordinary user could no longer
        // create anything inside it.
        fs::permissions(Root() / "closed", fs::perms::none);
    }
    // The destructor's body runs before the member dir is destroyed, so the folder is accessible
    // again by the time the tree is cleaned up.
    ~PosixPathsTreeTest() override { fs::permissions(Root() / "closed", fs::perms::owner_all); }

    const fs::path& Root() const { return dir.Dir(); }

    test::TTempDir dir{"kovarin-posix-paths"};
};

TEST_F(PosixPathsTreeTest, ExistsAndWeaklyCanonicalGiveWhatStdFilesystemGives) {
    const std::string root = Root().string();
    // Permission bits do not hold root back, so the closed folder gives an error only for other
    // users.
    const bool readsEverything = ::geteuid() == 0; // root may look into the closed folder
    for (const std::string relative :
         {"dev/ttyUSB0", "dev/serial/by-id/usb-A", "dev/serial/by-id/usb-gone",
          "dev/serial/by-id/../../dev/./ttyUSB0", "dev/serial/by-id/usb-A/x", "dev/missing/../ttyUSB0",
          "dev/missing/more/", "dev/serial//by-id/", "closed/inside", "closed/inside/ttyUSB0", "nothing"}) {
        const std::string path = root + "/" + relative;
        SCOPED_TRACE(path);
        std::error_code error;
        EXPECT_EQ(posix::Exists(path), fs::exists(path, error));
        // The check above may have left an error, for instance from the closed folder; it must not
        // be taken for one from the next call.
        error.clear();
        // Resolves links in the part that exists and treats the rest lexically, so
        // "dev/missing/../ttyUSB0" ends as dev/ttyUSB0 although "missing" is not there.
        const fs::path expected = fs::weakly_canonical(path, error);
        const std::optional<std::string> canonical = posix::WeaklyCanonical(path);
        // An empty optional stands for an error, so both sides must fail on the same paths. A path
        // that is merely missing is no error.
        ASSERT_EQ(canonical.has_value(), !error) << error.message();
        if (canonical) {
            EXPECT_EQ(*canonical, expected.string());
        }
        // Agreement alone would also hold if both sides succeeded, so the refusal is checked on
        // its own.
        if (!readsEverything && relative.starts_with("closed/")) {
            EXPECT_FALSE(canonical.has_value()) << "a folder that may not be looked into is an error";
        }
    }
}

TEST_F(PosixPathsTreeTest, FolderNamesListWhatDirectoryIteratorLists) {
    for (const std::string relative : {"dev", "dev/serial/by-id", "dev/ttyUSB0", "missing", "closed"}) {
        const fs::path folder = Root() / relative;
        SCOPED_TRACE(folder.string());
        std::vector<std::string> expected;
        std::error_code error;
        // A folder that cannot be opened sets the error and ends the loop before its first round.
        // For a plain file, a missing folder and, unless run as root, the closed one, FolderNames
        // must therefore return an empty list.
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            expected.push_back(it->path().filename().string());
        }
        std::vector<std::string> names = posix::FolderNames(folder.string());
        // Neither side promises an order, so both lists are sorted before they are compared.
        std::sort(expected.begin(), expected.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, expected);
    }
    std::vector<std::string> dev = posix::FolderNames((Root() / "dev").string());
    std::sort(dev.begin(), dev.end());
    // Fixed names make sure that the comparison above did not just match two empty lists. They
    // also show that "." and ".." are left out and that subfolders are not entered.
    EXPECT_EQ(dev, (std::vector<std::string>{"serial", "ttyUSB0"}));
}

} // namespace
} // namespace kovarin
