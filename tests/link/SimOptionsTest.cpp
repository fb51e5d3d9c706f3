// SPDX-License-Identifier: GPL-3.0-or-later
// kovarin-sim's command line.

#include "sim/SimOptions.h"

#include <gtest/gtest.h>

namespace kovarin::sim {
namespace {

// Checks how ParseSimOptions turns a list of arguments into either a set of options or an error
// text. Accepted command lines are asserted to have options before these are read, and refused
// ones must have none and give a reason. Sensors and channels count from 1 on the command line but
// from 0 in the parsed result. No emulator is started here.
TEST(SimOptionsTest, DefaultsArePacedAndWithoutFaults) {
    const TParsedOptions parsed = ParseSimOptions({});
    ASSERT_TRUE(parsed.options);
    EXPECT_TRUE(parsed.options->pacing);
    EXPECT_EQ(parsed.options->faults.answerLength, 10);
    EXPECT_FALSE(parsed.options->faults.silent);
    // These four ask whether a value is present at all, not whether it is zero: a fault that was
    // not requested has no time.
    EXPECT_FALSE(parsed.options->vanishAfterSeconds);
    EXPECT_FALSE(parsed.options->returnAfterSeconds);
    EXPECT_FALSE(parsed.options->hangupAfterSeconds);
    EXPECT_FALSE(parsed.options->strayByteAfterSeconds);
    EXPECT_EQ(parsed.options->lateMs, 0);
}

TEST(SimOptionsTest, EveryOptionIsUnderstood) {
    // Every value is an argument of its own, as a shell would pass it. --return-after is accepted
    // here because --vanish-after is given too; alone it is refused.
    const TParsedOptions parsed = ParseSimOptions({"--link",
                                                   "/tmp/ttyKOV",
                                                   "--log",
                                                   "/tmp/kov.log",
                                                   "--no-pacing",
                                                   "--silent",
                                                   "--short",
                                                   "4",
                                                   "--bad-signature",
                                                   "--unknown-blocks",
                                                   "--late",
                                                   "30",
                                                   "--vanish-after",
                                                   "1.5",
                                                   "--seed",
                                                   "7",
                                                   "--return-after",
                                                   "0.5",
                                                   "--hangup-after",
                                                   "2",
                                                   "--stray-byte-after",
                                                   "0.25"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const TSimOptions& o = *parsed.options;
    EXPECT_EQ(o.linkPath, "/tmp/ttyKOV");
    EXPECT_EQ(o.logPath, "/tmp/kov.log");
    EXPECT_FALSE(o.pacing);
    EXPECT_TRUE(o.faults.silent);
    EXPECT_EQ(o.faults.answerLength, 4);
    EXPECT_TRUE(o.faults.badSignature);
    EXPECT_TRUE(o.faults.unknownBlocks);
    EXPECT_EQ(o.lateMs, 30);
    // value_or(0) turns a missing value into a failed comparison instead of a read from an empty
    // optional; none of the expected values is 0.
    EXPECT_DOUBLE_EQ(o.vanishAfterSeconds.value_or(0), 1.5);
    EXPECT_EQ(o.seed.value_or(0), 7u);
    EXPECT_DOUBLE_EQ(o.returnAfterSeconds.value_or(0), 0.5);
    EXPECT_DOUBLE_EQ(o.hangupAfterSeconds.value_or(0), 2);
    EXPECT_DOUBLE_EQ(o.strayByteAfterSeconds.value_or(0), 0.25);
    EXPECT_TRUE(ParseSimOptions({"--help"}).options->showHelp);
}

TEST(SimOptionsTest, HeatAndStall) {
    // The parts of --heat are sensor, degrees per second and peak. Sensor 2 becomes index 1, and
    // channel 4 of --stall becomes index 3.
    const TParsedOptions parsed = ParseSimOptions({"--heat", "2:1.5:70", "--stall", "4"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    ASSERT_TRUE(parsed.options->heat);
    EXPECT_EQ(parsed.options->heat->sensor, 1);
    EXPECT_DOUBLE_EQ(parsed.options->heat->degreesPerSecond, 1.5);
    EXPECT_EQ(parsed.options->heat->peakDegrees, 70);
    EXPECT_EQ(parsed.options->stallChannel, 3);

    // Both numbers are the highest accepted: 9 as the sensor and 51 as the rate are refused below.
    // With the third part left out, the peak is 65.
    const TParsedOptions defaults = ParseSimOptions({"--heat", "8:50"});
    ASSERT_TRUE(defaults.options) << defaults.error;
    EXPECT_EQ(defaults.options->heat->sensor, 7);
    EXPECT_EQ(defaults.options->heat->peakDegrees, 65);
    // Tests for presence, since index 0 is a valid channel.
    EXPECT_FALSE(defaults.options->stallChannel);
    EXPECT_FALSE(ParseSimOptions({}).options->heat);
}

class SimOptionsRejectedTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(SimOptionsRejectedTest, WithAReason) {
    const TParsedOptions parsed = ParseSimOptions(GetParam());
    // Both halves matter: a refused line must not hand over half-filled options, and the user must
    // be told why.
    EXPECT_FALSE(parsed.options);
    EXPECT_FALSE(parsed.error.empty());
}

// Most cases sit just outside a limit or break the form of a value. Answer lengths of -1 and 11
// are refused, as are channels 0 and 5, while 4 passes above. "4x" begins with a valid number, so
// the whole text has to be consumed. "nan" parses as a floating-point number but compares false
// with everything, so a test such as "less than 0" alone would let it through. A peak of 0 or 128
// is refused, and so is a fourth part after it.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, SimOptionsRejectedTest,
    ::testing::Values(
        std::vector<std::string>{"--frobnicate"}, std::vector<std::string>{"--short"},
        std::vector<std::string>{"--short", "11"}, std::vector<std::string>{"--short", "-1"},
        std::vector<std::string>{"--short", "4x"}, std::vector<std::string>{"--late", ""},
        std::vector<std::string>{"--vanish-after", "-2"}, std::vector<std::string>{"--vanish-after", "nan"},
        std::vector<std::string>{"--seed", "seven"}, std::vector<std::string>{"/dev/pts/3"},
        std::vector<std::string>{"--return-after", "1"}, // nothing to return from
        std::vector<std::string>{"--hangup-after", "-1"},
        std::vector<std::string>{"--stray-byte-after", "soon"}, std::vector<std::string>{"--heat", "2"},
        std::vector<std::string>{"--heat", "0:1"}, std::vector<std::string>{"--heat", "9:1"},
        std::vector<std::string>{"--heat", "2:0"}, std::vector<std::string>{"--heat", "2:51"},
        std::vector<std::string>{"--heat", "2:nan"}, std::vector<std::string>{"--heat", "2:1:128"},
        std::vector<std::string>{"--heat", "2:1:0"}, std::vector<std::string>{"--heat", "2:1:70:5"},
        std::vector<std::string>{"--heat", ":1"}, std::vector<std::string>{"--stall", "0"},
        std::vector<std::string>{"--stall", "5"}, std::vector<std::string>{"--stall"}));

} // namespace
} // namespace kovarin::sim
