// SPDX-License-Identifier: GPL-3.0-or-later
// A software curve end to end: the controller in this process, on the real serial link to the
// emulator, reading a fake hwmon tree on the reader's thread. What counts is what reaches the wire.

#include "core/Controller.h"
#include "device/Protocol.h"
#include "device/SerialLink.h"
#include "settings/SoftwareCurveSettings.h"
#include "tests/support/Emulator.h"
#include "tests/support/FakeSysfs.h"
#include "tests/support/ProcessHarness.h"
#include "tests/support/ServiceFakes.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kovarin {
namespace {

namespace fs = std::filesystem;

// Generous: each wait only guards against a hang; the evaluations come once a second.
constexpr int WaitLimitMs = 30'000;

// Where `part` first occurs in `bytes` at or after `from`; npos when it does not.
std::size_t Find(const std::vector<int>& bytes, const std::vector<int>& part, std::size_t from = 0) {
    if (from > bytes.size()) {
        return std::string::npos;
    }
    const auto found =
        std::search(bytes.begin() + static_cast<long>(from), bytes.end(), part.begin(), part.end());
    return found == bytes.end() ? std::string::npos : static_cast<std::size_t>(found - bytes.begin());
}

class CurveEndToEnd : public ::testing::Test {
protected:
    CurveEndToEnd() {
        const fs::path chip = sysfs.Chip(3, "k10temp", "pci0000:00/0000:00:18.3");
        input = chip / "temp1_input";
        sysfs.Input(chip, 1, "40000", "Tctl");
        e2e::WriteFile(dir.Path("kovarin-controller.INI"), e2e::PortsSection(emulator.Port()) +
                                                               "[Channels]\n" + e2e::ModeLine(1, 3) +
                                                               "[Software curve 2]\n"
                                                               "Input 1=hwmon:k10temp/Tctl\n"
                                                               "Point 1=40:20\n"
                                                               "Point 2=80:100\n"
                                                               "Hysteresis=2\n"
                                                               "Failsafe=auto\n");
    }

    void StartController() {
        TControllerOptions options;
        options.settingsPath = dir.Path("kovarin-controller.INI");
        TControllerParts parts;
        parts.port = std::make_unique<TSerialLink>();
        parts.clock = std::make_unique<TSteadyClock>();
        parts.beeper = std::make_unique<test::TCountingBeeper>();
        parts.messages = std::make_unique<test::TFakeMessageSink>();
        parts.curveSensors = HostCurveSensors(sysfs.Root());
        controller = std::make_unique<TController>(std::move(options), std::move(parts));
        ASSERT_TRUE(controller->Start());
    }

    void WriteInput(const std::string& millidegrees) {
        std::ofstream(input, std::ios::trunc) << millidegrees << "\n";
    }

    // Runs the event loop until `done` holds; whether it did within the limit.
    bool RunUntil(const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > WaitLimitMs) {
                return false;
            }
            // The loop runs a short while and looks again; the program's timers and the reader's
            // queued evaluations run meanwhile.
            QEventLoop loop;
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return true;
    }

    // Waits until `part` reaches the device after position `from`; where it begins.
    std::size_t AwaitBytes(const std::vector<int>& part, std::size_t from) {
        std::size_t at = std::string::npos;
        const bool arrived = RunUntil([&] {
            at = Find(emulator.Received(), part, from);
            return at != std::string::npos;
        });
        EXPECT_TRUE(arrived) << ::testing::PrintToString(part) << " never reached the device after " << from
                             << "; it got " << ::testing::PrintToString(e2e::From(emulator.Received(), from));
        return arrived ? at + part.size() : from;
    }

    bool AlarmStands(const std::string& word) {
        const std::vector<std::string> words = controller->Alarms().ActiveWords();
        return std::find(words.begin(), words.end(), word) != words.end();
    }

    test::TTempDir dir;
    test::TFakeSysfs sysfs{dir.Path("sys")};
    fs::path input;
    test::TEmulator emulator{dir, {"--no-pacing"}};
    std::unique_ptr<TController> controller;
};

TEST_F(CurveEndToEnd, StepFailsafeRecoveryHandoverAndRestart) {
    StartController();
    // Saved in Curve mode: the channel's bit goes back into the mask, and the curve's power for
    // 40 °C follows.
    std::size_t at = AwaitBytes({22, 2}, 0);
    at = AwaitBytes({18, 20}, at);

    WriteInput("60000"); // a step of the input
    at = AwaitBytes({18, 60}, at);

    // The input fails: a folder in the file's place cannot be read. After three bad rounds the
    // failsafe `auto` hands the channel back to the device, and the alarm names it.
    fs::remove(input);
    fs::create_directory(input);
    at = AwaitBytes({22, 0}, at);
    EXPECT_TRUE(RunUntil([&] { return AlarmStands("sensor:2"); }));
    EXPECT_EQ(controller->Curves().Status(1).state, TCurveRunState::Failsafe);

    // Three good rounds later the curve takes the channel back at its power for 70 °C: the power
    // first, then the channel's bit in the mask. The worker may send the periodic refresh's
    // requests between the two commands.
    fs::remove(input);
    WriteInput("70000");
    at = AwaitBytes({18, 80}, at);
    at = AwaitBytes({22, 2}, at);
    EXPECT_TRUE(RunUntil([&] { return !AlarmStands("sensor:2"); }));

    // The ordered end (a stop signal without a window takes this path): the failsafe, not the
    // last power. Channel 2's bit is cleared and no power goes out for it.
    const std::size_t beforeEnd = emulator.Received().size();
    controller->OnStopSignal();
    ASSERT_EQ(controller->Phase(), TController::TPhase::Finished);
    controller.reset();
    // Requests still in the queue go out first (what was queued is sent before the handover),
    // then the handover: channel 2's bit cleared, and no power for it.
    const std::vector<int> sent = e2e::From(emulator.Received(), beforeEnd);
    ASSERT_GE(sent.size(), 2u) << ::testing::PrintToString(sent);
    EXPECT_EQ(std::vector<int>(sent.end() - 2, sent.end()), (std::vector<int>{22, 0}))
        << ::testing::PrintToString(sent);
    for (auto byte = sent.begin(); byte != sent.end() - 2; ++byte) {
        EXPECT_TRUE(*byte == 49 || *byte == 51 || *byte == 57 || *byte == 60)
            << "only the refresh's requests go before the handover: " << ::testing::PrintToString(sent);
    }
    EXPECT_NE(e2e::ReadFile(dir.Path("kovarin-controller.INI")).find("Mode for channel 1=3"),
              std::string::npos);

    // A new start finds the device in Auto for channel 2, and resumes the curve all the same.
    StartController();
    at = AwaitBytes({22, 2}, beforeEnd + 2);
    AwaitBytes({18, 80}, at);
    controller->OnStopSignal();
}

TSoftwareCurve CpuCurve(int powerAt40) {
    TSoftwareCurve curve;
    curve.inputs = {"hwmon:k10temp/Tctl"};
    curve.points = {{40, powerAt40}, {80, 100}};
    return curve;
}

// A profile that holds software curves: applied, its curves steer their channels on the wire and
// are written to the settings file, so that a restart resumes them; one with a broken section is
// refused whole and changes no curve.
TEST_F(CurveEndToEnd, AProfilesCurvesReachTheWireAndOutliveARestart) {
    StartController();
    std::size_t at = AwaitBytes({PowerCommand(2), 20}, AwaitBytes({22, 2}, 0));

    ASSERT_TRUE(controller->Profiles().Save("Warm").Ok());
    TProfileLoad warm = controller->Profiles().Store().Load("Warm");
    ASSERT_TRUE(warm.Ok()) << warm.reason;
    ASSERT_EQ(warm.profile.softwareCurves[1], controller->Curves().Curve(1)) << "the save holds the curve";
    warm.profile.channels[2].mode = cmCurve;
    warm.profile.softwareCurves[1] = CpuCurve(30);
    warm.profile.softwareCurves[2] = CpuCurve(50);
    ASSERT_TRUE(controller->Profiles().Store().Save("Warm", warm.profile).Ok());

    const TProfileApplyResult applied = controller->Profiles().Apply("Warm");
    ASSERT_TRUE(applied.Ok()) << applied.reason;
    // Channels 2 and 3 are the program's now, each at its new curve's power for 40 °C.
    const std::size_t afterApply = at;
    AwaitBytes({22, 6}, afterApply);
    AwaitBytes({PowerCommand(3), 50}, afterApply);
    AwaitBytes({PowerCommand(2), 30}, afterApply);
    EXPECT_EQ(controller->Profiles().Active(), "Warm");
    const TIniText file(e2e::ReadFile(dir.Path("kovarin-controller.INI")));
    EXPECT_EQ(ReadSoftwareCurve(file, 2).curve, CpuCurve(30));
    EXPECT_EQ(ReadSoftwareCurve(file, 3).curve, CpuCurve(50));

    // A broken section: the whole profile is refused, naming the section and the key.
    std::string text = e2e::ReadFile(controller->Profiles().Store().PathOf("Warm"));
    const std::string point = "Point 2=80:100\nPoint 3=\n";
    const std::size_t last = text.rfind(point);
    ASSERT_NE(last, std::string::npos) << text;
    text.replace(last, point.size(), "Point 2=80:100\nPoint 3=70:100\n");
    e2e::WriteFile(controller->Profiles().Store().PathOf("Broken"), text);
    const TProfileApplyResult broken = controller->Profiles().Apply("Broken");
    EXPECT_EQ(broken.reason,
              controller->Profiles().Store().PathOf("Broken") +
                  ": [Software curve 3] Point 3: the temperature must be above the point before");
    EXPECT_EQ(controller->Curves().Curve(2), CpuCurve(50));

    // The ordered end hands both channels to their failsafes; the next start resumes both curves.
    const std::size_t beforeEnd = emulator.Received().size();
    controller->OnStopSignal();
    ASSERT_EQ(controller->Phase(), TController::TPhase::Finished);
    controller.reset();
    StartController();
    AwaitBytes({22, 6}, beforeEnd);
    AwaitBytes({PowerCommand(3), 50}, beforeEnd);
    AwaitBytes({PowerCommand(2), 30}, beforeEnd);
    controller->OnStopSignal();
}

} // namespace
} // namespace kovarin

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
