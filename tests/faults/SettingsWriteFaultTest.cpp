// SPDX-License-Identifier: GPL-3.0-or-later
// The program's shutdown when the settings file cannot be written: a read-only file, a read-only
// directory, a full disk, a file-size limit. Each time the channels are still handed over before
// the port is closed, the error names the file by its absolute path (on stderr as well as in the
// message box), a further stop signal ends the box and the program, nothing reaches the device
// after the close, and the file keeps every byte it had.

#include "FaultSupport.h"

#include <gtest/gtest.h>

#include <set>

#include <sys/resource.h>

namespace kovarin::faults {
namespace {

enum class TRefusal { ReadOnlyFile, ReadOnlyDirectory, FullDisk, FileSizeLimit };

struct TWriteFault {
    const char* name;
    TRefusal refusal;
    friend void PrintTo(const TWriteFault& fault, std::ostream* out) { *out << fault.name; }
};

const TWriteFault WriteFaults[] = {
    {"ReadOnlyFile", TRefusal::ReadOnlyFile},
    {"ReadOnlyDirectory", TRefusal::ReadOnlyDirectory},
    {"FullDisk", TRefusal::FullDisk},
    {"FileSizeLimit", TRefusal::FileSizeLimit},
};

// Well above what the program writes to stderr, well below the settings file's size.
constexpr rlim_t FileSizeLimit = 1024;

// Channels 1 and 2 manual at powers 30 and 40: the shutdown hands both over to the device.
const std::vector<uint8_t> ManualChannels = {22, 3, 17, 30, 18, 40};
const std::vector<int> Handover = {23, 30, 24, 40};

class SettingsWriteFault : public ::testing::TestWithParam<TWriteFault> {
protected:
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(home, fs::perms::owner_all, fs::perm_options::add, ignored);
    }

    // The file the program finds at start: its ports, a name, and a comment that makes it larger
    // than the file-size limit.
    std::string SettingsText(const std::string& pty) const {
        return PortsSection(pty) + "[Channels]\nFan description 0=Pump\n; " + std::string(2000, 'k') + "\n";
    }

    // Puts the program in place with the refusal prepared; returns why this machine cannot have
    // the refusal, or "".
    std::string Prepare(const std::string& settings) {
        switch (GetParam().refusal) {
        case TRefusal::ReadOnlyFile:
            InstallProgram(home, settings);
            fs::permissions(home / SettingsName,
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            // Started by a relative name: the message must still carry the absolute path.
            start.relativeName = true;
            return "";
        case TRefusal::ReadOnlyDirectory:
            return PrepareReadOnlyDirectory(settings);
        case TRefusal::FullDisk:
            return PrepareFullDisk(settings);
        case TRefusal::FileSizeLimit:
            InstallProgram(home, settings);
            return "";
        }
        return "unknown refusal";
    }

    std::string PrepareReadOnlyDirectory(const std::string& settings) {
        if (::geteuid() == 0) {
            // Root writes into any directory; without its override capabilities it meets the bits.
            if (!CanDropCapabilities()) {
                return "running as root without CAP_SETPCAP: cannot drop the capabilities that "
                       "override permission bits (the core's tests inject this refusal instead)";
            }
            start.droppedCapabilities = PermissionOverrides;
        }
        InstallProgram(home, settings);
        fs::permissions(home, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        return "";
    }

    std::string PrepareFullDisk(const std::string& settings) {
        // Room for the program and its settings file, then filled to the last byte.
        disk.emplace(home, fs::file_size(KOVARIN_CONTROLLER_PATH) +
                               fs::file_size(KOVARIN_WINDOW_PROGRAM_PATH) + 256 * 1024);
        if (!disk->Error().empty()) {
            return disk->Error() + " (needs CAP_SYS_ADMIN; the core's tests cover short writes)";
        }
        InstallProgram(home, settings);
        if (!FillFileSystem(home / "filler")) {
            return "could not fill the tmpfs";
        }
        return "";
    }

    void WhileRunning(pid_t pid) const {
        if (GetParam().refusal == TRefusal::FileSizeLimit) {
            const rlimit limit{FileSizeLimit, FileSizeLimit};
            ASSERT_EQ(::prlimit(pid, RLIMIT_FSIZE, &limit, nullptr), 0) << std::strerror(errno);
        }
    }

    std::set<std::string> Listing() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(home)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    std::set<std::string> ExpectedListing() const {
        std::set<std::string> names = {ProgramName, WindowProgramName, SettingsName};
        if (GetParam().refusal == TRefusal::FullDisk) {
            names.insert("filler");
        }
        return names;
    }

    TTempDir dir;
    const fs::path home = dir / "home";
    std::optional<TTmpfsMount> disk; // destroyed before dir
    TProgramStart start;
};

// The path in the line "Unable to write to <path>" on stderr, or "" while there is none.
std::string RefusedPath(const std::string& stderrText) {
    const std::string prefix = "Unable to write to ";
    const std::size_t at = stderrText.find(prefix);
    const std::size_t end = at == std::string::npos ? at : stderrText.find('\n', at);
    return end == std::string::npos ? "" : stderrText.substr(at + prefix.size(), end - at - prefix.size());
}

TEST_P(SettingsWriteFault, ShutdownReportsTheFileAndLeavesItAsItWas) {
    TEmulator device(dir, {"--no-pacing"});
    ASSERT_EQ(PresetDevice(device.Port(), ManualChannels)[0], 28);
    const std::size_t presetBytes = device.Received().size();
    fs::create_directory(home);
    const std::string settings = SettingsText(device.Port());
    if (const std::string reason = Prepare(settings); !reason.empty()) {
        GTEST_SKIP() << reason;
    }

    TProgram program(home, dir.Dir(), start);
    const auto sent = [&] { return From(device.Received(), presetBytes); };
    ASSERT_TRUE(WaitUntil([&] { return FirstRefreshShown(sent()) || program.Process().HasExited(); }))
        << program.Stderr() << Describe(sent());
    ASSERT_TRUE(FirstRefreshShown(sent())) << program.Stderr();
    WhileRunning(program.Process().Pid());

    program.Process().Signal(SIGTERM);
    ASSERT_TRUE(WaitUntil([&] {
        return !RefusedPath(program.Stderr()).empty() || program.Process().HasExited();
    })) << program.Stderr();
    const fs::path reported = RefusedPath(program.Stderr());
    EXPECT_TRUE(reported.is_absolute()) << reported << "\n" << program.Stderr();
    EXPECT_EQ(reported, fs::canonical(home) / SettingsName);

    // The box waits for a click; the program is still there until a further stop signal.
    EXPECT_FALSE(program.Process().HasExited())
        << "wait status " << program.Process().RawStatus().value_or(-1);
    program.Process().Signal(SIGTERM);
    EXPECT_EQ(program.Process().WaitForExit(), 0)
        << "wait status " << program.Process().RawStatus().value_or(-1);

    // The manual channels went to the device once, before the close, and nothing came after them.
    EXPECT_TRUE(WaitUntil([&] { return EndsWith(sent(), Handover); })) << Describe(sent());
    const std::vector<int> bytes = sent();
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), Handover.begin(), Handover.end()),
              bytes.end() - static_cast<long>(Handover.size()))
        << Describe(bytes);

    EXPECT_EQ(ReadFile(home / SettingsName), settings);
    EXPECT_EQ(Listing(), ExpectedListing()) << "a temporary file was left behind";
    EXPECT_TRUE(NoSanitizerReport(program.Stderr()));
}

INSTANTIATE_TEST_SUITE_P(Refusals, SettingsWriteFault, ::testing::ValuesIn(WriteFaults),
                         [](const ::testing::TestParamInfo<TWriteFault>& info) { return info.param.name; });

} // namespace
} // namespace kovarin::faults
