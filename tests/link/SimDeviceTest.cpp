// SPDX-License-Identifier: GPL-3.0-or-later
// The emulated device's behaviour, without a terminal: bytes in, answers out.

#include "sim/SimDevice.h"

#include "device/Alarms.h"
#include "device/DeviceState.h"
#include "device/Protocol.h"

#include <gtest/gtest.h>

#include <functional>

namespace kovarin::sim {
namespace {

using TBytes = std::vector<uint8_t>;

// Everything the device answers to `bytes`, received at time nowMs.
TBytes Feed(TSimDevice& device, const TBytes& bytes, int64_t nowMs = 0) {
    // Receive takes a single byte, so the input goes in one byte at a time and the answers are
    // joined in order. One nowMs serves the whole call: a test that needs time to pass between
    // bytes must call Feed again.
    TBytes answers;
    for (uint8_t byte : bytes) {
        const TBytes answer = device.Receive(byte, nowMs);
        answers.insert(answers.end(), answer.begin(), answer.end());
    }
    return answers;
}

// The program's own decoder applied to the device's answer: what the program would store.
void DecodeAsTheProgramDoes(TDeviceModel& model, TSimDevice& device, std::initializer_list<int> requests) {
    // The requests go out at time 0, the default of Feed, and are decoded in the order given. A
    // failed check is recorded without leaving the loop, so the later requests are still tried.
    for (int request : requests) {
        const TBytes answer = Feed(device, {static_cast<uint8_t>(request)});
        EXPECT_EQ(answer.size(), static_cast<size_t>(BlockSize)) << "request " << request;
        std::array<int32_t, BlockSize> values{};
        // The decoder takes int32_t values, so the bytes are widened by this copy. Its length is
        // the smaller of the two sizes: a short answer leaves zeros at the end of the array
        // instead of being read past its own end.
        std::copy_n(answer.begin(), std::min<size_t>(answer.size(), BlockSize), values.begin());
        EXPECT_TRUE(DecodeBlock(model, values)) << "request " << request;
    }
}

// Bytes 0, 1 and 5 carry the signature checked here: 18, 16 and 16. SimFaultTest compares the same
// three positions and expects 17 in byte 5 when the signature is bad.
TEST(SimDeviceTest, ProbeIsAnsweredWithTheSignatureBlock) {
    TSimDevice device;
    const TBytes answer = Feed(device, {cmdProbe});
    ASSERT_EQ(answer.size(), 10u);
    EXPECT_EQ(answer[0], 18);
    EXPECT_EQ(answer[1], 16);
    EXPECT_EQ(answer[5], 16);
}

TEST(SimDeviceTest, EachRequestBringsItsBlock) {
    // No single offset leads from request to block, so the pairs are spelled out: 49 brings 17,
    // which is 32 less, 55 brings 22, which is 33 less, and from 64 on the difference is 32 again.
    const std::map<int, int> blockOfRequest = {
        {49, 17}, {51, 19}, {52, 20}, {55, 22}, {56, 23}, {57, 24}, {58, 25}, {59, 26}, {60, 27}, {61, 28},
        {62, 29}, {64, 32}, {65, 33}, {66, 34}, {67, 35}, {68, 36}, {69, 37}, {70, 38}, {71, 39}};
    TSimDevice device;
    for (const auto& [request, block] : blockOfRequest) {
        const TBytes answer = Feed(device, {static_cast<uint8_t>(request)});
        ASSERT_EQ(answer.size(), 10u) << "request " << request;
        EXPECT_EQ(answer[0], block) << "request " << request;
    }
    // Codes in the read set without a block of their own get no answer.
    EXPECT_TRUE(Feed(device, {54, 63}).empty());
}

TEST(SimDeviceTest, FullRefreshDecodesToTheDeviceState) {
    TSimDevice device;
    // This is a reference, so the expected values below are read from the device's live state at
    // the moment of each comparison, not from a snapshot.
    const TSimState& s = device.State();
    TDeviceModel model;
    DecodeAsTheProgramDoes(model, device,
                           {49, 52, 55, 56, 57, 58, 59, 60, 61, 62, 64, 65, 66, 67, 68, 69, 70, 71});

    for (int k = 0; k < SimSensors; ++k) {
        // The device counts temperatures in half degrees and the model in degrees, hence the
        // factor 0.5: a raw 70 becomes 35.0. The scale factor below is a percentage and is
        // compared unchanged.
        EXPECT_FLOAT_EQ(model.sensors[k].rawTemp, s.rawTemp[k] * 0.5f) << "sensor " << k + 1;
        EXPECT_FLOAT_EQ(model.sensors[k].scaledTemp, ScaledTemp(s, k) * 0.5f);
        EXPECT_FLOAT_EQ(model.sensors[k].scaleFactor, s.scaleFactor[k]);
    }
    for (int c = 0; c < SimChannels; ++c) {
        const TSimChannel& ch = s.channels[c];
        const TChannelData& m = model.channels[c];
        EXPECT_EQ(m.outputLevel, OutputLevel(s, c)) << "channel " << c + 1;
        EXPECT_FLOAT_EQ(m.tempMax, ch.tempMax * 0.5f);
        EXPECT_FLOAT_EQ(m.tempWarn, ch.tempWarn * 0.5f);
        EXPECT_FLOAT_EQ(m.hysteresis, ch.hysteresis * 0.5f);
        // In the starting state each channel is steered by the sensor of the same number, and the
        // model counts sensors from 1. The relevant temperature checked next rests on this
        // pairing: channel c must show the scaled temperature of sensor c.
        EXPECT_EQ(m.sensorIndex, c + 1);
        EXPECT_FLOAT_EQ(m.relevantTemp, ScaledTemp(s, c) * 0.5f);
        EXPECT_EQ(m.mode, cmAuto);
        EXPECT_EQ(m.manualPower, ch.initialPower);
        EXPECT_FALSE(m.isNotMonitoringRPM);
        for (int j = 0; j < SimCurvePoints; ++j) {
            EXPECT_EQ(m.curveTemp[j], ch.curveTemp[j] / 2);
            EXPECT_EQ(m.curvePower[j], ch.curvePower[j]);
        }
    }
    EXPECT_EQ(model.pwmFrequency, s.pwmFrequency);
    EXPECT_EQ(model.stepUp, s.stepUp);
    EXPECT_EQ(model.stepLimit, s.stepLimit);
    EXPECT_EQ(model.stepDown, s.stepDown);
}

TEST(SimDeviceTest, RunningFanReportsItsSpeedAndAStoppedOneNone) {
    TSimDevice device;
    Feed(device, {22, 0b0011, 17, 100, 18, 0}); // channels 1 and 2 manual at 100 % and 0 %
    TDeviceModel model;
    // The checks below need both blocks: the speed and the rotation flag come in different
    // answers. The set commands sent before bring no answer, so the result of that Feed can be
    // dropped.
    DecodeAsTheProgramDoes(model, device, {51, 49});
    EXPECT_EQ(model.channels[0].rpm, 2400);
    EXPECT_TRUE(model.channels[0].isRotating);
    EXPECT_EQ(model.channels[1].rpm, 0);
    EXPECT_FALSE(model.channels[1].isRotating);
}

// Each set command with its argument, and where the device keeps it.
struct TSetCase {
    const char* name;
    TBytes bytes;
    // Reads the one value the command should have changed and turns it into an int, so that flags,
    // powers and temperatures fit the same table. A case about a mask packs two flags into one
    // number, the first as tens and the second as units.
    std::function<int(const TSimState&)> stored;
    int expected;
};

class SimSetCommandTest : public ::testing::TestWithParam<TSetCase> {};

// Each case starts from a new device, so no command sees the effect of another. The empty answer
// matters as much as the stored value: an unexpected byte would put the program's next ten-byte
// read out of step.
TEST_P(SimSetCommandTest, ChangesTheStateAndIsNotAnswered) {
    TSimDevice device;
    EXPECT_TRUE(Feed(device, GetParam().bytes).empty());
    EXPECT_EQ(GetParam().stored(device.State()), GetParam().expected);
}

// Command codes are a base plus an index counted from 0. The curve rows fit 80 + 16 * channel +
// point, with 6 more for powers: 99 is 80 + 16 + 3, and 139 is 80 + 48 + 6 + 5. The two-byte alarm
// rows first bring the flag to the opposite value with 2 or 3, so the result cannot be a mere
// default. The name of a case becomes part of the test's name, so it must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Commands, SimSetCommandTest,
    ::testing::Values(
        TSetCase{"VisualAlarmOff", {2}, [](const TSimState& s) { return int(s.visualAlarm); }, 0},
        TSetCase{"VisualAlarmOn", {2, 1}, [](const TSimState& s) { return int(s.visualAlarm); }, 1},
        TSetCase{"AudibleAlarmOn", {3}, [](const TSimState& s) { return int(s.audibleAlarm); }, 1},
        TSetCase{"AudibleAlarmOff", {3, 4}, [](const TSimState& s) { return int(s.audibleAlarm); }, 0},
        TSetCase{"PowerChannel3", {19, 60}, [](const TSimState& s) { return int(s.channels[2].power); }, 60},
        TSetCase{"PwmFrequency", {21, 200}, [](const TSimState& s) { return int(s.pwmFrequency); }, 200},
        TSetCase{"ManualMask",
                 {22, 0b1010},
                 [](const TSimState& s) { return s.channels[1].manual * 10 + s.channels[3].manual; },
                 11},
        TSetCase{"InitialPowerChannel4",
                 {26, 55},
                 [](const TSimState& s) { return int(s.channels[3].initialPower); },
                 55},
        TSetCase{
            "MonitoringOffMask",
            {33, 0b0100},
            [](const TSimState& s) { return s.channels[2].notMonitoring * 10 + s.channels[0].notMonitoring; },
            10},
        TSetCase{
            "ScaleFactorSensor8", {41, 200}, [](const TSimState& s) { return int(s.scaleFactor[7]); }, 200},
        TSetCase{"StepUp", {42, 9}, [](const TSimState& s) { return int(s.stepUp); }, 9},
        TSetCase{"StepLimit", {43, 44}, [](const TSimState& s) { return int(s.stepLimit); }, 44},
        TSetCase{"StepDown", {44, 3}, [](const TSimState& s) { return int(s.stepDown); }, 3},
        TSetCase{"CurveTempChannel2Point3",
                 {99, 90},
                 [](const TSimState& s) { return int(s.channels[1].curveTemp[3]); },
                 90},
        TSetCase{"CurvePowerChannel4Point5",
                 {139, 77},
                 [](const TSimState& s) { return int(s.channels[3].curvePower[5]); },
                 77},
        TSetCase{"CurveTempChannel1Point0",
                 {80, 4},
                 [](const TSimState& s) { return int(s.channels[0].curveTemp[0]); },
                 4},
        TSetCase{"TempMaxChannel2",
                 {145, 130},
                 [](const TSimState& s) { return int(s.channels[1].tempMax); },
                 130},
        TSetCase{"HysteresisChannel2",
                 {161, 6},
                 [](const TSimState& s) { return int(s.channels[1].hysteresis); },
                 6},
        TSetCase{"TempWarnChannel4",
                 {179, 120},
                 [](const TSimState& s) { return int(s.channels[3].tempWarn); },
                 120},
        TSetCase{
            "SensorChannel2", {193, 4}, [](const TSimState& s) { return int(s.channels[1].sensorMask); }, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// Traced in pairs: 17 takes 49 as the power of channel 1, the unknown 5 swallows 50, which would
// otherwise be the probe, and the unused 92 swallows 53, which would otherwise be a reset. A code
// that failed to take its argument would show up as an answer or a lost setting.
TEST(SimDeviceTest, ArgumentBytesAreNeverTakenForCommands) {
    TSimDevice device;
    // 49 and 50 as arguments of a set command and of an unknown code: consumed, not answered.
    EXPECT_TRUE(Feed(device, {17, 49, 5, 50, 92, 53}).empty());
    EXPECT_EQ(device.State().channels[0].power, 49);
    EXPECT_EQ(device.State().channels[0].curveTemp, DefaultSimState().channels[0].curveTemp)
        << "code 92 is unused in the curve block";
    // The stream is still in step: the next request is answered, and 53 above was no reset.
    EXPECT_EQ(Feed(device, {49}).size(), 10u);
}

TEST(SimDeviceTest, ManualChannelHoldsItsPowerAndAutoFollowsTheCurve) {
    TSimDevice device;
    // Channel 1 automatic, steered by sensor 1; channel 2 manual at 30 %.
    Feed(device, {22, 0b0010, 18, 30});
    const TSimState& s = device.State();
    // A precondition of the next check, which uses the scaled temperature of sensor 1. The mask
    // has one bit for each sensor, so 1 means sensor 1 alone.
    ASSERT_EQ(s.channels[0].sensorMask, 1);
    EXPECT_EQ(OutputLevel(s, 0), CurvePower(s.channels[0], ScaledTemp(s, 0)));
    EXPECT_EQ(OutputLevel(s, 1), 30);
}

struct TCurveCase {
    int temp; // half degrees
    int power;
};

class SimCurveTest : public ::testing::TestWithParam<TCurveCase> {};

// Below tempMax the power is interpolated between neighbouring points, and from the last point the
// line runs on to 100 % at tempMax. At 70, halfway from 60 to 80, the power is halfway from 30 to
// 50, so 40.
TEST_P(SimCurveTest, LinearBetweenPointsAndFullAtTempMax) {
    TSimChannel ch;
    ch.curveTemp = {0, 40, 60, 80, 90, 100};
    ch.curvePower = {10, 20, 30, 50, 60, 70};
    ch.tempMax = 120;
    EXPECT_EQ(CurvePower(ch, GetParam().temp), GetParam().power)
        << "at " << GetParam().temp / 2.0 << " degrees";
}

// The values from 110 up cover the stretch past the last point, (100, 70) to (120, 100). At 110
// that gives 70 + 10 * 30 / 20 = 85; at 119 it gives 98.5, and the fraction is dropped. From 120
// on the power stays at 100.
INSTANTIATE_TEST_SUITE_P(Points, SimCurveTest,
                         ::testing::Values(TCurveCase{0, 10}, TCurveCase{20, 15}, TCurveCase{40, 20},
                                           TCurveCase{70, 40}, TCurveCase{100, 70}, TCurveCase{110, 85},
                                           TCurveCase{119, 98}, TCurveCase{120, 100}, TCurveCase{255, 100}));

TEST(SimDeviceTest, ScaledTemperatureIsRawTimesFactorPercent) {
    TSimDevice device;
    // Codes 34, 35 and 36 set the factors of sensors 1 to 3. Sensor 4 is left alone and keeps 100
    // %, so its scaled value must equal the raw one.
    Feed(device, {34, 150, 35, 0, 36, 255});
    const TSimState& s = device.State();
    EXPECT_EQ(ScaledTemp(s, 0), s.rawTemp[0] * 150 / 100);
    EXPECT_EQ(ScaledTemp(s, 1), 0);
    // A scaled temperature has to fit one byte on the wire, so it stops at 255. With a factor of
    // 255 %, a raw value of 101 would already come to 257.
    EXPECT_EQ(ScaledTemp(s, 2), std::min(255, s.rawTemp[2] * 255 / 100));
    EXPECT_EQ(ScaledTemp(s, 3), s.rawTemp[3]);
    // Ties the calculation to the wire: byte 1 of the answer to 57 is the scaled temperature of
    // sensor 1.
    EXPECT_EQ(Feed(device, {57})[1], ScaledTemp(s, 0));
}

TEST(SimDeviceTest, ChannelWithoutSensorSeesZeroDegrees) {
    TSimDevice device;
    Feed(device, {192, 0});
    EXPECT_EQ(RelevantTemp(device.State(), 0), 0);
    // At zero degrees the channel gets the power of its first curve point, so a channel without a
    // sensor is not simply switched off.
    EXPECT_EQ(OutputLevel(device.State(), 0), device.State().channels[0].curvePower[0]);
    // The mask selects sensors 2 and 3, and the value expected is that of sensor 2, the
    // lower-numbered one; index 1 below counts from 0.
    Feed(device, {192, 0b0110}); // several sensors: the lowest counts
    EXPECT_EQ(RelevantTemp(device.State(), 0), ScaledTemp(device.State(), 1));
}

TEST(SimDeviceTest, ResetRestoresDefaultsAndStaysQuietForAWhile) {
    TSimDevice device;
    // Moves three settings away from their defaults first, so that the checks at the end can tell
    // a reset from a command that did nothing.
    Feed(device, {21, 222, 22, 0b1111, 34, 50});
    Feed(device, {53}, 1000);

    // The quiet time excludes its end: one millisecond before it is over, even the probe goes
    // unanswered, and at exactly ResetQuietMs after the reset the device answers again.
    EXPECT_TRUE(Feed(device, {49, 50}, 1000 + ResetQuietMs - 1).empty());
    EXPECT_EQ(Feed(device, {49}, 1000 + ResetQuietMs).size(), 10u);
    const TSimState& s = device.State();
    EXPECT_EQ(s.pwmFrequency, DefaultSimState().pwmFrequency);
    EXPECT_FALSE(s.channels[0].manual);
    EXPECT_EQ(s.scaleFactor[0], 100);
}

struct TFaultCase {
    const char* name;
    TSimFaults faults;
    TBytes probeAnswerStart; // bytes 0, 1 and 5 of the probe's answer
    TBytes requestAnswers;   // what 49 then 57 bring: size and block numbers
    size_t requestAnswerLength;
};

class SimFaultTest : public ::testing::TestWithParam<TFaultCase> {};

TEST_P(SimFaultTest, ShapesTheAnswers) {
    const TFaultCase& c = GetParam();
    TSimDevice device(c.faults);
    const TBytes probe = Feed(device, {cmdProbe});
    // Checked before the bytes are picked out by index. Silence and short answers apply to the
    // requests that follow, so a scan can still find a device that then misbehaves.
    ASSERT_EQ(probe.size(), 10u) << "the probe is always answered whole";
    EXPECT_EQ((TBytes{probe[0], probe[1], probe[5]}), c.probeAnswerStart);

    const TBytes first = Feed(device, {49});
    const TBytes second = Feed(device, {57});
    ASSERT_EQ(first.size(), c.requestAnswerLength);
    ASSERT_EQ(second.size(), c.requestAnswerLength);
    // A silent device gives empty answers, and reading their first byte would be out of bounds.
    if (c.requestAnswerLength > 0) {
        EXPECT_EQ((TBytes{first[0], second[0]}), c.requestAnswers);
    }
}

TSimFaults Short(int length) {
    // The other fields keep their defaults, so a shortened answer is the single fault.
    TSimFaults f;
    f.answerLength = length;
    return f;
}

// Each row differs from "None" in what its fault touches: a bad signature changes byte 5 of the
// probe's answer from 16 to 17, and unknown blocks turn the block numbers 17 and 24 into 30 and
// 200 while the length stays 10.
INSTANTIATE_TEST_SUITE_P(
    Modes, SimFaultTest,
    ::testing::Values(TFaultCase{"None", {}, {18, 16, 16}, {17, 24}, 10},
                      TFaultCase{"Silent", {.silent = true}, {18, 16, 16}, {}, 0},
                      TFaultCase{"Short4", Short(4), {18, 16, 16}, {17, 24}, 4},
                      TFaultCase{"BadSignature", {.badSignature = true}, {18, 16, 17}, {17, 24}, 10},
                      TFaultCase{"UnknownBlocks", {.unknownBlocks = true}, {18, 16, 16}, {30, 200}, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimDeviceTest, TemperaturesDriftSlowlyAndStayNearTheirStart) {
    TSimDevice device;
    // A copy, unlike the State() reference held in other tests: it must keep the first values
    // while the device drifts on.
    const auto start = device.State().rawTemp;
    // The fixed seed makes the walk the same on each run, so a failure can be repeated.
    std::mt19937 random(7);
    bool moved = false;
    for (int second = 0; second < 2000; ++second) {
        const auto before = device.State().rawTemp;
        device.DriftTemperatures(random);
        for (int k = 0; k < SimSensors; ++k) {
            const int now = device.State().rawTemp[k];
            EXPECT_LE(std::abs(now - before[k]), 1) << "at most half a degree per step";
            EXPECT_LE(std::abs(now - start[k]), 16) << "within 8 degrees of the start";
            moved = moved || now != start[k];
        }
    }
    // Without this, temperatures that stood still would pass both limits above.
    EXPECT_TRUE(moved);
}

// Sensor 2 (35 °C at the start, steering channel 2) heated at 2 °C/s to 40 °C: half degrees on
// the wire at each time. Once back at its start, the sensor drifts again.
TEST(SimDeviceTest, HeatClimbsToItsPeakAndFallsBackToItsStart) {
    TSimDevice device;
    // The timeline below is worked out from this start of 35 °C, so another starting state stops
    // the test here.
    ASSERT_EQ(device.State().rawTemp[1], 70);
    device.StartHeating({.sensor = 1, .degreesPerSecond = 2, .peakDegrees = 40}, 1000);
    std::mt19937 random(3);
    // The rate of 2 °C/s is 4 half degrees per second: 250 ms after the start 70 has become 71,
    // and the peak of 80 comes after 2.5 s, at 3500. The way down is as long. At 5900 the exact
    // value is 70.4, read as 70.
    const std::vector<std::pair<int64_t, int>> timeline = {{1000, 70}, {1250, 71}, {2000, 74},
                                                           {3000, 78}, {3500, 80}, {4000, 78},
                                                           {5500, 72}, {5900, 70}, {6000, 70}};
    for (const auto& [ms, halfDegrees] : timeline) {
        device.DriftTemperatures(random); // the heated sensor does not drift
        const TBytes raw = Feed(device, {cmdRequestRawTemps}, ms);
        const TBytes steering = Feed(device, {cmdRequestAssignments}, ms);
        ASSERT_EQ(raw.size(), 10u);
        ASSERT_EQ(steering.size(), 10u);
        EXPECT_EQ(raw[2], halfDegrees) << "at " << ms << " ms";
        EXPECT_EQ(steering[6], halfDegrees) << "channel 2 follows its sensor, at " << ms << " ms";
        // At 5900 the reading is back at 70 but the heating still runs; it ends at 6000. Heating()
        // takes no time of its own, so it is asked after the requests have brought the device to
        // this moment.
        EXPECT_EQ(device.Heating(), ms < 6000) << "at " << ms << " ms";
    }
}

// The emulator's heat and stall, read as the program reads them and fed to its alarm rules: the
// factory alarm is at 55 °C with 2 °C of hysteresis.
TEST(SimDeviceTest, HeatAndStallRaiseTheProgramsAlarms) {
    TSimDevice device;
    device.StartHeating({.sensor = 1, .degreesPerSecond = 1, .peakDegrees = 60}, 0); // up 25 s, down 25 s
    TDeviceState model;
    TAlarmMonitor monitor;
    const auto start = IClock::TTimePoint{} + std::chrono::hours(1);
    std::vector<std::pair<int, std::string>> events;
    for (int second = 0; second <= 60; ++second) {
        // The fan is switched before the requests of the same second, so the answers at 40 s
        // already show it standing. The index 3 counts from 0 and appears as channel 4 in the
        // events.
        if (second == 40) {
            device.SetFanStalled(3, true);
        }
        if (second == 50) {
            device.SetFanStalled(3, false);
        }
        for (int request : {55, 59, 60, 61, 49}) {
            const TBytes answer = Feed(device, {static_cast<uint8_t>(request)}, second * 1000);
            ASSERT_EQ(answer.size(), 10u);
            std::array<int32_t, BlockSize> values{};
            std::copy(answer.begin(), answer.end(), values.begin());
            ASSERT_TRUE(model.WithLock([&](TDeviceModel& locked) { return DecodeBlock(locked, values); }));
        }
        // The monitor is updated once per second, after the five blocks are decoded, so it judges
        // one complete set of readings at a time. Its clock advances in step with the device's.
        for (const TAlarmEvent& event :
             monitor.Update(ReadAlarmInputs(model), start + std::chrono::seconds(second))) {
            events.emplace_back(second, (event.started ? "+" : "-") + AlarmWord(event.alarm));
        }
    }
    // 55 °C at 20 s; below 53 °C (52.5) from 33 s on the way down, read at 33 s as 52 °C. The fan
    // stands from 40 s: alarmed on the second report, cleared on the first that turns.
    const std::vector<std::pair<int, std::string>> expected = {
        {20, "+overtemp:2"}, {33, "-overtemp:2"}, {41, "+stall:4"}, {50, "-stall:4"}};
    // Comparing the whole list also catches an alarm that is repeated or does not belong. At 32 s
    // the sensor reads 60 - 7 = 53 °C, which is not yet below the limit, so the alarm ends one
    // second later.
    EXPECT_EQ(events, expected);
}

TEST(SimDeviceTest, StalledFanReportsNoRotationAndNoSpeedThroughAReset) {
    TSimDevice device;
    device.SetFanStalled(2, true);
    // A failed ASSERT leaves just this lambda, not the test, so the later calls still run.
    const auto check = [&](bool stalled, int64_t ms) {
        const TBytes levels = Feed(device, {cmdRequestOutputLevels}, ms);
        const TBytes rpm = Feed(device, {cmdRequestRpm}, ms);
        const TBytes general = Feed(device, {cmdRequestGeneral}, ms);
        ASSERT_EQ(levels.size(), 10u);
        ASSERT_EQ(rpm.size(), 10u);
        ASSERT_EQ(general.size(), 10u);
        for (int c = 0; c < SimChannels; ++c) {
            const bool stands = stalled && c == 2;
            // The fan must be driven in both states. Otherwise a power of 0 % could explain the
            // missing rotation, and the stall would prove nothing.
            EXPECT_GT(levels[1 + c], 0) << "driven, channel " << c;
            EXPECT_EQ(levels[5 + c], stands ? 0 : 1) << "channel " << c;
            EXPECT_EQ(general[1 + c], stands ? 0 : 1) << "channel " << c;
            EXPECT_EQ(rpm[2 + 2 * c] == 0, stands) << "channel " << c;
        }
    };
    check(true, 0);
    Feed(device, {cmdResetHardware}, 0);
    // The stall outlasts the reset, unlike the settings a reset restores. The device is asked at
    // ResetQuietMs because it gives no answer before that.
    check(true, ResetQuietMs);
    device.SetFanStalled(2, false);
    check(false, ResetQuietMs);
}

} // namespace
} // namespace kovarin::sim
