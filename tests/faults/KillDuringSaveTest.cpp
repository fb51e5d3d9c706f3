// SPDX-License-Identifier: GPL-3.0-or-later
// kill -9 at random moments of the shutdown. The shutdown saves the four channel modes; whatever
// moment the process dies at, the settings file must be the old one or the new one, byte for byte,
// and at most the one fixed temporary file may be left beside it, which the next save removes.
//
// 50 tries by default; KOVARIN_KILL_TRIES sets another number for a longer run.

#include "FaultSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <set>

namespace kovarin::faults {
namespace {

using namespace std::chrono_literals;

constexpr const char* TempName = ".kovarin-controller.INI.tmp";

int Tries() {
    const char* text = std::getenv("KOVARIN_KILL_TRIES");
    const int tries = text != nullptr ? std::atoi(text) : 0;
    return tries > 0 ? tries : 50;
}

// The file as the program finds it: its ports, every channel saved as Effect, and lines around the
// modes that must survive. The device reports every channel in Auto, so the shutdown writes 0s.
std::string OldFile(const std::string& pty) {
    return "; kept\n" + PortsSection(pty) + "[Channels]\nFan description 0=Pump\n" + ModeLine(0, 2) +
           ModeLine(1, 2) + ModeLine(2, 2) + ModeLine(3, 2) + "[General]\nLoad hidden=1\n";
}

std::string NewFile(const std::string& pty) {
    return "; kept\n" + PortsSection(pty) + "[Channels]\nFan description 0=Pump\n" + ModeLine(0, 0) +
           ModeLine(1, 0) + ModeLine(2, 0) + ModeLine(3, 0) + "[General]\nLoad hidden=1\n";
}

std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Starts the program on a fresh emulator and waits until its first full refresh has been read
// and, a moment later, shown (from then on the shutdown saves the modes).
class TRun {
public:
    TRun(const TTempDir& dir, const fs::path& home)
        : device(dir, {"--no-pacing"}), oldText(OldFile(device.Port())), newText(NewFile(device.Port())) {
        WriteFile(home / SettingsName, oldText);
        program.emplace(home, dir.Dir());
    }

    // The tries wait briefly after the full refresh, which nearly always gives the window time to
    // show it; a try where it did not simply ends with the old file. The final run waits for
    // certain, for the first periodic group.
    bool WaitForRefresh(bool certain = false) {
        if (!WaitUntil([&] {
                const std::vector<int> received = device.Received();
                return (certain ? FirstRefreshShown(received) : BeginsWithScanAndFullRefresh(received)) ||
                       program->Process().HasExited();
            })) {
            return false;
        }
        if (!certain) {
            std::this_thread::sleep_for(500ms);
        }
        return !program->Process().HasExited();
    }

    TChild& Process() { return program->Process(); }
    std::string Stderr() const { return program->Stderr(); }

    TEmulator device;
    const std::string oldText;
    const std::string newText;

private:
    std::optional<TProgram> program;
};

TEST(KillDuringSave, EveryKillLeavesTheOldOrTheNewFile) {
    TTempDir dir;
    const fs::path home = dir / "home";
    fs::create_directory(home);
    CopyProgram(home);
    const std::set<std::string> clean = {ProgramName, WindowProgramName, SettingsName};
    const std::set<std::string> withTemp = {ProgramName, WindowProgramName, SettingsName, TempName};

    std::mt19937 random(20240611);
    // The shutdown saves after its fixed 250 ms handover pause; the kills fall around it.
    std::uniform_int_distribution<int> delayMs(220, 320);
    int oldFiles = 0;
    int newFiles = 0;
    int tempsLeft = 0;
    const int tries = Tries();
    for (int attempt = 0; attempt < tries; ++attempt) {
        SCOPED_TRACE("try " + std::to_string(attempt));
        TRun run(dir, home);
        ASSERT_TRUE(run.WaitForRefresh()) << run.Stderr() << Describe(run.device.Received());
        run.Process().Signal(SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        run.Process().Signal(SIGKILL);
        run.Process().WaitForExit();

        const std::string text = ReadFile(home / SettingsName);
        ASSERT_TRUE(text == run.oldText || text == run.newText) << "a torn or mixed file:\n" << text;
        oldFiles += text == run.oldText;
        newFiles += text == run.newText;
        const std::set<std::string> names = Listing(home);
        ASSERT_TRUE(names == clean || names == withTemp) << ::testing::PrintToString(names);
        tempsLeft += names == withTemp;
    }
    std::cout << "[  KILLS   ] " << tries << " tries: " << oldFiles << " old files, " << newFiles
              << " new files, " << tempsLeft << " temporary files left\n";

    // A run that ends in order saves, and its save removes whatever temporary file is there.
    WriteFile(home / TempName, "[Channels]\nMode for channel 0=");
    TRun last(dir, home);
    ASSERT_TRUE(last.WaitForRefresh(true)) << last.Stderr() << Describe(last.device.Received());
    last.Process().Signal(SIGTERM);
    EXPECT_EQ(last.Process().WaitForExit(), 0);
    EXPECT_EQ(ReadFile(home / SettingsName), last.newText);
    EXPECT_EQ(Listing(home), clean);
}

} // namespace
} // namespace kovarin::faults
