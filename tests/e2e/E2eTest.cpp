// The real program against the real emulator: what goes over the wire, what lands in the settings
// file, and how the program ends. Each test copies the program into its own directory, with its
// own settings file whose [Ports] names all sixteen numbers, so no real port is ever probed.

#include "E2eProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <sstream>

#include <poll.h>
#include <termios.h>

namespace kovarin::e2e {
namespace {

namespace fs = std::filesystem;

const std::vector<int> FullRefresh = {49, 55, 56, 57, 58, 59, 60, 61, 62, 64,
                                      65, 66, 67, 68, 69, 70, 71, 52, 51};
const std::vector<int> PeriodicRefresh = {49, 57, 60};

std::string PortsSection(const std::string& port1) {
    std::string text = "[Ports]\n";
    for (int n = 1; n <= 16; ++n) {
        text += "COM" + std::to_string(n) + "=" +
                (n == 1 && !port1.empty() ? port1 : "/nonexistent/tty" + std::to_string(n)) + "\n";
    }
    return text;
}

std::string ModeLine(int channel, int mode) {
    return "Mode for channel " + std::to_string(channel) + "=" + std::to_string(mode) + "\n";
}

bool EndsWith(const std::vector<int>& bytes, const std::vector<int>& tail) {
    return bytes.size() >= tail.size() &&
           std::equal(tail.begin(), tail.end(), bytes.end() - static_cast<long>(tail.size()));
}

std::vector<int> From(const std::vector<int>& bytes, std::size_t start) {
    return start < bytes.size() ? std::vector<int>(bytes.begin() + static_cast<long>(start), bytes.end())
                                : std::vector<int>{};
}

// kovarin-sim with a byte log; stopped with SIGTERM at the end.
class TEmulator {
public:
    TEmulator(const TTempDir& dir, const std::vector<std::string>& options)
        : logPath(dir / "sim.log"), outPath(dir / "sim.out"),
          child(Arguments(options), outPath, dir / "sim.err") {
        if (!WaitUntil([&] { return ReadFile(outPath).find('\n') != std::string::npos; })) {
            throw std::runtime_error("the emulator printed no terminal path");
        }
        const std::string out = ReadFile(outPath);
        ptyPath = out.substr(0, out.find('\n'));
    }
    ~TEmulator() {
        child.Signal(SIGTERM);
        child.WaitForExit();
    }

    // The bytes the device has received so far, in order (the log's "rx" lines).
    std::vector<int> Received() const {
        std::vector<int> bytes;
        std::istringstream log(ReadFile(logPath));
        std::string time, direction;
        int value = 0;
        while (log >> time >> direction >> value) {
            if (direction == "rx") {
                bytes.push_back(value);
            }
        }
        return bytes;
    }

    const std::string& PtyPath() const { return ptyPath; }

private:
    std::vector<std::string> Arguments(const std::vector<std::string>& options) const {
        std::vector<std::string> args = {KOVARIN_SIM_PATH, "--log", logPath.string()};
        args.insert(args.end(), options.begin(), options.end());
        return args;
    }

    fs::path logPath;
    fs::path outPath;
    TChild child;
    std::string ptyPath;
};

// What an earlier session left in the device: the bytes are sent over the terminal, then request
// 61 (block 28, whose bytes 5..8 tell the manual channels) shows that the device took them.
std::array<uint8_t, 10> PresetDevice(const std::string& ptyPath, const std::vector<uint8_t>& commands) {
    const int fd = ::open(ptyPath.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + ptyPath);
    }
    termios raw{};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    std::vector<uint8_t> out = commands;
    out.push_back(61);
    const bool written = ::write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size());
    std::array<uint8_t, 10> block{};
    std::size_t got = 0;
    WaitUntil([&] {
        pollfd readable{fd, POLLIN, 0};
        if (written && ::poll(&readable, 1, 10) > 0) {
            const ssize_t n = ::read(fd, block.data() + got, block.size() - got);
            got += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        return !written || got == block.size();
    });
    ::close(fd);
    return block;
}

// kovarin-controller copied into the test's directory, beside its own settings file, headless.
class TProgram {
public:
    TProgram(const TTempDir& dir, const std::string& settings)
        : executable(dir / "kovarin-controller"), settingsPath(dir / "kovarin-controller.INI"),
          stderrPath(dir / "program.err"), child(Prepare(dir, settings)) {}

    TChild& Process() { return child; }
    std::string Settings() const { return ReadFile(settingsPath); }
    std::string Stderr() const { return ReadFile(stderrPath); }

private:
    TChild Prepare(const TTempDir& dir, const std::string& settings) const {
        fs::copy_file(KOVARIN_CONTROLLER_PATH, executable);
        WriteFile(settingsPath, settings);
        return TChild({executable.string()}, dir / "program.out", stderrPath, {"QT_QPA_PLATFORM=offscreen"});
    }

    fs::path executable;
    fs::path settingsPath;
    fs::path stderrPath;
    TChild child;
};

TEST(EndToEnd, ScanThenFullRefreshInOrderThenPeriodicRefreshes) {
    TTempDir dir;
    TEmulator device(dir, {"--no-pacing"});
    TProgram program(dir, PortsSection(device.PtyPath()));

    std::vector<int> expected = {50}; // the scan's probe
    expected.insert(expected.end(), FullRefresh.begin(), FullRefresh.end());
    for (int group = 0; group < 2; ++group) {
        expected.insert(expected.end(), PeriodicRefresh.begin(), PeriodicRefresh.end());
    }
    ASSERT_TRUE(WaitUntil([&] { return device.Received().size() >= expected.size(); }))
        << "received only " << device.Received().size() << " bytes";
    const std::vector<int> received = device.Received();
    // Nothing else is sent meanwhile: every channel is Auto and no dialog is open.
    EXPECT_EQ(std::vector<int>(received.begin(), received.begin() + static_cast<long>(expected.size())),
              expected);

    program.Process().Signal(SIGTERM);
    EXPECT_EQ(program.Process().WaitForExit(), 0);
    const std::string settings = program.Settings();
    for (int channel = 0; channel < 4; ++channel) {
        EXPECT_NE(settings.find(ModeLine(channel, 0)), std::string::npos) << settings;
    }
}

TEST(EndToEnd, SavedEffectModeDrivesTheLampAndSigtermHandsTheChannelsOver) {
    TTempDir dir;
    TEmulator device(dir, {"--no-pacing"});
    // Channels 1 and 2 manual (mask 3), channel 2 at power 40.
    const std::array<uint8_t, 10> block = PresetDevice(device.PtyPath(), {22, 3, 18, 40});
    ASSERT_EQ(block[0], 28);
    ASSERT_EQ(block[5], 1);
    ASSERT_EQ(block[6], 1);
    const std::size_t before = device.Received().size();

    TProgram program(dir, PortsSection(device.PtyPath()) + "[Channels]\n" + ModeLine(0, 2) + ModeLine(1, 1));

    // After the full refresh the effects engine drives channel 1 with power commands 17.
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<int> sent = From(device.Received(), before);
        const auto refreshEnd = std::search(sent.begin(), sent.end(), FullRefresh.begin(), FullRefresh.end());
        return refreshEnd != sent.end() &&
               std::count(refreshEnd + static_cast<long>(FullRefresh.size()), sent.end(), 17) >= 3;
    }));

    program.Process().Signal(SIGTERM);
    EXPECT_EQ(program.Process().WaitForExit(), 0);
    // Channel 1 (Effect) goes dark, channel 2 (Manual) stays at its level in the device's hands.
    const std::vector<int> sent = From(device.Received(), before);
    EXPECT_TRUE(EndsWith(sent, {17, 0, 24, 40}))
        << "last bytes: "
        << ::testing::PrintToString(From(sent, sent.size() - std::min<std::size_t>(sent.size(), 8)));

    const std::string settings = program.Settings();
    for (const auto& [channel, mode] : std::vector<std::pair<int, int>>{{0, 2}, {1, 1}, {2, 0}, {3, 0}}) {
        EXPECT_NE(settings.find(ModeLine(channel, mode)), std::string::npos) << settings;
    }
}

TEST(EndToEnd, AbsentDeviceReportsOnStderrAndLeavesTheSettingsFileAlone) {
    TTempDir dir;
    const std::string settings = PortsSection("") + "[General]\r\nLoad hidden=0\r\n; kept as it is\r\n";
    TProgram program(dir, settings);

    ASSERT_TRUE(WaitUntil([&] {
        return program.Stderr().find("Couldn't find any Kovarins ???\n") != std::string::npos;
    })) << program.Stderr();
    // The failure box now waits for a click; a stop signal ends the unattended start.
    program.Process().Signal(SIGTERM);
    EXPECT_EQ(program.Process().WaitForExit(), 1);
    EXPECT_EQ(program.Settings(), settings);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / "")) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"kovarin-controller", "kovarin-controller.INI", "program.out",
                                            "program.err"}));
}

} // namespace
} // namespace kovarin::e2e
