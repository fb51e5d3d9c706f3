// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop entry that starts the program at login: its exact text, the quoting of the Exec=
// line, and writing and removing it.

#include "settings/Autostart.h"
#include "settings/IniFile.h"

#include "FileBytes.h"
#include "PermissionOverrides.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>

namespace kovarin {
namespace {

using test::ReadBytes;
using test::TTempDir;
using test::WriteBytes;

using namespace std::string_literals;

TEST(AutostartEntry, ExactText) {
    EXPECT_EQ(AutostartEntry("/usr/bin/kovarin-controller", "/x.desktop"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Kovarin Controller\n"
              "Comment=Control the fans and lamps of a Velmor Kovarin fan controller\n"
              "Exec=\"/usr/bin/kovarin-controller\"\n"
              "Icon=kovarin-controller\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");
}

// The Exec= value as it must stand in the file: quoted, the four characters '"', '`', '$' and '\'
// escaped inside the quotes, '%' doubled, and then the file's own string escapes on top.
TEST(AutostartEntry, ExecArgumentQuoting) {
    const std::pair<std::string, std::string> table[] = {
        {"/usr/bin/kovarin-controller", R"("/usr/bin/kovarin-controller")"},
        {"/opt/My Apps/kovarin", R"("/opt/My Apps/kovarin")"},
        {"/home/a/$HOME/k", R"("/home/a/\\$HOME/k")"},
        {"/x/say \"hi\"/k", R"("/x/say \\"hi\\"/k")"},
        {"/x/`date`/k", R"("/x/\\`date\\`/k")"},
        {"/x/back\\slash/k", R"("/x/back\\\\slash/k")"},
        {"/x/100%/k", R"("/x/100%%/k")"},
        {"/x/%f/k", R"("/x/%%f/k")"},
        {"/x/it's;&|<>~*?#()/k", R"("/x/it's;&|<>~*?#()/k")"},
        {"/x/line\nbreak", R"("/x/line\nbreak")"},
        {"/x/tab\there", R"("/x/tab\there")"},
        {"/x/Grüße/k", "\"/x/Grüße/k\""},
    };
    for (const auto& [path, expected] : table) {
        EXPECT_EQ(ExecArgument(path), expected) << path;
    }
}

// A reader of Exec= as a desktop would read it: the string escapes first, then the quoting.
std::optional<std::string> ReadExecArgument(const std::string& value) {
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            unescaped += value[i];
            continue;
        }
        if (++i == value.size())
            return std::nullopt;
        const char c = value[i];
        unescaped += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == 's' ? ' ' : c;
    }
    if (unescaped.size() < 2 || unescaped.front() != '"' || unescaped.back() != '"')
        return std::nullopt;
    std::string argument;
    for (std::size_t i = 1; i + 1 < unescaped.size(); ++i) {
        char c = unescaped[i];
        if (c == '"')
            return std::nullopt; // an unescaped quote would end the argument early
        if ((c == '\\' || c == '%') && i + 2 >= unescaped.size())
            return std::nullopt; // would take the closing quote
        if (c == '\\') {
            c = unescaped[++i];
            if (c != '"' && c != '`' && c != '$' && c != '\\')
                return std::nullopt;
        } else if (c == '%') {
            if (unescaped[++i] != '%')
                return std::nullopt; // a field code
        }
        argument += c;
    }
    return argument;
}

TEST(AutostartEntry, EveryPathReadsBackAsItself) {
    const std::string paths[] = {
        "/usr/bin/kovarin-controller", "/a b/c", "/$x/`y`/\"z\"/\\w", "/%%/%u%",  "/\\\\$\"", "/x\n\t\ry",
        "/ends with backslash\\",      "/\"",    "/'single'",         "/~user/k",
    };
    for (const std::string& path : paths) {
        EXPECT_EQ(ReadExecArgument(ExecArgument(path)), path) << path;
    }
}

TEST(AutostartEntry, PathsThatCannotBeWrittenAreRefused) {
    for (const std::string& path : {"/x/\xff/k"s, "/x/\xc3/k"s, "/x/\xc0\xaf/k"s, "/x/\x01/k"s, "/x/\x7f/k"s,
                                    "/x/\0/k"s, "/x/\xed\xa0\x80/k"s}) {
        EXPECT_THROW(AutostartEntry(path, "/e.desktop"), TSettingsWriteError)
            << ::testing::PrintToString(path);
    }
}

TEST(AutostartEntryPath, IsInTheAutostartDirectoryOfTheConfigurationDirectory) {
    EXPECT_EQ(AutostartEntryPath({"/bin/k", "/cfg", "/home/u"}),
              "/cfg/autostart/org.kovarin.Controller.desktop");
    EXPECT_EQ(AutostartEntryPath({"/bin/k", "", "/home/u"}),
              "/home/u/.config/autostart/org.kovarin.Controller.desktop");
    EXPECT_EQ(AutostartEntryPath({"/bin/k", "rel", "/home/u"}),
              "/home/u/.config/autostart/org.kovarin.Controller.desktop");
    EXPECT_EQ(FormerAutostartEntryPath({"/bin/k", "/cfg", "/home/u"}),
              "/cfg/autostart/kovarin-controller.desktop");
    EXPECT_EQ(FormerAutostartEntryPath({"/bin/k", "", "/home/u"}),
              "/home/u/.config/autostart/kovarin-controller.desktop");
}

TEST(Autostart, EnableWritesTheEntryAndDisableRemovesIt) {
    TTempDir dir;
    const std::string entry = dir.Path("config/autostart/kovarin-controller.desktop");
    TAutostart autostart(entry, "/opt/k/kovarin-controller");
    EXPECT_FALSE(autostart.Enabled());
    autostart.Disable(); // nothing there: fine
    autostart.Enable();
    EXPECT_TRUE(autostart.Enabled());
    EXPECT_EQ(ReadBytes(entry), AutostartEntry("/opt/k/kovarin-controller", entry));
    struct stat st {};
    ASSERT_EQ(::stat(dir.Path("config/autostart").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(dir.Names(), std::set<std::string>{"config"});
    autostart.Enable(); // again: the same text, no leftovers
    EXPECT_EQ(ReadBytes(entry), AutostartEntry("/opt/k/kovarin-controller", entry));
    autostart.Disable();
    EXPECT_FALSE(autostart.Enabled());
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path("config/autostart")));
}

// A dotfile manager's link stays a link; the program is written into its target.
TEST(Autostart, ALinkedEntryStaysALink) {
    TTempDir dir;
    std::filesystem::create_directories(dir.Dir() / "autostart");
    WriteBytes(dir.Path("dotfiles.desktop"), "old");
    const std::string entry = dir.Path("autostart/kovarin-controller.desktop");
    std::filesystem::create_symlink("../dotfiles.desktop", entry);
    TAutostart autostart(entry, "/opt/k/kovarin-controller");
    EXPECT_TRUE(autostart.Enabled());
    autostart.Enable();
    EXPECT_TRUE(std::filesystem::is_symlink(entry));
    EXPECT_EQ(ReadBytes(dir.Path("dotfiles.desktop")), AutostartEntry("/opt/k/kovarin-controller", entry));
}

// ---- An entry written by an earlier version, under the former name ----------------------------

class FormerAutostartEntry : public ::testing::Test {
protected:
    FormerAutostartEntry() { std::filesystem::create_directories(dir.Dir() / "autostart"); }

    TTempDir dir;
    const std::string entry = dir.Path("autostart/org.kovarin.Controller.desktop");
    const std::string former = dir.Path("autostart/kovarin-controller.desktop");
    TAutostart autostart{entry, "/opt/k/kovarin-controller", former};
};

// What the directory holds after the first look at the entry, for each thing that may be there.
TEST_F(FormerAutostartEntry, TheFirstReadGivesItTheNewName) {
    struct TCase {
        const char* what;
        std::optional<std::string> former, current; // file contents, or absent
        bool enabled;
        std::optional<std::string> after; // the entry's contents afterwards
    };
    const TCase cases[] = {
        {"former only: moved as it is", "old text", std::nullopt, true, "old text"},
        {"both: the new one stays", "old text", "new text", true, "new text"},
        {"new only: untouched", std::nullopt, "new text", true, "new text"},
        {"neither", std::nullopt, std::nullopt, false, std::nullopt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(entry);
        std::filesystem::remove(former);
        if (c.former)
            WriteBytes(former, *c.former);
        if (c.current)
            WriteBytes(entry, *c.current);
        TAutostart fresh{entry, "/opt/k/kovarin-controller", former};
        EXPECT_EQ(fresh.Enabled(), c.enabled);
        EXPECT_FALSE(std::filesystem::exists(former));
        if (c.after)
            EXPECT_EQ(ReadBytes(entry), *c.after);
        else
            EXPECT_FALSE(std::filesystem::exists(entry));
    }
}

// A dotfile manager's link is moved as a link and still reaches its file.
TEST_F(FormerAutostartEntry, ALinkIsMovedAsALink) {
    WriteBytes(dir.Path("dotfiles.desktop"), "linked");
    std::filesystem::create_symlink("../dotfiles.desktop", former);
    EXPECT_TRUE(autostart.Enabled());
    EXPECT_TRUE(std::filesystem::is_symlink(entry));
    EXPECT_EQ(ReadBytes(entry), "linked");
    EXPECT_FALSE(std::filesystem::is_symlink(former));
}

// Ticking or unticking before any read also takes the former entry along: none is left behind to
// start the program a second time, or after it was switched off.
TEST_F(FormerAutostartEntry, EnableAndDisableLeaveNoFormerEntry) {
    WriteBytes(former, "old text");
    autostart.Enable();
    EXPECT_EQ(ReadBytes(entry), AutostartEntry("/opt/k/kovarin-controller", entry));
    EXPECT_EQ(dir.Names(), std::set<std::string>{"autostart"});
    EXPECT_EQ(std::filesystem::directory_iterator(dir.Dir() / "autostart")->path().string(), entry);

    WriteBytes(former, "old text");
    TAutostart again{entry, "/opt/k/kovarin-controller", former};
    again.Disable();
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_FALSE(std::filesystem::exists(former));
    EXPECT_FALSE(again.Enabled());
}

// A former entry that cannot be moved (its directory is read-only) still counts as the program
// starting on login.
TEST_F(FormerAutostartEntry, OneThatCannotBeMovedStillCounts) {
    const test::TWithoutPermissionOverrides bitsHold;
    if (!bitsHold.Holds())
        GTEST_SKIP() << "permission bits do not hold for this process";
    WriteBytes(former, "old text");
    std::filesystem::permissions(dir.Dir() / "autostart",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_TRUE(autostart.Enabled());
    EXPECT_EQ(ReadBytes(former), "old text");
    EXPECT_THROW(autostart.Disable(), TSettingsWriteError);
    std::filesystem::permissions(dir.Dir() / "autostart", std::filesystem::perms::owner_all);
    autostart.Disable();
    EXPECT_FALSE(autostart.Enabled());
}

} // namespace
} // namespace kovarin
