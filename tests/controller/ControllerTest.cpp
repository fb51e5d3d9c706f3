// SPDX-License-Identifier: GPL-3.0-or-later
// The controller without a window: what it links, and a beat on a QCoreApplication.

#include "core/Controller.h"
#include "device/Protocol.h"
#include "settings/ProgramSettings.h"
#include "tests/support/CountingBeeper.h"
#include "tests/support/ScriptedPort.h"
#include "tests/support/ServiceFakes.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualClock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace kovarin {
namespace {

// The shared libraries mapped into this process, one path a line of /proc/self/maps.
std::string MappedLibraries() {
    std::ifstream maps("/proc/self/maps");
    std::string all;
    for (std::string line; std::getline(maps, line);) {
        if (line.find(".so") != std::string::npos) {
            all += line + "\n";
        }
    }
    return all;
}

TEST(ControllerLinkTest, NeitherQtGuiNorQtWidgetsIsLoaded) {
    const std::string libraries = MappedLibraries();
    ASSERT_NE(libraries.find("libQt6Core"), std::string::npos) << "the check reads the maps: " << libraries;
    ASSERT_NE(libraries.find("libQt6DBus"), std::string::npos);
    EXPECT_EQ(libraries.find("libQt6Gui"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("libQt6Widgets"), std::string::npos) << libraries;
}

// Without a window the beat still feeds the history and the alarms from its one copy.
TEST(ControllerHeartbeatTest, ABeatWithoutAWindowFeedsTheHistoryAndTheAlarms) {
    test::TTempDir dir;
    TControllerOptions options;
    options.settingsPath = dir.Path("kovarin-controller.INI");
    TControllerParts parts;
    parts.clock = std::make_unique<TSteadyClock>();
    TController controller(std::move(options), std::move(parts));
    {
        TDeviceState::TLocked model(controller.State());
        model->channels[2].sensorIndex = 1;
        model->channels[2].relevantTemp = 80;
        model->channels[2].tempWarn = 60;
        model->channels[2].outputLevel = 40;
    }
    int beats = 0;
    QObject::connect(&controller, &TController::heartbeat,
                     [&](const TDeviceSnapshot& snapshot, bool changed) {
                         ++beats;
                         EXPECT_TRUE(changed);
                         EXPECT_EQ(TDeviceReader(*snapshot).Overview().outputLevels[2], 40);
                     });
    const uint64_t before = controller.State().LocksTaken();
    controller.Heartbeat();
    EXPECT_EQ(controller.State().LocksTaken() - before, 1u);
    EXPECT_EQ(beats, 1);
    ASSERT_EQ(controller.HistoryRing().Size(), 1u);
    EXPECT_EQ(controller.HistoryRing().At(0).readings.levels[2], 40);
    EXPECT_EQ(controller.Alarms().ActiveWords(), std::vector<std::string>{"overtemp:3"});
}

// The tray's "Notifications" switch from the bus: the alarms follow at once and the settings file
// keeps it, as the tray's own switch does in the window's process; the bus reads it back there.
TEST(ControllerServiceTest, TheNotificationsSwitchReachesTheAlarmsAndTheFile) {
    test::TTempDir dir;
    TControllerOptions options;
    options.settingsPath = dir.Path("kovarin-controller.INI");
    TControllerParts parts;
    parts.clock = std::make_unique<TSteadyClock>();
    parts.service = std::make_unique<TControllerService>();
    TController controller(std::move(options), std::move(parts));
    TControllerService& service = *controller.Service();
    ASSERT_TRUE(controller.Alarms().NotificationsOn());
    ASSERT_TRUE(service.NotificationsOn());

    service.SetNotificationsOn(false);
    EXPECT_FALSE(controller.Alarms().NotificationsOn());
    EXPECT_FALSE(service.NotificationsOn());
    EXPECT_FALSE(ReadDesktopNotifications(controller.Settings()));
    service.SetNotificationsOn(true);
    EXPECT_TRUE(controller.Alarms().NotificationsOn());
    EXPECT_TRUE(service.NotificationsOn());
    EXPECT_EQ(service.SettingsPath().toStdString(), dir.Path("kovarin-controller.INI"));
}

// The history's samples of a range as the bus sends them: the range is half open, each sample
// gives its twelve values in series order, and a gap gives zeros.
TEST(ControllerHistoryTest, SamplesOfARangeAsTheBusSendsThem) {
    THistoryRing ring(8);
    for (int second = 1; second <= 5; ++second) {
        THistoryReadings readings;
        for (int s = 0; s < SensorCount; ++s) {
            readings.temps[s] = 20.5f + static_cast<float>(s + second);
        }
        for (int c = 0; c < ChannelCount; ++c) {
            readings.levels[c] = 10 * c + second;
        }
        if (second == 3) {
            ASSERT_TRUE(ring.AppendGap(second * 1000));
        } else {
            ASSERT_TRUE(ring.Append(second * 1000, readings));
        }
    }
    const THistoryAnswer answer = HistorySamples(ring, 2000, 5000);
    EXPECT_EQ(answer.timesMs, (QList<qlonglong>{2000, 3000, 4000}));
    EXPECT_EQ(answer.gaps, (QList<bool>{false, true, false}));
    ASSERT_EQ(answer.values.size(), 3 * HistorySeriesCount);
    EXPECT_DOUBLE_EQ(answer.values[0], 22.5);               // sensor 1 at 2 s
    EXPECT_DOUBLE_EQ(answer.values[SensorCount + 3], 32.0); // channel 4 at 2 s
    for (int series = 0; series < HistorySeriesCount; ++series) {
        EXPECT_EQ(answer.values[HistorySeriesCount + series], 0.0) << series; // the gap
    }
    EXPECT_DOUBLE_EQ(answer.values[2 * HistorySeriesCount + 7], 31.5); // sensor 8 at 4 s
    EXPECT_TRUE(HistorySamples(ring, 6000, 9000).timesMs.isEmpty());
}

// ---- The ordered shutdown ---------------------------------------------------------------------

constexpr const char* DevicePath = "/nonexistent/kovarin-fake";

// Where `pair` went out in `log` at or after `from`; the log's size when it did not.
std::size_t PairAt(const std::vector<int>& log, const std::vector<int>& pair, std::size_t from = 0) {
    const auto at = std::search(log.begin() + static_cast<long>(std::min(from, log.size())), log.end(),
                                pair.begin(), pair.end());
    return static_cast<std::size_t>(at - log.begin());
}

// The controller on the scripted port and the virtual clock: a device that answers every request
// with zeros (all channels Auto), found on COM1.
class ControllerShutdownTest : public ::testing::Test {
protected:
    ControllerShutdownTest() {
        std::ofstream(iniPath) << "[Ports]\nCOM1=" << DevicePath << "\n";
        auto fakePort = std::make_unique<test::TScriptedPort>(&clock);
        fakePort->AddPath(DevicePath);
        fakePort->Script(50, {test::DeviceProbeAnswer});
        fakePort->AnswerEveryRequest();
        port = fakePort.get();
        TControllerParts parts;
        parts.port = std::move(fakePort);
        parts.clock = std::make_unique<TVirtualClockHandle>(clock);
        parts.beeper = std::make_unique<test::TCountingBeeper>();
        parts.messages = std::make_unique<test::TFakeMessageSink>();
        TControllerOptions options;
        options.settingsPath = iniPath;
        options.handoverPause = std::chrono::milliseconds(50); // the handover needs no virtual time
        controller = std::make_unique<TController>(std::move(options), std::move(parts));
    }

    // Starts the controller and lets virtual time run until the device takes changes.
    void StartAndAwaitRefresh() {
        ASSERT_TRUE(controller->Start());
        ASSERT_TRUE(clock.RunUntil([&] {
            QCoreApplication::processEvents(); // the completed refresh is taken in on this thread
            return controller->Control().ChangeRefusal() == TChangeRefusal::None;
        }));
    }

    // The shutdown, while another thread lets virtual time run once the end has begun, so that
    // nothing queued can go out before the shutdown itself lets it.
    void ShutdownWithTimeRunning() {
        std::atomic<bool> ended{false};
        std::thread timeRuns([&] {
            while (!ended.load() && controller->Control().ChangeRefusal() != TChangeRefusal::Ending) {
                std::this_thread::yield();
            }
            while (!ended.load()) {
                clock.Advance(std::chrono::milliseconds(1));
                std::this_thread::yield();
            }
        });
        controller->Shutdown();
        ended.store(true);
        timeRuns.join();
    }

    // The virtual clock, owned by the test, lent to the controller.
    class TVirtualClockHandle final : public IClock {
    public:
        explicit TVirtualClockHandle(test::TVirtualClock& clock) : clock(clock) {}
        TTimePoint Now() const override { return clock.Now(); }
        std::chrono::nanoseconds SinceBoot() const override { return clock.SinceBoot(); }
        TWaitEnd WaitUntil(TTimePoint deadline) override { return clock.WaitUntil(deadline); }
        void Wake() override { clock.Wake(); }

    private:
        test::TVirtualClock& clock;
    };

    test::TTempDir dir;
    const std::string iniPath = dir.Path("kovarin-controller.INI");
    test::TVirtualClock clock;
    test::TScriptedPort* port = nullptr;
    std::unique_ptr<TController> controller;
};

// Changes accepted just before the end (two channels made Manual with their powers, eight scale
// factors) all reach the device before the channels are handed over, and the port closes after.
TEST_F(ControllerShutdownTest, WhatWasQueuedGoesOutBeforeTheHandover) {
    StartAndAwaitRefresh();
    TDeviceControl& control = controller->Control();
    ASSERT_TRUE(control.SetMode(0, cmManual));
    ASSERT_TRUE(control.SetManualPower(0, 70));
    ASSERT_TRUE(control.SetMode(1, cmManual));
    ASSERT_TRUE(control.SetManualPower(1, 30));
    TSensorSettings sensors;
    sensors.scaleFactors.fill(120);
    ASSERT_TRUE(control.SaveSensors(sensors, {}));
    const std::size_t acceptedAt = port->Log().size();

    ShutdownWithTimeRunning();

    const std::vector<int> log = port->Log();
    const std::size_t handover = PairAt(log, {InitialPowerCommand(1), 0}, acceptedAt);
    ASSERT_LT(handover, log.size()) << ::testing::PrintToString(log);
    EXPECT_EQ(PairAt(log, {InitialPowerCommand(2), 0}, handover), handover + 2);
    EXPECT_EQ(log.back(), test::TScriptedPort::CloseMark) << "nothing after the close";
    const std::vector<int> beforeHandover(log.begin(), log.begin() + static_cast<long>(handover));
    std::vector<std::vector<int>> accepted = {
        {PowerCommand(1), 70}, {PowerCommand(2), 30}, {cmdSetManualMask, 3}};
    for (int sensor = 1; sensor <= SensorCount; ++sensor) {
        accepted.push_back({ScaleFactorCommand(sensor), 120});
    }
    for (const std::vector<int>& pair : accepted) {
        EXPECT_LT(PairAt(beforeHandover, pair, acceptedAt), beforeHandover.size())
            << ::testing::PrintToString(pair) << " lost in " << ::testing::PrintToString(log);
    }
}

// Once the end has begun, a change is refused with its reason, and nothing more goes out.
TEST_F(ControllerShutdownTest, ChangesAfterTheEndBeganAreRefused) {
    StartAndAwaitRefresh();
    ShutdownWithTimeRunning();
    EXPECT_EQ(controller->Control().ChangeRefusal(), TChangeRefusal::Ending);
    const TProfileApplied applied =
        controller->Control().ApplyProfile(controller->Control().CaptureProfile(), TProfileSource::Captured);
    EXPECT_EQ(applied.outcome, TProfileOutcome::NotTaken);
    EXPECT_EQ(applied.refusal, TChangeRefusal::Ending);
    EXPECT_TRUE(port->BytesAfterClose().empty());
}

} // namespace
} // namespace kovarin

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
