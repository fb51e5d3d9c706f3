// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/SoftwareCurve.h"

#include <gtest/gtest.h>

#include <vector>

namespace kovarin {
namespace {

// Checks the software fan curve from its pure functions up to the stateful channel. Free functions
// turn a temperature into a power, mix several inputs, check a curve and parse input ids.
// TCurveChannel joins these: each Evaluate takes one reading per input and decides whether to send
// a power, hand over to the device or do nothing. The channel remembers what it sent and how many
// bad or good reads came in a row, so the steps of a sequence depend on those before them. Table
// rows supply the inputs and the expected decisions, and these three points give them their
// numbers.
const std::vector<TCurvePoint> Points = {{30, 20}, {50, 40}, {70, 100}};
const std::string Cpu = "hwmon:k10temp/Tctl";
const std::string Gpu = "hwmon:amdgpu/junction";

// Hysteresis, mix and failsafe keep the defaults of TSoftwareCurve, and the tables lean on them: a
// 2 °C hysteresis and a failsafe that hands over to the device. A change of those defaults shows
// up here as failing sequences.
TSoftwareCurve OneInputCurve() {
    TSoftwareCurve curve;
    curve.inputs = {Cpu};
    curve.points = Points;
    return curve;
}

// The order of the inputs counts: the first reading of a step belongs to Cpu and the second to
// Gpu. An alarm for a bad second reading therefore has to name Gpu.
TSoftwareCurve TwoInputCurve(TCurveMix mix) {
    TSoftwareCurve curve = OneInputCurve();
    curve.inputs.push_back(Gpu);
    curve.mix = mix;
    return curve;
}

TSensorReading At(double celsius) {
    return ReadingOfCelsius(celsius);
}
// The reason travels into the alarm unchanged, so this text must stay equal to the default reason
// in Failed.
const TSensorReading Bad = InvalidReading("read error: EIO");
// Neither valid nor bad: a sleeping input is left out of the mix, and it interrupts a run of bad
// reads instead of adding to it.
const TSensorReading Asleep = SuspendedReading();

struct TPowerCase {
    double celsius;
    int percent;
};

TEST(CurvePowerTest, FlatOutsideThePointsAndLinearBetween) {
    // Below 30 °C the first power holds and above 70 °C the last one. The first segment rises 1 %
    // per degree, the second 3 %: 69 °C gives 40 + 19 × 3 = 97. Results are rounded to whole
    // percents, so 45.5 °C gives 35.5 and is expected as 36.
    const TPowerCase cases[] = {
        {-10, 20}, {0.5, 20}, {30, 20}, {35, 25},  {40, 30},  {45.5, 36}, {49.9, 40},
        {50, 40},  {55, 55},  {69, 97}, {70, 100}, {71, 100}, {125, 100},
    };
    for (const TPowerCase& c : cases) {
        EXPECT_EQ(CurvePower(Points, c.celsius), c.percent) << c.celsius << " °C";
    }
    // Two neighbouring points may share a power. Between 60 and 80 °C the result stays at 80,
    // while 50 °C lies halfway between 30 and 80 and gives 55.
    const std::vector<TCurvePoint> flatTop = {{40, 30}, {60, 80}, {80, 80}};
    EXPECT_EQ(CurvePower(flatTop, 70), 80);
    EXPECT_EQ(CurvePower(flatTop, 50), 55);
}

TEST(CurveMixTest, MaxAverageAndMinOfTheValidInputs) {
    // The highest value stands in the middle, so taking the first or the last entry would not pass
    // for the maximum.
    const std::vector<double> celsius = {40, 61, 50};
    EXPECT_EQ(MixTemperatures(TCurveMix::Max, celsius), 61);
    // 151 / 3, compared exactly and without a tolerance; the mix must not be rounded before the
    // curve is applied.
    EXPECT_EQ(MixTemperatures(TCurveMix::Average, celsius), 50.333333333333336);
    EXPECT_EQ(MixTemperatures(TCurveMix::Min, celsius), 40);
    // With nothing to mix there is no temperature at all; a 0 here would be read as a cold sensor
    // and lower the power.
    EXPECT_EQ(MixTemperatures(TCurveMix::Max, std::vector<double>{}), std::nullopt);
    EXPECT_EQ(MixOfName("average"), TCurveMix::Average);
    // Names are matched with their case, so "Max" is refused although "max" differs only in its
    // first letter.
    EXPECT_EQ(MixOfName("Max"), std::nullopt);
    EXPECT_EQ(MixName(TCurveMix::Min), "min");
}

// One evaluation: what goes in and what must come out.
struct TStep {
    // One reading per curve input, in the order of the inputs. A list that is too short counts as
    // a bad read with the reason "missing".
    std::vector<TSensorReading> readings;
    TCurveAction action;
    // Compared only when the action is SetPower; in other rows the 0 is just there to reach the
    // fields behind it.
    int percent = 0;
    TCurveState state = TCurveState::Active;
    // The whole list is compared, so leaving it out claims that no alarm was raised. That is how
    // the rows show that a failure is reported once and not again at the next bad read.
    std::vector<TCurveAlarm> alarms = {};
    bool probe = true; // the channel has a device probe
};

struct TSequence {
    const char* name;
    TSoftwareCurve curve;
    std::vector<TStep> steps;
};

// The case by its name in the test list, not as bytes.
void PrintTo(const TSequence& c, std::ostream* out) {
    *out << c.name;
}

// The 2 is the channel number that CurveSequenceTest gives its channel; both have to change
// together. The leading true marks a failure, the false in Cleared its end.
TCurveAlarm Failed(const std::string& input, const std::string& reason = "read error: EIO") {
    return {true, 2, input, reason};
}
TCurveAlarm Cleared(const std::string& input) {
    return {false, 2, input, {}};
}

TSoftwareCurve WithHysteresis(double celsius) {
    TSoftwareCurve curve = OneInputCurve();
    curve.hysteresis = celsius;
    return curve;
}

// The false turns off the handover to the device, so the given percent is sent as the failsafe
// instead.
TSoftwareCurve WithFixedFailsafe(int percent) {
    TSoftwareCurve curve = OneInputCurve();
    curve.failsafe = {false, percent};
    return curve;
}

constexpr auto Set = TCurveAction::SetPower;
constexpr auto Keep = TCurveAction::Nothing;
constexpr auto Auto = TCurveAction::HandToAuto;
constexpr auto Failsafe = TCurveState::Failsafe;
constexpr auto Active = TCurveState::Active;

// Each sequence starts with a fresh channel. Three bad reads in a row bring the failsafe and three
// good ones end it; any other reading in between starts the count again. A rise counts at once, a
// fall only when it reaches the hysteresis below the temperature of the last change: 35 % set at
// 45 °C holds at 43.5 and becomes 33 % at 43. With 4.5 °C the power set at 60 holds at 56 and
// falls at 55.5, where 56.5 % is rounded to 57.
const TSequence Sequences[] = {
    {"RisesAtOnceAndFallsOnlyPastTheHysteresis",
     OneInputCurve(),
     {
         {{At(40)}, Set, 30},
         {{At(45)}, Set, 35},
         {{At(45)}, Keep}, // sent only when it changes
         {{At(44)}, Keep}, // 34 % wanted, but 44 °C is only 1 °C below 45
         {{At(43.5)}, Keep},
         {{At(43)}, Set, 33}, // 2 °C below where 35 % was reached
         {{At(44)}, Set, 34}, // up again at once
         {{At(60)}, Set, 70},
         {{At(58.5)}, Keep},
         {{At(58)}, Set, 64},
         {{At(57)}, Keep}, // now measured from 58 °C
         {{At(56)}, Set, 58},
     }},
    {"WithoutHysteresisEveryFallCounts",
     WithHysteresis(0),
     {{{At(60)}, Set, 70}, {{At(59)}, Set, 67}, {{At(59)}, Keep}, {{At(58.9)}, Keep}, {{At(58)}, Set, 64}}},
    {"AHalfDegreeHysteresis",
     WithHysteresis(4.5),
     {{{At(60)}, Set, 70}, {{At(56)}, Keep}, {{At(55.5)}, Set, 57}}},
    {"MaxOfTwo", TwoInputCurve(TCurveMix::Max), {{{At(40), At(60)}, Set, 70}}},
    {"AverageOfTwo", TwoInputCurve(TCurveMix::Average), {{{At(40), At(60)}, Set, 40}}},
    {"MinOfTwo", TwoInputCurve(TCurveMix::Min), {{{At(40), At(60)}, Set, 30}}},
    {"ThreeBadReadsFailToAutoAndThreeGoodOnesComeBack",
     OneInputCurve(),
     {
         {{At(60)}, Set, 70},
         {{Bad}, Keep}, // the last good value holds
         {{Bad}, Keep},
         {{Bad}, Auto, 0, Failsafe, {Failed(Cpu)}},
         {{Bad}, Keep, 0, Failsafe},
         {{At(40)}, Keep, 0, Failsafe},
         {{At(40)}, Keep, 0, Failsafe},
         {{At(40)}, Set, 30, Active, {Cleared(Cpu)}}, // the curve afresh, without the hysteresis
         {{At(40)}, Keep},
     }},
    {"AutoWithoutAProbeRunsAtFullPower",
     OneInputCurve(),
     {
         {{At(40)}, Set, 30, Active, {}, false},
         {{Bad}, Keep, 0, Active, {}, false},
         {{Bad}, Keep, 0, Active, {}, false},
         {{Bad}, Set, 100, Failsafe, {Failed(Cpu)}, false},
         {{Bad}, Auto, 0, Failsafe, {}, true},   // a probe is there now: the device's curve can steer
         {{Bad}, Set, 100, Failsafe, {}, false}, // and it has gone again
     }},
    {"AFixedFailsafe",
     WithFixedFailsafe(35),
     {
         {{At(60)}, Set, 70},
         {{InvalidReading("fault")}, Keep},
         {{InvalidReading("out of range")}, Keep},
         {{InvalidReading("not a number")}, Set, 35, Failsafe, {Failed(Cpu, "not a number")}},
         {{At(60)}, Keep, 0, Failsafe, {}, false},
     }},
    {"TwoBadReadsAreAGlitch",
     OneInputCurve(),
     {{{At(60)}, Set, 70},
      {{Bad}, Keep},
      {{Bad}, Keep},
      {{At(60)}, Keep},
      {{Bad}, Keep},
      {{Bad}, Keep},
      {{At(62)}, Set, 76}}},
    {"AGoodReadBetweenBadOnesBreaksTheRecovery",
     OneInputCurve(),
     {
         {{Bad}, Keep},
         {{Bad}, Keep},
         {{Bad}, Auto, 0, Failsafe, {Failed(Cpu)}},
         {{At(50)}, Keep, 0, Failsafe},
         {{At(50)}, Keep, 0, Failsafe},
         {{Bad}, Keep, 0, Failsafe},
         {{At(50)}, Keep, 0, Failsafe},
         {{At(50)}, Keep, 0, Failsafe},
         {{At(50)}, Set, 40, Active, {Cleared(Cpu)}},
     }},
    {"OneFailedInputOfTwoIsEnough",
     TwoInputCurve(TCurveMix::Average),
     {
         {{At(40), At(60)}, Set, 40},
         {{At(40), Bad}, Keep},
         {{At(40), Bad}, Keep},
         {{At(40), InvalidReading("read error: ENXIO")},
          Auto,
          0,
          Failsafe,
          {Failed(Gpu, "read error: ENXIO")}},
     }},
    {"ASleepingInputIsLeftOutAndNoneLeftHoldsThePower",
     TwoInputCurve(TCurveMix::Max),
     {
         {{At(40), At(60)}, Set, 70},
         {{At(40), Asleep}, Set, 30}, // the GPU sleeps: the CPU alone steers
         {{Asleep, Asleep}, Keep},
         {{Asleep, Asleep}, Keep},
         {{Asleep, Asleep}, Keep}, // never a failure
         {{At(41), Asleep}, Set, 31},
     }},
    {"SleepBreaksARunOfBadReads",
     OneInputCurve(),
     {{{At(60)}, Set, 70},
      {{Bad}, Keep},
      {{Bad}, Keep},
      {{Asleep}, Keep},
      {{Bad}, Keep},
      {{Bad}, Keep},
      {{At(60)}, Keep}}},
    {"AMissingReadingCountsAsBad",
     OneInputCurve(),
     {{{}, Keep}, {{}, Keep}, {{}, Auto, 0, Failsafe, {Failed(Cpu, "missing")}}}},
};

class CurveSequenceTest : public ::testing::TestWithParam<TSequence> {};

TEST_P(CurveSequenceTest, EachEvaluationDecidesAsTheTableSays) {
    // One channel lives through the whole sequence; a new one per step would lose the counts, the
    // last power and the hysteresis.
    TCurveChannel channel(2, GetParam().curve);
    int number = 0;
    for (const TStep& step : GetParam().steps) {
        // Many rows look alike, so the running number, counted from 1, is what tells a failure
        // message's row.
        SCOPED_TRACE("evaluation " + std::to_string(++number));
        const TCurveDecision decision = channel.Evaluate(step.readings, step.probe);
        EXPECT_EQ(decision.action, step.action);
        if (step.action == TCurveAction::SetPower) {
            EXPECT_EQ(decision.percent, step.percent);
        }
        EXPECT_EQ(decision.state, step.state);
        EXPECT_EQ(decision.alarms, step.alarms);
    }
}

// The names become part of the test names, so they may hold only letters, digits and underscores
// and must differ from each other.
INSTANTIATE_TEST_SUITE_P(Tables, CurveSequenceTest, ::testing::ValuesIn(Sequences),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CurveChannelTest, TheMixedTemperatureIsReported) {
    TCurveChannel channel(1, TwoInputCurve(TCurveMix::Average));
    // The temperature is reported as mixed, (40 + 61) / 2 = 50.5, not rounded as the power is.
    EXPECT_EQ(channel.Evaluate(std::vector{At(40), At(61)}, true).mixed, 50.5);
    // The same channel had a value one evaluation earlier. With both inputs asleep the power is
    // held, but the old temperature is not reported again.
    EXPECT_EQ(channel.Evaluate(std::vector{Asleep, Asleep}, true).mixed, std::nullopt);
}

TEST(CurveChannelTest, TheHandoverIsTheFailsafeWhateverWasSent) {
    TCurveChannel automatic(1, OneInputCurve());
    ASSERT_EQ(automatic.Evaluate(std::vector{At(60)}, true).action, TCurveAction::SetPower);
    EXPECT_EQ(automatic.Handover(true).action, TCurveAction::HandToAuto);
    // Without a device probe the device has no curve of its own to steer by, so the handover
    // becomes full power.
    const TCurveDecision withoutProbe = automatic.Handover(false);
    EXPECT_EQ(withoutProbe.action, TCurveAction::SetPower);
    EXPECT_EQ(withoutProbe.percent, 100);

    // This channel has evaluated nothing yet, and its failsafe is 0 %. The handover must still
    // send that 0 and not take it for nothing to do.
    TCurveChannel fixed(1, WithFixedFailsafe(0));
    const TCurveDecision off = fixed.Handover(true);
    EXPECT_EQ(off.action, TCurveAction::SetPower);
    EXPECT_EQ(off.percent, 0);
}

TEST(CurveChannelTest, AfterForgetSentTheSamePowerGoesOutAgain) {
    TCurveChannel channel(1, OneInputCurve());
    ASSERT_EQ(channel.Evaluate(std::vector{At(60)}, true).action, TCurveAction::SetPower);
    ASSERT_EQ(channel.Evaluate(std::vector{At(60)}, true).action, TCurveAction::Nothing);
    // Before this call 70 % counted as sent, and the same reading gave no action. Forgetting it
    // makes the unchanged 40 + 10 × 3 = 70 % go out again.
    channel.ForgetSent();
    const TCurveDecision again = channel.Evaluate(std::vector{At(60)}, true);
    EXPECT_EQ(again.action, TCurveAction::SetPower);
    EXPECT_EQ(again.percent, 70);
}

struct TProblemCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*change)(TSoftwareCurve&);
    const char* problem; // the start of the problem; "" for a valid curve
};

// The case by its name in the test list, not as bytes.
void PrintTo(const TProblemCase& c, std::ostream* out) {
    *out << c.name;
}

// Each row changes a valid curve in one place, mostly just inside or just outside a limit: 8
// inputs pass and 9 fail, a hysteresis of 20 passes and 20.5 fails, and 2.25 is no half degree.
// Messages count from 1, so points[2] is "point 3".
const TProblemCase ProblemCases[] = {
    {"Valid", [](TSoftwareCurve&) {}, ""},
    {"EightInputs", [](TSoftwareCurve& c) { c.inputs.assign(8, "probe:1"); }, ""},
    {"EightPoints",
     [](TSoftwareCurve& c) {
         // Also shows that equal powers in a row are allowed and that 125 °C is still accepted,
         // while TooHot is refused at 126.
         c.points = {{10, 0}, {20, 0}, {30, 10}, {40, 20}, {50, 30}, {60, 40}, {70, 50}, {125, 100}};
     },
     ""},
    {"HalfDegreeHysteresis", [](TSoftwareCurve& c) { c.hysteresis = 20; }, ""},
    {"NoInput", [](TSoftwareCurve& c) { c.inputs.clear(); }, "a curve has 1 to 8 inputs, not 0"},
    {"NineInputs", [](TSoftwareCurve& c) { c.inputs.assign(9, "probe:1"); },
     "a curve has 1 to 8 inputs, not 9"},
    {"BadInput", [](TSoftwareCurve& c) { c.inputs.push_back("probe:9"); }, "input 2: not a sensor id"},
    {"OnePoint", [](TSoftwareCurve& c) { c.points.resize(1); }, "a curve has 2 to 8 points, not 1"},
    {"NinePoints", [](TSoftwareCurve& c) { c.points.assign(9, {}); }, "a curve has 2 to 8 points, not 9"},
    {"Falling", [](TSoftwareCurve& c) { c.points[2].percent = 30; }, "point 3: the power must not fall"},
    {"OutOfOrder", [](TSoftwareCurve& c) { c.points[1].celsius = 30; },
     "point 2: the temperature must be above"},
    {"Above100", [](TSoftwareCurve& c) { c.points[2].percent = 101; }, "point 3: the power must lie"},
    {"TooHot", [](TSoftwareCurve& c) { c.points[2].celsius = 126; }, "point 3: the temperature must lie"},
    {"QuarterHysteresis", [](TSoftwareCurve& c) { c.hysteresis = 2.25; }, "hysteresis"},
    {"WideHysteresis", [](TSoftwareCurve& c) { c.hysteresis = 20.5; }, "hysteresis"},
    {"NegativeHysteresis", [](TSoftwareCurve& c) { c.hysteresis = -1; }, "hysteresis"},
    {"FailsafeAbove100",
     [](TSoftwareCurve& c) {
         c.failsafe = {false, 101};
     },
     "failsafe"},
};

class CurveProblemTest : public ::testing::TestWithParam<TProblemCase> {};

TEST_P(CurveProblemTest, NamesTheFieldThatBreaksTheRules) {
    TSoftwareCurve curve = OneInputCurve();
    GetParam().change(curve);
    const std::string problem = CurveProblem(curve);
    // A valid curve needs its own comparison: each text starts with an empty one, so starts_with
    // would accept any problem here.
    if (*GetParam().problem == '\0') {
        EXPECT_EQ(problem, "");
    } else {
        EXPECT_TRUE(problem.starts_with(GetParam().problem)) << problem;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CurveProblemTest, ::testing::ValuesIn(ProblemCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CurveInputIdTest, ProbesAndHwmonIdsWithoutControlCharacters) {
    struct TIdCase {
        std::string id;
        bool valid;
    };
    // Probe numbers run from 1 to 8, and "probe:10" must not pass for its valid beginning
    // "probe:1". An hwmon id needs text on both sides of the slash. The explicit length 16 keeps
    // the trailing NUL in the string; without it the id would end at the T and hold no control
    // character.
    const TIdCase cases[] = {
        {"probe:1", true},
        {"probe:8", true},
        {"probe:0", false},
        {"probe:9", false},
        {"probe:10", false},
        {"hwmon:k10temp/Tctl", true},
        {"hwmon:nvme/Composite@pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0", true},
        {"hwmon:coretemp/Package id 0", true},
        {"hwmon:k10temp", false},
        {"hwmon:/Tctl", false},
        {"hwmon:k10temp/", false},
        {"k10temp/Tctl", false},
        {"hwmon:k10temp/T\tctl", false},
        {"hwmon:k10temp/T\x7f", false},
        {std::string("hwmon:k10temp/T\0", 16), false},
        {"hwmon:a/" + std::string(600, 'x'), false},
        {"", false},
    };
    for (const TIdCase& c : cases) {
        EXPECT_EQ(ValidInputId(c.id), c.valid) << c.id;
    }
    EXPECT_EQ(ProbeOfInputId("probe:3"), 3);
    EXPECT_EQ(ProbeOfInputId("hwmon:k10temp/Tctl"), std::nullopt);
    EXPECT_EQ(ProbeInputId(7), "probe:7");
}

} // namespace
} // namespace kovarin
