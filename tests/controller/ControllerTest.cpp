// SPDX-License-Identifier: GPL-3.0-or-later
// The controller without a window: what it links, and a beat on a QCoreApplication.

#include "core/Controller.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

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

} // namespace
} // namespace kovarin

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
