// SPDX-License-Identifier: GPL-3.0-or-later
// Settings files damaged in ways an editor, a crash or a wrong copy can leave them: binary data,
// NUL bytes, lines of a fifth of a megabyte. The program still finds the device (its [Ports] keys are
// readable), uses the defaults for what it cannot read, reaches the full refresh and ends in order;
// the shutdown adds the channel modes and keeps every other byte of the file.

#include "FaultSupport.h"

#include "device/SerialLink.h"
#include "tests/shared/ServiceFakes.h"
#include "ui/WindowApplication.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <random>

#include <sys/stat.h>

namespace kovarin::faults {
namespace {

using namespace std::string_literals;

constexpr std::size_t LongLine = 200 * 1024;

std::string RandomBytes(std::size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

// Every file starts with a clean first line (it sets the line end of added lines) and ends with a
// line end, so that the shutdown's only change is the block of four mode lines.
std::string BinaryData(const std::string& ports) {
    return "; settings\n" + RandomBytes(64 * 1024, 1) + "\n" + ports + RandomBytes(64 * 1024, 2) + "\n" +
           "[Channels]\n" + RandomBytes(16 * 1024, 3) + "\n[Sensors]\n" + RandomBytes(16 * 1024, 4) + "\n";
}

std::string NulBytes(const std::string& ports) {
    return "; settings\n"s + std::string(4096, '\0') + "\n" + ports +
           "COM\0"
           "1=/dev/null\n"s +
           "[Channels]\nFan\0description 0=Pump\n\0Fan description 1=Pump\nFan description 2\0=Pump\n"s +
           "[Sen\0sors]\nSensor description 0=Case\n"s +
           "[Effects on channel 0]\nrandomness=\0"
           "30\nticksHigh=7\0\n"s;
}

// Lines of a fifth of a megabyte each, together just under the largest file the program reads.
std::string LongLines(const std::string& ports) {
    return "; settings\n" + std::string(LongLine, 'a') + "\n" + ports + std::string(LongLine, 'b') + "=" +
           std::string(LongLine, 'c') + "\n[Channels]\n" + std::string(LongLine, 'd') +
           "Fan description 0=Pump\n" + "[General]\nLoad hidden=" + std::string(LongLine, '1') + "\n";
}

struct TDamagedFile {
    const char* name;
    std::string (*text)(const std::string& ports);
    friend void PrintTo(const TDamagedFile& file, std::ostream* out) { *out << file.name; }
};

const TDamagedFile DamagedFiles[] = {
    {"BinaryData", BinaryData},
    {"NulBytes", NulBytes},
    {"LongLines", LongLines},
};

std::string DamagedFileName(const ::testing::TestParamInfo<TDamagedFile>& info) {
    return info.param.name;
}

// The four lines the shutdown adds; the device reports every channel in Auto mode.
const std::string SavedModes = ModeLine(0, 0) + ModeLine(1, 0) + ModeLine(2, 0) + ModeLine(3, 0);

// ---- The program as a process ---------------------------------------------------------------------

class DamagedSettingsFault : public ::testing::TestWithParam<TDamagedFile> {};

TEST_P(DamagedSettingsFault, ProgramStartsRefreshesAndEndsInOrder) {
    TTempDir dir;
    TEmulator device(dir, {"--no-pacing"});
    const std::string settings = GetParam().text(PortsSection(device.Port()));
    TProgram program(dir, settings);

    ASSERT_TRUE(
        WaitUntil([&] { return FirstRefreshShown(device.Received()) || program.Process().HasExited(); }));
    ASSERT_TRUE(FirstRefreshShown(device.Received())) << program.Stderr();

    program.Process().Signal(SIGTERM);
    EXPECT_EQ(program.Process().WaitForExit(), 0)
        << "wait status " << program.Process().RawStatus().value_or(-1);
    std::string saved = program.Settings();
    const std::size_t modes = saved.find(SavedModes);
    ASSERT_NE(modes, std::string::npos) << "the channel modes were not saved";
    saved.erase(modes, SavedModes.size());
    EXPECT_TRUE(saved == settings) << "bytes other than the mode lines changed";
    EXPECT_TRUE(NoSanitizerReport(program.Stderr()));
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedSettingsFault, ::testing::ValuesIn(DamagedFiles), DamagedFileName);

// ---- The application in this process, to see its windows ----------------------------------------

class DamagedSettingsFaultInProcess : public ::testing::TestWithParam<TDamagedFile> {
protected:
    void StartApplication(const std::string& settingsPath) {
        TAppParts parts;
        parts.port = std::make_unique<TSerialLink>();
        parts.clock = std::make_unique<TSteadyClock>();
        auto log = std::make_unique<test::TFakeMessageSink>();
        messages = log.get();
        parts.messages = std::move(log);
        parts.beeper = std::make_unique<test::TCountingBeeper>();
        parts.urls = std::make_unique<test::TFakeUrlOpener>();
        TAppOptions options;
        options.settingsPath = settingsPath;
        options.tray = TTrayPresence::Unavailable;
        app = std::make_unique<TApplication>(std::move(options), std::move(parts));
        QObject::connect(app.get(), &TApplication::exitRequested,
                         [this](int code) { exitCodes.push_back(code); });
    }

    QString Text(const char* objectName) const {
        const auto* box = app->MainWindow().findChild<QLineEdit*>(objectName);
        return box != nullptr ? box->text() : QString("<no %1>").arg(objectName);
    }

    bool DialogButtonsEnabled() const {
        const auto* button = app->MainWindow().findChild<QPushButton*>("Button1");
        return button != nullptr && button->isEnabled();
    }

    test::TFakeMessageSink* messages = nullptr;
    std::vector<int> exitCodes;
    std::unique_ptr<TApplication> app;
};

TEST_P(DamagedSettingsFaultInProcess, UnreadableNamesShowTheirDefaults) {
    TTempDir dir;
    TEmulator device(dir, {"--no-pacing"});
    const fs::path settingsPath = dir / SettingsName;
    WriteFile(settingsPath, GetParam().text(PortsSection(device.Port())));
    StartApplication(settingsPath.string());

    ASSERT_TRUE(app->FormCreate());
    ASSERT_TRUE(test::WaitUntil([&] { return DialogButtonsEnabled(); })) << "no full refresh";
    const char* channelBoxes[] = {"Edit13", "Edit14", "Edit15", "Edit16"};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(Text(channelBoxes[c]), QString("Channel %1").arg(c + 1));
    }
    const char* sensorBoxes[] = {"Edit9",  "Edit10", "Edit11", "Edit12",
                                 "Edit21", "Edit22", "Edit23", "Edit24"};
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(Text(sensorBoxes[s]), QString("Sensor %1").arg(s + 1));
    }

    app->MainWindow().close();
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    EXPECT_TRUE(messages->shown.empty());
    EXPECT_NE(ReadFile(settingsPath).find(SavedModes), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedSettingsFaultInProcess, ::testing::ValuesIn(DamagedFiles),
                         DamagedFileName);

// ---- Things that are not a settings file ----------------------------------------------------------

// In the settings file's place: a FIFO (which once blocked the start for ever), a link to
// /dev/zero (which once was read until the memory ran out), a directory, a file over the limit. The
// program says what is wrong on stderr and in a box, and a stop signal ends it while the box is
// open; what stands there is untouched.
struct TUnusableFile {
    const char* name;
    void (*make)(const fs::path& settings);
    const char* problem;
    friend void PrintTo(const TUnusableFile& file, std::ostream* out) { *out << file.name; }
};

const TUnusableFile UnusableFiles[] = {
    {"Fifo", [](const fs::path& settings) { ASSERT_EQ(::mkfifo(settings.c_str(), 0644), 0); },
     "it is a named pipe (FIFO), not a regular file"},
    {"LinkToDevZero", [](const fs::path& settings) { fs::create_symlink("/dev/zero", settings); },
     "(a link to /dev/zero): it is a character device, not a regular file"},
    {"Directory", [](const fs::path& settings) { fs::create_directory(settings); },
     "it is a directory, not a regular file"},
    {"TooBig",
     [](const fs::path& settings) { WriteFile(settings, PortsSection("") + std::string(1 << 20, ';')); },
     "it is larger than 1 MiB"},
};

// What stands at a path, for comparing before and after.
std::string WhatStandsAt(const fs::path& path) {
    const fs::file_status status = fs::symlink_status(path);
    std::string text = std::to_string(static_cast<int>(status.type()));
    if (status.type() == fs::file_type::symlink) {
        text += " -> " + fs::read_symlink(path).string();
    } else if (status.type() == fs::file_type::regular) {
        text += ": " + ReadFile(path);
    } else if (status.type() == fs::file_type::directory) {
        text += fs::is_empty(path) ? " empty" : " not empty";
    }
    return text;
}

class UnusableSettingsFile : public ::testing::TestWithParam<TUnusableFile> {};

TEST_P(UnusableSettingsFile, IsReportedAndLeftAloneAndAStopSignalEndsTheProgram) {
    TTempDir dir;
    fs::copy_file(KOVARIN_CONTROLLER_PATH, dir / ProgramName);
    const fs::path settings = dir / SettingsName;
    GetParam().make(settings);
    const std::string before = WhatStandsAt(settings);

    TProgram program(dir.Dir(), dir.Dir());
    ASSERT_TRUE(WaitUntil([&] {
        return program.Stderr().find("Cannot use the settings file") != std::string::npos ||
               program.Process().HasExited();
    }));
    const std::string stderrText = program.Stderr();
    EXPECT_NE(stderrText.find("Cannot use the settings file " + settings.string()), std::string::npos)
        << stderrText;
    EXPECT_NE(stderrText.find(GetParam().problem), std::string::npos) << stderrText;
    EXPECT_NE(stderrText.find("The program runs on its default settings and will not write this file."),
              std::string::npos);
    // The box waits for its OK; a stop signal ends it and the program, which has not started yet.
    ASSERT_FALSE(program.Process().HasExited())
        << "wait status " << program.Process().RawStatus().value_or(-1);
    program.Process().Signal(SIGTERM);
    EXPECT_EQ(program.Process().WaitForExit(), 0)
        << "wait status " << program.Process().RawStatus().value_or(-1);
    EXPECT_EQ(stderrText.find("Couldn't find"), std::string::npos) << "no scan while the box is open";
    EXPECT_TRUE(WhatStandsAt(settings) == before) << "what stood in the file's place was changed";
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / ".kovarin-controller.INI.tmp")));
    EXPECT_TRUE(NoSanitizerReport(program.Stderr()));
}

INSTANTIATE_TEST_SUITE_P(Things, UnusableSettingsFile, ::testing::ValuesIn(UnusableFiles),
                         [](const ::testing::TestParamInfo<TUnusableFile>& info) { return info.param.name; });

// ---- A NUL byte inside a port's path ---------------------------------------------------------------

// The system reads a path only up to its first NUL byte, so "<terminal>\0junk" would open the
// terminal although the file does not name it. Such a port is absent; the scan goes on to port 2.
TEST(DamagedSettingsFaultPorts, PortPathWithANulByteIsNotCutShort) {
    TTempDir dir;
    TEmulator named(dir, {"--no-pacing"}, "named");
    TEmulator prefix(dir, {"--no-pacing"}, "prefix");
    std::string settings = PortsSection(prefix.Port() + "\0junk"s);
    const std::string port2 = "COM2=/nonexistent/tty2\n";
    settings.replace(settings.find(port2), port2.size(), "COM2=" + named.Port() + "\n");
    TProgram program(dir, settings);

    ASSERT_TRUE(WaitUntil([&] {
        return BeginsWithScanAndFullRefresh(named.Received()) || !prefix.Received().empty() ||
               program.Process().HasExited();
    }));
    EXPECT_TRUE(BeginsWithScanAndFullRefresh(named.Received())) << Describe(named.Received());
    program.Process().Signal(SIGTERM);
    EXPECT_EQ(program.Process().WaitForExit(), 0);
    EXPECT_TRUE(prefix.Received().empty())
        << "the program probed a port the file does not name: " << Describe(prefix.Received());
    EXPECT_TRUE(NoSanitizerReport(program.Stderr()));
}

} // namespace
} // namespace kovarin::faults
