// SPDX-License-Identifier: GPL-3.0-or-later
// The software curves' driver between a fake sensor reader and the real model and queue: what an
// evaluation queues, and what the alarms see.

#include "core/CurveDriver.h"
#include "device/Protocol.h"
#include "hostsensors/CurveReadings.h"

#include "tests/support/FakeCurveSensors.h"
#include "tests/support/QueueDrain.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kovarin {
namespace {

constexpr const char* Cpu = "hwmon:k10temp/Tctl";

using TFakeSensors = test::TFakeCurveSensors;

TSoftwareCurve CpuCurve(TCurveFailsafe failsafe = {}) {
    TSoftwareCurve curve;
    curve.inputs = {Cpu};
    curve.points = {{40, 20}, {80, 100}};
    curve.hysteresis = 2;
    curve.failsafe = failsafe;
    return curve;
}

TCurveFailsafe FixedFailsafe(int percent) {
    return {false, percent};
}

class CurveDriverTest : public ::testing::Test {
protected:
    CurveDriverTest() {
        TDeviceState::TLocked model(state);
        model->refreshStage = TRefreshStage::Done;
        for (int c = 0; c < ChannelCount; ++c) {
            model->channels[c].sensorIndex = static_cast<int16_t>(c + 1);
        }
    }

    // Channel 2 (index 1) steered by `curve`; what switching it queued is drained.
    void SteerChannel2(const TSoftwareCurve& curve) {
        ASSERT_TRUE(driver.SetCurve(1, curve));
        ASSERT_TRUE(control.SetMode(1, cmCurve));
        Beat();
        ASSERT_NE(sensors, nullptr) << "a Curve channel starts the reader";
        Drain();
    }

    void Beat() { driver.OnBeat(control.TakeSnapshot()); }

    // One round of the reader, and the evaluation that follows it; what it queued.
    std::vector<TCommandPair> Round(const TSensorReading& reading) {
        sensors->NextRound(Cpu, reading);
        driver.Evaluate();
        return Drain();
    }

    std::vector<TCommandPair> Drain() { return test::DrainQueue(queue); }

    TDeviceState state;
    TCommandQueue queue;
    TDeviceControl control{state, queue};
    TFakeSensors* sensors = nullptr;
    int sensorsAlive = 0;
    TCurveDriver driver{control, test::FakeCurveSensorsFactory(sensors, sensorsAlive)};
};

using TPairs = std::vector<TCommandPair>;

TPairs Power(int percent) {
    return {{static_cast<int16_t>(PowerCommand(2)), static_cast<int16_t>(percent)}};
}

TPairs Mask(int mask) {
    return {{cmdSetManualMask, static_cast<int16_t>(mask)}};
}

TPairs operator+(TPairs a, const TPairs& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(CurveDriverTest, PowerGoesOutOnlyWhenItChanges) {
    SteerChannel2(CpuCurve());
    EXPECT_EQ(sensors->watched, std::vector<std::string>{Cpu});

    EXPECT_EQ(Round(ReadingOfCelsius(40)), Power(20));
    EXPECT_EQ(Round(ReadingOfCelsius(40)), TPairs{}) << "no change, no command";
    EXPECT_EQ(Round(ReadingOfCelsius(60)), Power(60)) << "a step of the input: one power command";
    EXPECT_EQ(Round(ReadingOfCelsius(59)), TPairs{}) << "within the hysteresis on the way down";
    EXPECT_EQ(Round(ReadingOfCelsius(50)), Power(40));
    EXPECT_EQ(driver.Status(1).state, TCurveRunState::Active);
    EXPECT_EQ(driver.Status(1).mixed, 50.0);
    EXPECT_EQ(driver.Status(0).state, TCurveRunState::Off);
}

struct TFailsafeCase {
    const char* name;
    TCurveFailsafe failsafe;
    int16_t sensorIndex;
    TPairs toFailsafe; // after the third invalid reading
    TPairs back;       // after the third valid one
};

void PrintTo(const TFailsafeCase& row, std::ostream* out) {
    *out << row.name;
}

class CurveFailsafeTest : public CurveDriverTest, public ::testing::WithParamInterface<TFailsafeCase> {};

TEST_P(CurveFailsafeTest, FailureGoesToTheFailsafeWithAnAlarmUntilRecovery) {
    {
        TDeviceState::TLocked model(state);
        model->channels[1].sensorIndex = GetParam().sensorIndex;
    }
    SteerChannel2(CpuCurve(GetParam().failsafe));
    ASSERT_EQ(Round(ReadingOfCelsius(60)), Power(60));

    EXPECT_EQ(Round(InvalidReading("read error: EIO")), TPairs{}) << "one bad read keeps the power";
    EXPECT_EQ(Round(InvalidReading("read error: EIO")), TPairs{});
    EXPECT_EQ(driver.WithAlarms({}).channels[1].failedCurveInput, "");
    EXPECT_EQ(Round(InvalidReading("read error: EIO")), GetParam().toFailsafe);
    EXPECT_EQ(driver.Status(1).state, TCurveRunState::Failsafe);
    const TAlarmInputs alarms = driver.WithAlarms({});
    EXPECT_EQ(alarms.channels[1].failedCurveInput, Cpu);
    EXPECT_EQ(alarms.channels[1].failedCurveReason, "read error: EIO");
    EXPECT_EQ(Round(InvalidReading("read error: EIO")), TPairs{}) << "the failsafe goes out once";

    EXPECT_EQ(Round(ReadingOfCelsius(70)), TPairs{});
    EXPECT_EQ(Round(ReadingOfCelsius(70)), TPairs{});
    EXPECT_EQ(Round(ReadingOfCelsius(70)), GetParam().back);
    EXPECT_EQ(driver.Status(1).state, TCurveRunState::Active);
    EXPECT_EQ(driver.WithAlarms({}).channels[1].failedCurveInput, "");
}

INSTANTIATE_TEST_SUITE_P(CurveDriver, CurveFailsafeTest,
                         ::testing::Values(
                             // Channel 2's bit (2) is cleared, then set again under the curve's power.
                             TFailsafeCase{"AutoHandsBackToTheDevice", {}, 2, Mask(0), Power(80) + Mask(2)},
                             TFailsafeCase{"AutoWithoutProbeRunsFull", {}, 0, Power(100), Power(80)},
                             TFailsafeCase{"FixedPower", FixedFailsafe(35), 2, Power(35), Power(80)}),
                         [](const auto& info) { return std::string(info.param.name); });

// The reader wakes this thread only for a round that brings news; the heartbeat, which wakes it
// anyway, evaluates the rest. Each round is evaluated once, however often it is looked at.
TEST_F(CurveDriverTest, ARoundLeftUnannouncedIsEvaluatedAtTheNextBeatAndOnlyOnce) {
    SteerChannel2(CpuCurve());
    ASSERT_EQ(Round(ReadingOfCelsius(60)), Power(60));
    sensors->NextRound(Cpu, ReadingOfCelsius(50)); // not announced
    Beat();
    EXPECT_EQ(Drain(), Power(40));
    driver.Evaluate();
    Beat();
    EXPECT_EQ(Drain(), TPairs{}) << "the round has been evaluated";

    // Bad reads count once a round: looked at twice a round, the failsafe still waits for the
    // third.
    SteerChannel2(CpuCurve(FixedFailsafe(35)));
    ASSERT_EQ(Round(ReadingOfCelsius(60)), Power(60));
    for (int round = 1; round < FailAfterInvalid; ++round) {
        sensors->NextRound(Cpu, InvalidReading("read error: EIO"));
        driver.Evaluate();
        Beat();
        EXPECT_EQ(Drain(), TPairs{}) << "bad round " << round;
    }
    EXPECT_EQ(Round(InvalidReading("read error: EIO")), Power(35));
}

struct TStuckReaderCase {
    const char* name;
    bool roundBefore; // the reader finished a round before it got stuck
    TPairs before;    // what that round sent
    const char* reason;
};

void PrintTo(const TStuckReaderCase& row, std::ostream* out) {
    *out << row.name;
}

class CurveStuckReaderTest : public CurveDriverTest,
                             public ::testing::WithParamInterface<TStuckReaderCase> {};

// A drive that does not answer holds the reader's thread in its read, so no round comes: the beats
// go on evaluating, and frozen readings count as failed until the failsafe takes over.
TEST_P(CurveStuckReaderTest, ReadingsThatFreezeSendTheChannelToItsFailsafe) {
    SteerChannel2(CpuCurve(FixedFailsafe(35)));
    if (GetParam().roundBefore) {
        ASSERT_EQ(Round(ReadingOfCelsius(60)), GetParam().before);
    }
    Beat();
    sensors->now += StaleRoundAfter;
    Beat();
    EXPECT_EQ(Drain(), TPairs{}) << "not stale yet";
    sensors->now += std::chrono::seconds(1);
    for (int beat = 1; beat < FailAfterInvalid; ++beat) {
        Beat();
        EXPECT_EQ(Drain(), TPairs{}) << "stale beat " << beat;
    }
    Beat();
    EXPECT_EQ(Drain(), Power(35));
    EXPECT_EQ(driver.WithAlarms({}).channels[1].failedCurveReason, GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(CurveDriver, CurveStuckReaderTest,
                         ::testing::Values(TStuckReaderCase{"AfterARound", true, Power(60), "stale"},
                                           TStuckReaderCase{"InItsFirstRound", false, {}, "not read yet"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CurveDriverTest, TheMaskOfAnotherChannelKeepsAHandedBackChannelAuto) {
    SteerChannel2(CpuCurve());
    Round(ReadingOfCelsius(60));
    for (int i = 0; i < FailAfterInvalid; ++i) {
        Round(InvalidReading("fault"));
    }
    ASSERT_TRUE(control.SetMode(0, cmManual));
    EXPECT_EQ(Drain(), Mask(1)) << "channel 2 stays with the device's curve";
}

TEST_F(CurveDriverTest, NothingGoesOutWhileTheDeviceTakesNoChangeAndAllAgainAfter) {
    SteerChannel2(CpuCurve());
    ASSERT_EQ(Round(ReadingOfCelsius(60)), Power(60));
    {
        TDeviceState::TLocked model(state);
        model->linkState = TLinkState::Lost;
    }
    EXPECT_EQ(Round(ReadingOfCelsius(60)), TPairs{});
    {
        TDeviceState::TLocked model(state);
        model->linkState = TLinkState::Connected;
    }
    EXPECT_EQ(Round(ReadingOfCelsius(60)), Power(60)) << "the returned device gets the power again";
}

TEST_F(CurveDriverTest, ARefreshThatReadTheDevicesModesPutsTheCurveBack) {
    SteerChannel2(CpuCurve());
    ASSERT_EQ(Round(ReadingOfCelsius(60)), Power(60));
    {
        // A hardware reset's refresh: block 28 reports the channel as the device knows it.
        TDeviceState::TLocked model(state);
        model->refreshStage = TRefreshStage::Reading;
        model->channels[1].mode = cmAuto;
    }
    Beat(); // during the refresh: the device's modes do not count as the user's
    {
        TDeviceState::TLocked model(state);
        model->refreshStage = TRefreshStage::Done;
    }
    driver.OnRefreshComplete();
    EXPECT_EQ(Drain(), Mask(2));
    Beat();
    EXPECT_EQ(Round(ReadingOfCelsius(60)), Power(60)) << "sent again: the device may have been reset";
}

TEST_F(CurveDriverTest, LeavingCurveModeStopsTheCurveAndItsAlarm) {
    SteerChannel2(CpuCurve(FixedFailsafe(35)));
    Round(ReadingOfCelsius(60));
    for (int i = 0; i < FailAfterInvalid; ++i) {
        Round(InvalidReading("fault"));
    }
    ASSERT_EQ(driver.WithAlarms({}).channels[1].failedCurveInput, Cpu);
    ASSERT_TRUE(control.SetMode(1, cmManual));
    Drain();
    Beat();
    EXPECT_EQ(sensorsAlive, 0) << "the reader stops once no channel needs it";
    EXPECT_EQ(driver.WithAlarms({}).channels[1].failedCurveInput, "");
    EXPECT_EQ(driver.Status(1).state, TCurveRunState::Off);
    driver.Evaluate();
    EXPECT_EQ(Drain(), TPairs{});
}

TEST_F(CurveDriverTest, CurveModeNeedsACurveAndLosingItLeavesManual) {
    EXPECT_FALSE(control.SetMode(0, cmCurve));
    EXPECT_EQ(Drain(), TPairs{});
    TSoftwareCurve falling = CpuCurve();
    falling.points = {{40, 80}, {60, 20}};
    EXPECT_FALSE(driver.SetCurve(0, falling));
    EXPECT_FALSE(control.SetMode(0, cmCurve));

    SteerChannel2(CpuCurve());
    ASSERT_TRUE(driver.SetCurve(1, std::nullopt));
    EXPECT_EQ(TDeviceReader(state).Overview().readings.modes[1], cmManual);
}

TEST_F(CurveDriverTest, ResumedAtStartWhateverTheDeviceReported) {
    TCurvesAtStart start;
    start.curves[3] = CpuCurve();
    start.resume[3] = true;
    driver.Load(start);
    driver.OnRefreshComplete(); // the device reported channel 4 as Auto
    EXPECT_EQ(Drain(), Mask(8));
    EXPECT_EQ(TDeviceReader(state).Overview().readings.modes[3], cmCurve);
    EXPECT_EQ(control.ManualChanges(), 0u) << "resuming is no change by hand";
}

} // namespace
} // namespace kovarin
