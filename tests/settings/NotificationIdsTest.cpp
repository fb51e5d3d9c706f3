// SPDX-License-Identifier: GPL-3.0-or-later
// The file that keeps the ids of the notifications on the screen across a crash: where it lives,
// what its text holds, and its writes.

#include "settings/NotificationIds.h"

#include "FileBytes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kovarin {
namespace {

using test::ReadBytes;
using test::TTempDir;

// Both a missing and a relative directory end in an empty path. The last test below builds a
// TNotificationIdFile on such a path, where a save leaves nothing to load.
TEST(NotificationIds, PathInTheRuntimeDirectoryOnly) {
    EXPECT_EQ(NotificationIdsPath("/run/user/1000"), "/run/user/1000/kovarin-controller/notifications");
    EXPECT_EQ(NotificationIdsPath(""), "") << "unset: nothing is kept";
    EXPECT_EQ(NotificationIdsPath("run/user"), "") << "a relative directory is invalid";
}

TEST(NotificationIds, TextGivesTheServiceAndEveryLineThatIsOneId) {
    // A line counts when all of it is digits of one number from 1 to 4294967295. A space, a sign
    // or a carriage return spoils the line, 0 is skipped, and 4294967296 is dropped instead of
    // wrapping to 0. The last line needs no line end.
    const struct {
        const char* text;
        TKeptNotifications kept;
    } cases[] = {
        {"", {}},
        {"service bus-1 :1.7\n7\n", {"bus-1 :1.7", {7}}},
        {"service bus-1 :1.7\n7\n12\n", {"bus-1 :1.7", {7, 12}}},
        {"service bus-1 :1.7\n7\n12", {"bus-1 :1.7", {7, 12}}},
        {"7\n", {"", {7}}},
        {"service bus-1 :1.7\n0\n7\n", {"bus-1 :1.7", {7}}},
        {"x\n 7\n7 \n-7\n+7\n8\n", {"", {8}}},
        {"4294967295\n4294967296\n", {"", {4294967295u}}},
        {"\n\n9\r\n9\n", {"", {9}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseNotificationIds(c.text), c.kept) << c.text;
    }
    for (const auto& c : cases) {
        if (!c.kept.service.empty()) {
            EXPECT_EQ(ParseNotificationIds(NotificationIdsText(c.kept)), c.kept)
                << "round trip of " << c.text;
        }
    }
    EXPECT_EQ(NotificationIdsText({"bus-1 :1.7", {}}), "") << "nothing open, nothing kept";
    // All 1000 lines are valid ids, so the 64 that remain show the limit on the list, not rejected
    // lines.
    std::string many;
    for (int k = 1; k <= 1000; ++k) {
        many += std::to_string(k) + "\n";
    }
    EXPECT_EQ(ParseNotificationIds(many).ids.size(), 64u) << "a damaged file closes no endless list";
}

TEST(NotificationIds, SavedAtomicallyAndReadBack) {
    TTempDir runtime;
    const std::string path = NotificationIdsPath(runtime.Dir().string());
    TNotificationIdFile file(path);
    EXPECT_EQ(file.Load(), TKeptNotifications{}) << "no file yet";
    const TKeptNotifications kept{"bus-1 :1.7", {3, 41}};
    file.Save(kept);
    EXPECT_EQ(ReadBytes(path), "service bus-1 :1.7\n3\n41\n");
    // A second object has nothing in memory, so what it loads must come from the file.
    EXPECT_EQ(TNotificationIdFile(path).Load(), kept);
    file.Save({});
    EXPECT_EQ(ReadBytes(path), "");
    EXPECT_EQ(file.Load(), TKeptNotifications{});
    EXPECT_EQ(runtime.Names(), std::set<std::string>{"kovarin-controller"});
    struct stat folder {};
    ASSERT_EQ(::stat((runtime / "kovarin-controller").c_str(), &folder), 0);
    // The mask 0077 picks the bits of the group and of others: 0700 leaves 0, while 0750 would
    // leave 0050.
    EXPECT_EQ(folder.st_mode & 0077, 0u) << "the folder is the user's alone";

    TNotificationIdFile none("");
    none.Save(kept);
    EXPECT_EQ(none.Load(), TKeptNotifications{});
}

} // namespace
} // namespace kovarin
