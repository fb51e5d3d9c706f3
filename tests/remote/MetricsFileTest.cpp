// SPDX-License-Identifier: GPL-3.0-or-later
// The metrics file on a real file system: written at each tick in one step, removed at the end,
// patient with a folder that is not there yet, and never put in place of a FIFO or a device.

#include "remote/MetricsFile.h"
#include "tests/settings/PermissionOverrides.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace kovarin {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TTempDir;

// A metrics file whose messages are kept for the test instead of going to stderr.
ino_t Inode(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

struct TSaid {
    std::vector<std::string> lines;
    TMetricsFile::TSay Sink() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

TEST(MetricsFile, EachWriteReplacesTheWholeFile) {
    TTempDir dir;
    TSaid said;
    TMetricsFile metrics(dir.Path("kovarin.prom"), said.Sink());
    metrics.Write("kovarin_link_up 1\nkovarin_fan_rpm{channel=\"1\"} 1450\n");
    EXPECT_EQ(ReadFile(dir / "kovarin.prom"), "kovarin_link_up 1\nkovarin_fan_rpm{channel=\"1\"} 1450\n");
    metrics.Write("kovarin_link_up 0\n");
    EXPECT_EQ(ReadFile(dir / "kovarin.prom"), "kovarin_link_up 0\n") << "a shorter text leaves no tail";
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"kovarin.prom"})) << "no temporary file is left";
    EXPECT_TRUE(said.lines.empty());
}

// A tick whose text is the one the file holds moves the file's time only (the collector's mtime
// metric stays fresh); a new text, or a file that someone removed, is written.
TEST(MetricsFile, AnUnchangedTextOnlyMovesTheFileTime) {
    TTempDir dir;
    const fs::path file = dir / "kovarin.prom";
    TMetricsFile metrics(file.string(), TSaid().Sink());
    const auto age = [&] {
        const timespec past[2] = {{1000000000, 0}, {1000000000, 0}}; // 2001
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), past, 0), 0);
    };
    const auto modified = [&] {
        struct stat st {};
        ::stat(file.c_str(), &st);
        return st.st_mtim.tv_sec;
    };
    metrics.Write("a\n");
    const ino_t first = Inode(file);
    age();
    metrics.Write("a\n");
    EXPECT_GT(modified(), 1000000000) << "the time moved";
    EXPECT_EQ(Inode(file), first) << "the same file, not written again";
    metrics.Write("b\n");
    EXPECT_NE(Inode(file), first);
    EXPECT_EQ(ReadFile(file), "b\n");
    fs::remove(file);
    metrics.Write("b\n");
    EXPECT_EQ(ReadFile(file), "b\n") << "a removed file comes back";
}

// Publish: the same readings as the file holds only move its time; readings that could not be
// written are never taken for written, so the file gets them as soon as it can.
TEST(MetricsFile, PublishWritesNewReadingsAndNeverKeepsOldOnes) {
    TTempDir dir;
    const fs::path folder = dir / "textfile";
    fs::create_directory(folder);
    const fs::path file = folder / "kovarin.prom";
    TSaid said;
    TMetricsFile metrics(file.string(), said.Sink());
    TStatus status;
    status.link = QStringLiteral("connected");
    metrics.Publish(status);
    ASSERT_NE(ReadFile(file).find("kovarin_link_up 1\n"), std::string::npos);
    const ino_t first = Inode(file);
    metrics.Publish(status);
    EXPECT_EQ(Inode(file), first) << "the same readings: the file stays";

    status.link = QStringLiteral("disconnected");
    {
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        test::TWithoutPermissionOverrides asEverybody;
        ASSERT_TRUE(asEverybody.Holds());
        metrics.Publish(status); // cannot be written
        metrics.Publish(status); // still the readings of before in the file
    }
    EXPECT_NE(ReadFile(file).find("kovarin_link_up 1\n"), std::string::npos);
    EXPECT_EQ(said.lines.size(), 1u);
    fs::permissions(folder, fs::perms::owner_all);
    metrics.Publish(status);
    EXPECT_NE(ReadFile(file).find("kovarin_link_up 0\n"), std::string::npos) << ReadFile(file);
}

// A reader that has the file open while the next tick writes reads the whole old text to its end:
// the new text goes to a file of its own, which takes the old one's name in one rename.
TEST(MetricsFile, AReaderNeverSeesHalfOfAWrite) {
    TTempDir dir;
    TMetricsFile metrics(dir.Path("kovarin.prom"), TSaid().Sink());
    const std::string before(64 * 1024, 'a');
    metrics.Write(before + "\n");
    std::ifstream reader(dir / "kovarin.prom");
    ASSERT_TRUE(reader.is_open());
    metrics.Write("b\n");
    std::stringstream read;
    read << reader.rdbuf();
    EXPECT_EQ(read.str(), before + "\n");
    EXPECT_EQ(ReadFile(dir / "kovarin.prom"), "b\n");
}

TEST(MetricsFile, RemovedAtTheEndAndOnlyWhenWritten) {
    TTempDir dir;
    {
        TMetricsFile metrics(dir.Path("kovarin.prom"), TSaid().Sink());
        metrics.Write("kovarin_link_up 1\n");
        ASSERT_TRUE(fs::exists(dir / "kovarin.prom"));
    }
    EXPECT_FALSE(fs::exists(dir / "kovarin.prom")) << "the end removes it";

    // A file this run never wrote (a device that was never found) is not this run's to remove.
    test::WriteFile(dir / "other.prom", "left by someone\n");
    { TMetricsFile metrics(dir.Path("other.prom"), TSaid().Sink()); }
    EXPECT_EQ(ReadFile(dir / "other.prom"), "left by someone\n");
}

// A link stays a link: the file it points to is written and, at the end, removed.
TEST(MetricsFile, ALinkToAFileStaysALink) {
    TTempDir dir;
    fs::create_directory(dir / "real");
    test::WriteFile(dir / "real" / "kovarin.prom", "old\n");
    fs::create_symlink("real/kovarin.prom", dir / "kovarin.prom");
    {
        TMetricsFile metrics(dir.Path("kovarin.prom"), TSaid().Sink());
        metrics.Write("new\n");
        EXPECT_TRUE(fs::is_symlink(dir / "kovarin.prom"));
        EXPECT_EQ(ReadFile(dir / "real" / "kovarin.prom"), "new\n");
    }
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "kovarin.prom")));
    EXPECT_FALSE(fs::exists(dir / "real" / "kovarin.prom"));
}

// A folder that is not there, or not writable: said once however many ticks fail, and the file is
// written at the first tick after the folder has come right.
TEST(MetricsFile, ABadFolderIsSaidOnceAndTheFileComesWhenItIsThere) {
    struct TCase {
        const char* what;
        const char* reason; // what the message says
        void (*spoil)(const fs::path& folder);
        void (*mend)(const fs::path& folder);
    };
    const TCase cases[] = {
        {"missing folder", "does not exist", [](const fs::path&) {},
         [](const fs::path& folder) { fs::create_directories(folder); }},
        {"read-only folder", "cannot be written",
         [](const fs::path& folder) {
             fs::create_directories(folder);
             fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
         },
         [](const fs::path& folder) { fs::permissions(folder, fs::perms::owner_all); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TTempDir dir;
        const fs::path folder = dir / "textfile" / "collector";
        c.spoil(folder);
        test::TWithoutPermissionOverrides asEverybody; // root meets the read-only folder too
        ASSERT_TRUE(asEverybody.Holds());
        TSaid said;
        TMetricsFile metrics((folder / "kovarin.prom").string(), said.Sink());
        for (int tick = 0; tick < 5; ++tick) {
            metrics.Write("kovarin_link_up 1\n");
        }
        ASSERT_EQ(said.lines.size(), 1u);
        EXPECT_NE(said.lines[0].find(folder.string() + " " + c.reason), std::string::npos) << said.lines[0];
        EXPECT_NE(said.lines[0].find((folder / "kovarin.prom").string()), std::string::npos) << said.lines[0];
        EXPECT_FALSE(fs::exists(folder / "kovarin.prom"));

        c.mend(folder);
        metrics.Write("kovarin_link_up 0\n");
        EXPECT_EQ(ReadFile(folder / "kovarin.prom"), "kovarin_link_up 0\n");
        EXPECT_EQ(said.lines.size(), 1u) << "nothing more to say";
        metrics.Remove();
        EXPECT_FALSE(fs::exists(folder / "kovarin.prom"));
    }
}

// What is not a regular file is refused for the whole run, said once, and left as it is: it is
// neither replaced nor removed, and a FIFO is never opened (a write would block on it).
TEST(MetricsFile, WhatIsNotAFileIsRefusedAndLeftAlone) {
    struct TCase {
        const char* what;
        const char* reason;
        void (*make)(const fs::path& at);
    };
    const TCase cases[] = {
        {"FIFO", "named pipe (FIFO)", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }},
        {"link to a FIFO", "named pipe (FIFO)",
         [](const fs::path& at) {
             ASSERT_EQ(::mkfifo((at.parent_path() / "pipe").c_str(), 0644), 0);
             fs::create_symlink("pipe", at);
         }},
        {"link to a device", "character device",
         [](const fs::path& at) { fs::create_symlink("/dev/null", at); }},
        {"directory", "directory", [](const fs::path& at) { fs::create_directory(at); }},
        {"link in a loop", "loop", [](const fs::path& at) { fs::create_symlink(at.filename(), at); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TTempDir dir;
        const fs::path at = dir / "kovarin.prom";
        c.make(at);
        const fs::file_status before = fs::symlink_status(at);
        TSaid said;
        {
            TMetricsFile metrics(at.string(), said.Sink());
            for (int tick = 0; tick < 3; ++tick) {
                metrics.Write("kovarin_link_up 1\n");
            }
        }
        ASSERT_EQ(said.lines.size(), 1u);
        EXPECT_NE(said.lines[0].find(c.reason), std::string::npos) << said.lines[0];
        EXPECT_NE(said.lines[0].find(at.string()), std::string::npos) << said.lines[0];
        EXPECT_EQ(fs::symlink_status(at).type(), before.type()) << "still there after the end";
        EXPECT_FALSE(fs::exists(dir / ".kovarin.prom.tmp"));
    }
    EXPECT_TRUE(fs::exists("/dev/null"));
}

// A FIFO put in the file's place while the program runs is refused from then on, and the end
// does not remove it.
TEST(MetricsFile, AFifoThatAppearsLaterIsRefusedToo) {
    TTempDir dir;
    const fs::path at = dir / "kovarin.prom";
    TSaid said;
    {
        TMetricsFile metrics(at.string(), said.Sink());
        metrics.Write("kovarin_link_up 1\n");
        fs::remove(at);
        ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
        metrics.Write("kovarin_link_up 1\n");
        metrics.Write("kovarin_link_up 1\n");
    }
    EXPECT_EQ(said.lines.size(), 1u);
    EXPECT_TRUE(fs::is_fifo(at));
}

} // namespace
} // namespace kovarin
