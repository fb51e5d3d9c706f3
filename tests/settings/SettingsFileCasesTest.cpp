// SPDX-License-Identifier: GPL-3.0-or-later
// Where the settings file lives, and what the program makes of whatever it finds there: a link, a
// FIFO, a device, a directory, a file too big or unreadable, a directory it cannot write. Each case
// loads the settings and runs every save, as a run of the program would, and then compares the
// file's bytes with what was there before.

#include "settings/ProgramSettings.h"
#include "settings/SettingsLocation.h"

#include "FileBytes.h"
#include "PermissionOverrides.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kovarin {
namespace {

namespace fs = std::filesystem;

using test::ReadBytes;
using test::TTempDir;
using test::TWithoutPermissionOverrides;
using test::WriteBytes;

// ---- SettingsPathForExecutable ----

TEST(SettingsPathForExecutable, ReplacesOrAppendsTheExtension) {
    const std::pair<const char*, const char*> table[] = {
        {"/opt/k/kovarin-controller", "/opt/k/kovarin-controller.INI"},
        {"/x/prog.exe", "/x/prog.INI"},
        {"/x/prog.EXE", "/x/prog.INI"},
        {"/a.b/prog", "/a.b/prog.INI"},
        {"/a.b/prog.tar.gz", "/a.b/prog.tar.INI"},
        {"/x/.hidden", "/x/.hidden.INI"},
        {"/x/.hidden.exe", "/x/.hidden.INI"},
        {"/x/prog.", "/x/prog.INI"},
        {"prog.exe", "prog.INI"},
        {"prog", "prog.INI"},
        {".hidden", ".hidden.INI"},
        {"./prog", "./prog.INI"},
        {"../bin/prog", "../bin/prog.INI"},
    };
    for (const auto& [executable, expected] : table) {
        EXPECT_EQ(SettingsPathForExecutable(executable), expected) << executable;
    }
}

// ---- LocateSettingsFile ----

class SettingsLocationTest : public ::testing::Test {
protected:
    SettingsLocationTest() {
        fs::create_directories(dir.Dir() / "bin");
        fs::create_directories(dir.Dir() / "home");
    }

    TTempDir dir;
    const std::string exe = dir.Path("bin/kovarin-controller");
    const std::string beside = exe + ".INI";
    TSettingsEnvironment environment{exe, dir.Path("config"), dir.Path("home")};
};

TEST_F(SettingsLocationTest, AWritableDirectoryKeepsTheFileBesideTheExecutable) {
    const TSettingsLocation location = LocateSettingsFile(environment);
    EXPECT_EQ(location.path, beside);
    EXPECT_TRUE(location.besideExecutable);
    EXPECT_FALSE(location.createDirectories);
}

struct TXdgCase {
    const char* name;
    std::string xdgConfigHome; // "{dir}" stands for the test's directory
    const char* expected;      // below the test's directory
    friend void PrintTo(const TXdgCase& c, std::ostream* out) { *out << c.name; }
};

class XdgLocationTest : public SettingsLocationTest, public ::testing::WithParamInterface<TXdgCase> {};

TEST_P(XdgLocationTest, AReadOnlyDirectoryWithoutAFileUsesTheConfigurationDirectory) {
    TWithoutPermissionOverrides asUser;
    ASSERT_TRUE(asUser.Holds());
    fs::permissions(dir.Dir() / "bin", fs::perms::owner_read | fs::perms::owner_exec);
    environment.xdgConfigHome = GetParam().xdgConfigHome;
    if (environment.xdgConfigHome.starts_with("{dir}"))
        environment.xdgConfigHome.replace(0, 5, dir.Dir().string());
    const TSettingsLocation location = LocateSettingsFile(environment);
    EXPECT_EQ(location.path, dir.Path(GetParam().expected));
    EXPECT_FALSE(location.besideExecutable);
    EXPECT_TRUE(location.createDirectories);
}

INSTANTIATE_TEST_SUITE_P(
    Environment, XdgLocationTest,
    ::testing::Values(TXdgCase{"Set", "{dir}/config", "config/kovarin-controller/kovarin-controller.INI"},
                      TXdgCase{"Unset", "", "home/.config/kovarin-controller/kovarin-controller.INI"},
                      // A relative path is invalid in these variables and is ignored.
                      TXdgCase{"Relative", "config",
                               "home/.config/kovarin-controller/kovarin-controller.INI"}),
    [](const ::testing::TestParamInfo<TXdgCase>& info) { return std::string(info.param.name); });

// Whatever is already there is the settings file, even in a read-only directory and even when it
// is not a file at all: a refused file is reported, not silently replaced by another.
TEST_F(SettingsLocationTest, AnythingAlreadyThereIsTheSettingsFile) {
    TWithoutPermissionOverrides asUser;
    ASSERT_TRUE(asUser.Holds());
    const std::function<void()> make[] = {
        [&] { WriteBytes(beside, "[General]\n"); },
        [&] { ASSERT_EQ(::mkfifo(beside.c_str(), 0644), 0); },
        [&] { ASSERT_EQ(::symlink("nowhere", beside.c_str()), 0); },
    };
    for (const auto& thing : make) {
        thing();
        fs::permissions(dir.Dir() / "bin", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(LocateSettingsFile(environment).path, beside);
        fs::permissions(dir.Dir() / "bin", fs::perms::owner_all);
        fs::remove(beside);
    }
}

// The system's program directories belong to the package manager, even for root who could write
// there: a program installed by a package keeps its settings with the user.
TEST_F(SettingsLocationTest, AProgramUnderUsrUsesTheConfigurationDirectory) {
    environment.executablePath = "/usr/bin/kovarin-controller-for-this-test-only";
    ASSERT_FALSE(fs::exists(SettingsPathForExecutable(environment.executablePath)));
    EXPECT_EQ(LocateSettingsFile(environment).path,
              dir.Path("config/kovarin-controller/kovarin-controller.INI"));
}

// ---- The settings-file cases ----

// What stood at a path: its type, and its bytes or link text.
struct TThing {
    fs::file_type type = fs::file_type::not_found;
    std::string content;
    unsigned mode = 0;
    bool operator==(const TThing&) const = default;
};

TThing Inspect(const std::string& path) {
    TThing thing;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return thing;
    thing.mode = st.st_mode & 07777;
    thing.type = fs::symlink_status(path).type();
    if (S_ISLNK(st.st_mode)) {
        thing.content = fs::read_symlink(path).string();
    } else if (S_ISREG(st.st_mode)) {
        thing.content = ReadBytes(path);
    }
    return thing;
}

std::string LoadHiddenFile() {
    return "[General]\nLoad hidden=1\n[Channels]\nFan description 0=Pump\n";
}

struct TFileCase {
    const char* name;
    // Puts the case in place: `beside` is the settings path beside the executable, `dir` the
    // test's directory.
    std::function<void(const std::string& beside, const TTempDir& dir)> make;
    std::string refusal; // what the message says is wrong; empty: the file is usable
    bool besideExecutable = true;
    bool defaults = true; // the load gives the defaults; otherwise the file's name "Pump" and hidden
    friend void PrintTo(const TFileCase& c, std::ostream* out) { *out << c.name; }
};

const TFileCase FileCases[] = {
    {"Symlink",
     [](const std::string& beside, const TTempDir& dir) {
         fs::create_directory(dir.Dir() / "dotfiles");
         WriteBytes(dir.Path("dotfiles/kovarin.INI"), LoadHiddenFile());
         ASSERT_EQ(::symlink("../dotfiles/kovarin.INI", beside.c_str()), 0);
     },
     "", true, false},
    {"Fifo", [](const std::string& beside, const TTempDir&) { ASSERT_EQ(::mkfifo(beside.c_str(), 0644), 0); },
     "it is a named pipe (FIFO), not a regular file"},
    {"Device",
     [](const std::string& beside, const TTempDir&) { ASSERT_EQ(::symlink("/dev/zero", beside.c_str()), 0); },
     " (a link to /dev/zero): it is a character device, not a regular file"},
    {"Directory", [](const std::string& beside, const TTempDir&) { fs::create_directory(beside); },
     "it is a directory, not a regular file"},
    {"TooBig",
     [](const std::string& beside, const TTempDir&) {
         WriteBytes(beside, LoadHiddenFile() + ";" + std::string(MaxSettingsFileSize, 'z') + "\n");
     },
     "it is larger than 1 MiB"},
    {"Unreadable",
     [](const std::string& beside, const TTempDir&) {
         WriteBytes(beside, LoadHiddenFile());
         ASSERT_EQ(::chmod(beside.c_str(), 0200), 0);
     },
     "it cannot be read (Permission denied)"},
    {"ReadOnlyDirectoryUsesXdg",
     [](const std::string&, const TTempDir& dir) {
         fs::permissions(dir.Dir() / "bin", fs::perms::owner_read | fs::perms::owner_exec);
     },
     "", false},
};

class SettingsFileCase : public ::testing::TestWithParam<TFileCase> {
protected:
    void ExpectDefaults() const {
        for (int n = 0; n < ChannelCount; ++n) {
            const TDeviceModel model = state.Snapshot();
            EXPECT_EQ(model.channels[n].name.View(), "Channel " + std::to_string(n + 1));
            EXPECT_EQ(model.channels[n].effectKind, ekFlicker);
            EXPECT_EQ(model.effects[n].randomness, 20);
            EXPECT_EQ(model.effects[n].ticksPerDecrement, 5);
            EXPECT_EQ(model.savedMode[n], cmManual);
        }
        for (int n = 0; n < SensorCount; ++n)
            EXPECT_EQ(state.Snapshot().sensors[n].name.View(), "Sensor " + std::to_string(n + 1));
        EXPECT_FALSE(state.Snapshot().loadHidden);
    }

    // Every save of a run: the dialogs' and the shutdown's.
    void SaveEverything(TIniFile& file) {
        for (int n = 0; n < ChannelCount; ++n)
            TDeviceState::TLocked(state)->channels[n].mode = cmEffect;
        SaveEffects(state, file);
        SaveFanDescriptions(state, file);
        SaveSensorDescriptions(state, file);
        SaveLoadHidden(true, file);
        SaveChannelModes(state, file);
    }

    TTempDir dir;
    const std::string exe = dir.Path("bin/kovarin-controller");
    const std::string beside = exe + ".INI";
    const std::string xdgFile = dir.Path("config/kovarin-controller/kovarin-controller.INI");
    TDeviceState state;
};

TEST_P(SettingsFileCase, MessageDefaultsAndUntouchedBytes) {
    fs::create_directory(dir.Dir() / "bin");
    GetParam().make(beside, dir);
    const TThing before = Inspect(beside); // with root's overrides, which read an unreadable file

    std::optional<TIniFile> file;
    {
        TWithoutPermissionOverrides asUser; // the program meets the permission bits, even as root
        ASSERT_TRUE(asUser.Holds());
        const TSettingsLocation location = LocateSettingsFile({exe, dir.Path("config"), dir.Path("home")});
        EXPECT_EQ(location.path, GetParam().besideExecutable ? beside : xdgFile);
        file.emplace(location.path, location.createDirectories);
        LoadSettings(state, *file);
        EXPECT_NO_THROW(SaveEverything(*file));
    }

    if (GetParam().refusal.empty()) {
        EXPECT_EQ(file->Refusal(), "");
    } else {
        EXPECT_EQ(file->Refusal().find("Cannot use the settings file " + beside), 0u) << file->Refusal();
        EXPECT_NE(file->Refusal().find(GetParam().refusal), std::string::npos) << file->Refusal();
        EXPECT_TRUE(file->Refusal().ends_with(
            "The program runs on its default settings and will not write this file."))
            << file->Refusal();
    }
    if (GetParam().defaults) {
        ExpectDefaults();
    } else {
        EXPECT_EQ(state.Snapshot().channels[0].name.View(), "Pump");
        EXPECT_TRUE(state.Snapshot().loadHidden);
    }

    const TThing after = Inspect(beside);
    if (!GetParam().refusal.empty()) {
        EXPECT_TRUE(after == before) << "the refused file was changed";
        EXPECT_EQ(fs::exists(TemporaryPathFor(beside)), false);
    }
    const TIniFile reread(file->Path());
    if (std::string(GetParam().name) == "Symlink") {
        EXPECT_TRUE(after == before) << "the link itself was changed";
        EXPECT_TRUE(ReadBytes(dir.Path("dotfiles/kovarin.INI")).starts_with(LoadHiddenFile()));
        EXPECT_EQ(reread.ReadInteger("Channels", "Mode for channel 3", 0), cmEffect);
    }
    if (!GetParam().besideExecutable) {
        EXPECT_TRUE(after == before) << "something appeared beside the executable";
        EXPECT_EQ(reread.ReadInteger("Channels", "Mode for channel 3", 0), cmEffect);
        for (const char* made : {"config", "config/kovarin-controller"}) {
            struct stat st {};
            ASSERT_EQ(::stat(dir.Path(made).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsFileCase, ::testing::ValuesIn(FileCases),
                         [](const ::testing::TestParamInfo<TFileCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace kovarin
