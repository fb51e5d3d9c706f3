// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm rules on the virtual clock: starts, all-clears, the hysteresis edges, the two-report
// stall rule and a flapping link.

#include "device/Alarms.h"
#include "device/Protocol.h"

#include "tests/support/VirtualClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace kovarin {
namespace {

using namespace std::chrono_literals;
using TValues = std::array<int32_t, BlockSize>;

// One Update's events as words: "+overtemp:3" for a start, "-overtemp:3" for an all-clear,
// "~overtemp:3" for an end without one (the alarm is no longer watched).
std::vector<std::string> Words(const std::vector<TAlarmEvent>& events) {
    std::vector<std::string> words;
    for (const TAlarmEvent& event : events) {
        words.push_back((event.started ? "+" : event.unwatched ? "~" : "-") + AlarmWord(event.alarm));
    }
    return words;
}

// The rules stepped once a second on the virtual clock.
class TAlarmRun {
public:
    std::vector<std::string> Step(const TAlarmInputs& inputs) {
        clock.Advance(1s);
        lastEvents = monitor.Update(inputs, clock.Now());
        return Words(lastEvents);
    }

    test::TVirtualClock clock;
    TAlarmMonitor monitor;
    std::vector<TAlarmEvent> lastEvents;
};

using TWords = std::vector<std::string>;

// ---- Over-temperature -----------------------------------------------------------------------

struct TTempStep {
    float temp;
    const char* event; // "" none, "+" start, "-" all-clear
};

struct TOverTempCase {
    const char* name;
    float tempWarn;
    float hysteresis;
    int16_t sensorIndex;
    std::vector<TTempStep> steps;
};

class OverTempTest : public testing::TestWithParam<TOverTempCase> {};

TEST_P(OverTempTest, StartsAtTheAlarmAndClearsBelowTheHysteresis) {
    const TOverTempCase& c = GetParam();
    constexpr int Channel = 2; // a channel other than the first: the word names it from 1
    TAlarmRun run;
    TAlarmInputs inputs;
    inputs.channels[Channel].tempWarn = c.tempWarn;
    inputs.channels[Channel].hysteresis = c.hysteresis;
    inputs.channels[Channel].sensorIndex = c.sensorIndex;
    for (const TTempStep& step : c.steps) {
        inputs.channels[Channel].relevantTemp = step.temp;
        const TWords expected =
            std::string(step.event).empty() ? TWords{} : TWords{step.event + std::string("overtemp:3")};
        EXPECT_EQ(run.Step(inputs), expected) << "at " << step.temp << " °C";
        if (!run.lastEvents.empty()) {
            EXPECT_EQ(run.lastEvents[0].temperature, step.temp);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Alarms, OverTempTest,
    testing::Values(
        TOverTempCase{
            "Hysteresis2",
            55,
            2,
            1,
            {{54.5f, ""}, {55, "+"}, {56, ""}, {54, ""}, {53, ""}, {52.5f, "-"}, {54.5f, ""}, {55, "+"}}},
        // Without a hysteresis the temperature must still fall a whole degree.
        TOverTempCase{"NoHysteresisNeedsOneDegree", 55, 0, 1, {{55, "+"}, {54.5f, ""}, {54, "-"}}},
        TOverTempCase{"HalfDegreeHysteresisNeedsOneDegree", 55, 0.5f, 1, {{55, "+"}, {54.5f, ""}, {54, "-"}}},
        // Exactly one degree of hysteresis: "below" 54, so 54 itself keeps the alarm.
        TOverTempCase{"OneDegreeHysteresisIsStrict", 55, 1, 1, {{55, "+"}, {54, ""}, {53.5f, "-"}}},
        TOverTempCase{
            "HalfDegreeAlarmTemperature", 55.5f, 0, 1, {{55, ""}, {55.5f, "+"}, {55, ""}, {54.5f, "-"}}},
        TOverTempCase{"HysteresisAboveOneDegreeHalfSteps",
                      60,
                      1.5f,
                      4,
                      {{59.5f, ""}, {60, "+"}, {58.5f, ""}, {58, "-"}}},
        TOverTempCase{"NoSensorRaisesNone", 55, 2, 0, {{55, ""}, {90, ""}, {20, ""}}},
        TOverTempCase{"AlarmZeroRaisesNone", 0, 0, 1, {{0, ""}, {90, ""}, {0, ""}}}),
    [](const testing::TestParamInfo<TOverTempCase>& info) { return info.param.name; });

TEST(Alarms, OverTempEndsWithoutAllClearWhenTheChannelLosesItsSensorOrAlarm) {
    for (const bool dropSensor : {true, false}) {
        TAlarmRun run;
        TAlarmInputs inputs;
        inputs.channels[0] = {.relevantTemp = 70, .tempWarn = 55, .hysteresis = 2, .sensorIndex = 1};
        EXPECT_EQ(run.Step(inputs), TWords{"+overtemp:1"});
        EXPECT_EQ(run.monitor.ActiveWords(), TWords{"overtemp:1"});
        if (dropSensor) {
            inputs.channels[0].sensorIndex = 0;
        } else {
            inputs.channels[0].tempWarn = 0;
        }
        EXPECT_EQ(run.Step(inputs), TWords{"~overtemp:1"}) << "dropSensor " << dropSensor;
        EXPECT_TRUE(run.monitor.Active().empty());
        EXPECT_TRUE(run.Step(inputs).empty());
    }
}

// ---- Stalled fan ------------------------------------------------------------------------------

struct TFanStep {
    bool newReport; // a new rotation report arrived since the last step
    bool rotating;
    int16_t outputLevel;
    bool monitored;
    const char* event;
};

struct TStallCase {
    const char* name;
    std::vector<TFanStep> steps;
};

class StallTest : public testing::TestWithParam<TStallCase> {};

TEST_P(StallTest, TwoStandingReportsInARowStartItAndOneTurningReportClearsIt) {
    constexpr int Channel = 1;
    TAlarmRun run;
    TAlarmInputs inputs;
    inputs.outputLevelReadings = 41;
    run.Step(inputs); // the report already in the model when the rules start counts as seen
    int index = 0;
    for (const TFanStep& step : GetParam().steps) {
        inputs.outputLevelReadings += step.newReport ? 1 : 0;
        inputs.channels[Channel].rotating = step.rotating;
        inputs.channels[Channel].outputLevel = step.outputLevel;
        inputs.channels[Channel].monitored = step.monitored;
        const TWords expected =
            std::string(step.event).empty() ? TWords{} : TWords{step.event + std::string("stall:2")};
        EXPECT_EQ(run.Step(inputs), expected) << "step " << index;
        ++index;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Alarms, StallTest,
    testing::Values(
        TStallCase{"StartsOnTheSecondAndClearsOnTheFirstTurn",
                   {{true, false, 50, true, ""},
                    {true, false, 50, true, "+"},
                    {true, false, 50, true, ""},
                    {true, true, 50, true, "-"},
                    {true, true, 50, true, ""}}},
        TStallCase{"ATurnBetweenBreaksTheRow",
                   {{true, false, 50, true, ""},
                    {true, true, 50, true, ""},
                    {true, false, 50, true, ""},
                    {true, false, 50, true, "+"}}},
        // Once a second is faster than the refresh: the same report seen twice counts once.
        TStallCase{"TheSameReportCountsOnce",
                   {{true, false, 50, true, ""},
                    {false, false, 50, true, ""},
                    {false, false, 50, true, ""},
                    {true, false, 50, true, "+"}}},
        // The clear waits for a report too: the flag alone, without a new report, is old news.
        TStallCase{"ClearWaitsForANewReport",
                   {{true, false, 50, true, ""},
                    {true, false, 50, true, "+"},
                    {false, true, 50, true, ""},
                    {true, true, 50, true, "-"}}},
        TStallCase{"NotMonitoredRaisesNone", {{true, false, 50, false, ""}, {true, false, 50, false, ""}}},
        TStallCase{"NotDrivenRaisesNone", {{true, false, 0, true, ""}, {true, false, 0, true, ""}}},
        TStallCase{"UndrivenReportsBreakTheRow",
                   {{true, false, 50, true, ""},
                    {true, false, 0, true, ""},
                    {true, false, 50, true, ""},
                    {true, false, 50, true, "+"}}},
        // A fan switched off or no longer watched can never report turning: its alarm ends, though
        // without an all-clear, since nothing got better.
        TStallCase{"EndsWhenNoLongerDriven",
                   {{true, false, 50, true, ""}, {true, false, 50, true, "+"}, {true, false, 0, true, "~"}}},
        TStallCase{
            "EndsWhenNoLongerMonitored",
            {{true, false, 50, true, ""}, {true, false, 50, true, "+"}, {false, false, 50, false, "~"}}},
        // Switched off and on again while standing: a new row of reports is needed.
        TStallCase{"UnwatchedAndWatchedAgainCountsAfresh",
                   {{true, false, 50, true, ""},
                    {true, false, 50, true, "+"},
                    {true, false, 0, true, "~"},
                    {true, false, 50, true, ""},
                    {true, false, 50, true, "+"},
                    {true, true, 50, true, "-"}}}),
    [](const testing::TestParamInfo<TStallCase>& info) { return info.param.name; });

// The path a front end takes: block 17 decoded into the model, read under its lock, then the rules.
TEST(Alarms, StallFromDecodedReports) {
    TDeviceState state;
    const auto decode = [&state](const TValues& values) {
        state.WithLock([&](TDeviceModel& model) { DecodeBlock(model, values); });
    };
    TDeviceState::TLocked(state)->channels[3].isNotMonitoringRPM = false;
    TAlarmRun run;
    run.Step(ReadAlarmInputs(state));
    const TValues standing{17, 40, 40, 40, 40, 1, 1, 1, 0, 0};
    const TValues turning{17, 40, 40, 40, 40, 1, 1, 1, 1, 0};
    for (const char* expected : {"", "+stall:4"}) {
        decode(standing);
        EXPECT_EQ(run.Step(ReadAlarmInputs(state)),
                  std::string(expected).empty() ? TWords{} : TWords{expected});
    }
    EXPECT_EQ(run.monitor.ActiveWords(), TWords{"stall:4"});
    decode(turning);
    EXPECT_EQ(run.Step(ReadAlarmInputs(state)), TWords{"-stall:4"});

    // A channel without RPM monitoring stands without an alarm.
    TDeviceState::TLocked(state)->channels[3].isNotMonitoringRPM = true;
    for (int i = 0; i < 3; ++i) {
        decode(standing);
        EXPECT_TRUE(run.Step(ReadAlarmInputs(state)).empty());
    }
}

// What a front end names with an alarm comes in the same reading: the channel's name, its sensor's
// name (none without a sensor) and the last RPM reading.
TEST(Alarms, ReadingCarriesNamesAndSpeed) {
    TDeviceState state;
    {
        TDeviceState::TLocked model(state);
        model->channels[0].name.Set("Pump & <loop>");
        model->channels[0].sensorIndex = 8;
        model->channels[0].rpm = 2100;
        model->sensors[7].name.Set("Water");
        model->channels[1].sensorIndex = 0;
        model->channels[2].sensorIndex = 9; // out of range: no sensor
    }
    const TAlarmInputs inputs = ReadAlarmInputs(state);
    EXPECT_EQ(inputs.channels[0].name, "Pump & <loop>");
    EXPECT_EQ(inputs.channels[0].sensorName, "Water");
    EXPECT_EQ(inputs.channels[0].rpm, 2100);
    EXPECT_EQ(inputs.channels[1].sensorName, "");
    EXPECT_EQ(inputs.channels[2].sensorName, "");
}

// ---- Lost device ------------------------------------------------------------------------------

TAlarmInputs Link(TLinkState linkState) {
    TAlarmInputs inputs;
    inputs.linkState = linkState;
    inputs.portPath = "/dev/ttyUSB0";
    return inputs;
}

// Steps once a second for `seconds` with the link as given; the events of all those steps.
TWords Hold(TAlarmRun& run, TLinkState linkState, int seconds) {
    TWords all;
    for (int i = 0; i < seconds; ++i) {
        for (const std::string& word : run.Step(Link(linkState))) {
            all.push_back(word);
        }
    }
    return all;
}

TEST(Alarms, LostAfterTenSecondsDownAndClearedAfterTenSecondsUp) {
    for (const TLinkState down : {TLinkState::Lost, TLinkState::NotResponding}) {
        TAlarmRun run;
        EXPECT_TRUE(Hold(run, TLinkState::Connected, 3).empty());
        EXPECT_TRUE(Hold(run, down, 10).empty()); // the first step down starts the count: 9 s held
        EXPECT_EQ(Hold(run, down, 1), TWords{"+lost"});
        EXPECT_EQ(run.lastEvents[0].portPath, "/dev/ttyUSB0");
        EXPECT_EQ(run.monitor.ActiveWords(), TWords{"lost"});
        EXPECT_TRUE(Hold(run, down, 30).empty());
        EXPECT_TRUE(Hold(run, TLinkState::Connected, 10).empty());
        EXPECT_EQ(Hold(run, TLinkState::Connected, 1), TWords{"-lost"});
        EXPECT_TRUE(run.monitor.Active().empty());
    }
}

TEST(Alarms, AFlappingLinkRaisesAtMostOneAlarmAndOneClear) {
    const auto flap = [](TAlarmRun& run, int seconds) {
        TWords all;
        for (int i = 0; i < seconds; ++i) {
            const TWords words = Hold(run, i % 2 == 0 ? TLinkState::Lost : TLinkState::Connected, 1);
            all.insert(all.end(), words.begin(), words.end());
        }
        return all;
    };
    // Flapping on a link that was up: never ten seconds down, so no alarm at all.
    TAlarmRun fromUp;
    Hold(fromUp, TLinkState::Connected, 2);
    EXPECT_TRUE(flap(fromUp, 60).empty());
    EXPECT_TRUE(Hold(fromUp, TLinkState::Connected, 20).empty());

    // Flapping after the device was lost: the one alarm stands until the link holds ten seconds.
    TAlarmRun fromLost;
    EXPECT_EQ(Hold(fromLost, TLinkState::Lost, 11), TWords{"+lost"});
    EXPECT_TRUE(flap(fromLost, 60).empty());
    EXPECT_EQ(fromLost.monitor.ActiveWords(), TWords{"lost"});
    EXPECT_EQ(Hold(fromLost, TLinkState::Connected, 11), TWords{"-lost"});
}

TEST(Alarms, ActiveListsEveryKindInItsOrder) {
    TAlarmRun run;
    TAlarmInputs inputs = Link(TLinkState::Lost);
    inputs.channels[3] = {
        .relevantTemp = 80, .tempWarn = 60, .sensorIndex = 2, .outputLevel = 30, .monitored = true};
    inputs.channels[0] = {.relevantTemp = 80, .tempWarn = 60, .sensorIndex = 1};
    inputs.channels[1] = {.outputLevel = 30, .monitored = true};
    run.Step(inputs);
    for (int i = 0; i < 11; ++i) {
        ++inputs.outputLevelReadings;
        run.Step(inputs);
    }
    EXPECT_EQ(run.monitor.ActiveWords(), (TWords{"overtemp:1", "overtemp:4", "stall:2", "stall:4", "lost"}));
}

// ---- Once a minute ----------------------------------------------------------------------------

TEST(Alarms, ResendLimitAllowsOncePerMinutePerAlarm) {
    test::TVirtualClock clock;
    TResendLimit limit;
    const TAlarm hot{TAlarmKind::OverTemp, 0};
    const TAlarm stall{TAlarmKind::Stall, 0};
    EXPECT_TRUE(limit.Allow(hot, clock.Now()));
    clock.Advance(30s);
    EXPECT_FALSE(limit.Allow(hot, clock.Now()));
    EXPECT_TRUE(limit.Allow(stall, clock.Now())); // another alarm has its own minute
    clock.Advance(29s);
    EXPECT_FALSE(limit.Allow(hot, clock.Now()));
    clock.Advance(1s); // 60 s after the first sending, not after the refused ones
    EXPECT_TRUE(limit.Allow(hot, clock.Now()));
    EXPECT_FALSE(limit.Allow(hot, clock.Now()));
    EXPECT_FALSE(limit.Allow(stall, clock.Now()));
}

// ---- Failed curve inputs --------------------------------------------------------------------

// The driver says which input has failed; the alarm stands exactly that long, and a second input
// failing in place of the first is told as a new start.
TEST(Alarms, SensorAlarmFollowsTheFailedCurveInput) {
    TAlarmRun run;
    TAlarmInputs inputs;
    EXPECT_EQ(run.Step(inputs), TWords{});
    inputs.channels[1].failedCurveInput = "hwmon:nvme/Composite";
    inputs.channels[1].failedCurveReason = "read error: EIO";
    EXPECT_EQ(run.Step(inputs), TWords{"+sensor:2"});
    ASSERT_EQ(run.lastEvents.size(), 1u);
    EXPECT_EQ(run.lastEvents[0].input, "hwmon:nvme/Composite");
    EXPECT_EQ(run.lastEvents[0].reason, "read error: EIO");
    EXPECT_EQ(run.Step(inputs), TWords{});
    EXPECT_EQ(run.monitor.ActiveWords(), TWords{"sensor:2"});
    inputs.channels[1].failedCurveInput = "probe:3";
    EXPECT_EQ(run.Step(inputs), (TWords{"-sensor:2", "+sensor:2"}));
    inputs.channels[1].failedCurveInput.clear();
    EXPECT_EQ(run.Step(inputs), TWords{"-sensor:2"});
    ASSERT_EQ(run.lastEvents.size(), 1u);
    EXPECT_EQ(run.lastEvents[0].input, "probe:3") << "the all-clear names the input that failed";
    EXPECT_EQ(run.monitor.ActiveWords(), TWords{});
}

} // namespace
} // namespace kovarin
