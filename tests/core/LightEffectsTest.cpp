// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/LightEffects.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace kovarin {
namespace {

// Records every byte and checks that the model's lock is free whenever a byte goes out.
class TRecordingSender final : public IByteSender {
public:
    explicit TRecordingSender(TDeviceState& state) : state(state) {}
    // A failed check does not stop the test, so the byte is still recorded and the sequence can be
    // compared as well.
    void SendByte(uint8_t value) override {
        EXPECT_TRUE(state.LockIsFree()) << "a byte was sent while the model's lock was held";
        bytes.push_back(value);
    }
    std::vector<uint8_t> bytes;

private:
    TDeviceState& state;
};

struct TSentPower {
    int tick;
    int command;
    int power;
    // Lets EXPECT_EQ compare whole vectors, so one expectation fixes the tick, command, power and
    // order of everything sent.
    bool operator==(const TSentPower&) const = default;
};

// GoogleTest finds this operator through the argument's namespace and prints failed comparisons
// with it.
std::ostream& operator<<(std::ostream& out, const TSentPower& p) {
    return out << "{tick " << p.tick << ", " << p.command << ", " << p.power << "}";
}

class LightEffectsTest : public ::testing::Test {
protected:
    // A channel's effect, under the model's lock for as long as the access lives (one statement).
    class TEffectAccess {
    public:
        TEffectAccess(TDeviceState& state, int index) : model(state), index(index) {}
        // The pointer leads into the locked model and holds only until the temporary access dies
        // at the end of the statement, so it must not be stored.
        TEffectData* operator->() const { return &model->effects[index]; }

    private:
        TDeviceState::TLocked model;
        int index;
    };
    // Turns a channel number, counted from 1, into an array index. The braced return builds the
    // access in place, so the lock inside it is neither copied nor moved.
    TEffectAccess Effect(int channel) { return {state, channel - 1}; }
    void SetEffect(int channel, TEffectKind kind) {
        {
            // The lock ends with this block. Run() needs it free, because the sender checks that
            // on each byte.
            TDeviceState::TLocked model(state);
            model->channels[channel - 1].mode = cmEffect;
            model->channels[channel - 1].effectKind = kind;
        }
    }

    // Runs `ticks` ticks (numbered from 1) and returns the power commands sent, with their tick.
    std::vector<TSentPower> Run(int ticks) {
        std::vector<TSentPower> sent;
        for (int tick = 1; tick <= ticks; ++tick) {
            // Emptied before each tick, so that what the sender holds after RunEffects() belongs
            // to this tick alone.
            sender.bytes.clear();
            effects.RunEffects(state, sender);
            EXPECT_EQ(sender.bytes.size() % 2, 0u);
            // A power command is two bytes, the command and then the power. The bound i + 1 keeps
            // an odd last byte from being read as half a pair; the check above reports it.
            for (std::size_t i = 0; i + 1 < sender.bytes.size(); i += 2) {
                sent.push_back({tick, sender.bytes[i], sender.bytes[i + 1]});
            }
        }
        return sent;
    }

    static std::vector<int> Powers(const std::vector<TSentPower>& sent) {
        std::vector<int> powers;
        for (const TSentPower& p : sent) {
            powers.push_back(p.power);
        }
        return powers;
    }

    TDeviceState state;
    TLightEffects effects;
    TRecordingSender sender{state};
};

TEST_F(LightEffectsTest, BlinkAlternatesWithTheConfiguredTicks) {
    SetEffect(1, ekBlink);
    Effect(1)->ticksHigh = 5;
    Effect(1)->ticksLow = 5;
    // Command 17 is 16 plus channel 1. The off phase lasts ticksLow + 1 ticks and the on phase
    // ticksHigh: on at 6, off 5 ticks later at 11, on 6 ticks later at 17, off at 22.
    EXPECT_EQ(Run(22), (std::vector<TSentPower>{{6, 17, 100}, {11, 17, 0}, {17, 17, 100}, {22, 17, 0}}));
}

TEST_F(LightEffectsTest, BlinkWithZeroHighTicksSendsOnAndOffInOneTick) {
    SetEffect(3, ekBlink);
    Effect(3)->ticksHigh = 0;
    Effect(3)->ticksLow = 2;
    // The cycle shrinks to ticksLow + 1 = 3 ticks, and its last tick carries both commands, on
    // before off.
    EXPECT_EQ(Run(6), (std::vector<TSentPower>{{3, 19, 100}, {3, 19, 0}, {6, 19, 100}, {6, 19, 0}}));
}

struct TUpDownCase {
    const char* name;
    int increment, ticksPerIncrement, decrement, ticksPerDecrement, ticks;
    std::vector<int> powers;
};

class UpDownTest : public LightEffectsTest, public ::testing::WithParamInterface<TUpDownCase> {};

TEST_P(UpDownTest, RampTurnsOnlyWhenAStepWouldLeaveTheRange) {
    const TUpDownCase& c = GetParam();
    SetEffect(2, ekUpDown);
    Effect(2)->increment = c.increment;
    Effect(2)->ticksPerIncrement = c.ticksPerIncrement;
    Effect(2)->decrement = c.decrement;
    Effect(2)->ticksPerDecrement = c.ticksPerDecrement;
    const std::vector<TSentPower> sent = Run(c.ticks);
    EXPECT_EQ(Powers(sent), c.powers);
    for (const TSentPower& p : sent) {
        EXPECT_EQ(p.command, 18);
    }
}

// The turn at the top sends twice in one tick, so by30 gives ten powers in nine ticks. In "slow"
// 80 + 40 would leave the range, so tick 8 sends 100, and the first step down has to wait for its
// own ticks.
INSTANTIATE_TEST_SUITE_P(Sequences, UpDownTest,
                         ::testing::Values(
                             // 0, 30, 60, 90, then 100 and 70 in the same tick, then 40, 10, 0, 30 ...
                             TUpDownCase{"by30", 30, 0, 30, 0, 9, {0, 30, 60, 90, 100, 70, 40, 10, 0, 30}},
                             // 0, 50, 100, then 100 and 50 in the same tick, then 0, 0 (turning), 50 ...
                             TUpDownCase{"by50", 50, 0, 50, 0, 7, {0, 50, 100, 100, 50, 0, 0, 50}},
                             // A step every ticksPer + 1 ticks.
                             TUpDownCase{"slow", 40, 1, 40, 1, 8, {0, 40, 80, 100}}),
                         [](const auto& info) { return info.param.name; });

TEST_F(LightEffectsTest, UpDownStepsAtTheConfiguredTicks) {
    SetEffect(1, ekUpDown);
    Effect(1)->increment = 40;
    Effect(1)->ticksPerIncrement = 1;
    Effect(1)->decrement = 40;
    Effect(1)->ticksPerDecrement = 1;
    // Same numbers as the "slow" case, which drops the ticks; here they are what counts. A step
    // comes every 1 + 1 = 2 ticks.
    const std::vector<TSentPower> sent = Run(8);
    std::vector<int> ticks;
    for (const TSentPower& p : sent) {
        ticks.push_back(p.tick);
    }
    EXPECT_EQ(ticks, (std::vector<int>{2, 4, 6, 8}));
}

TEST_F(LightEffectsTest, FlickerWithoutRandomnessSendsOffFromTheThirdTick) {
    SetEffect(4, ekFlicker);
    Effect(4)->randomness = 0;
    const std::vector<TSentPower> sent = Run(6);
    // Off is repeated on each tick from the third on, not sent once.
    EXPECT_EQ(sent, (std::vector<TSentPower>{{3, 20, 0}, {4, 20, 0}, {5, 20, 0}, {6, 20, 0}}));
}

TEST_F(LightEffectsTest, FlickerAtFullRandomnessFlashesEveryThirdTick) {
    SetEffect(1, ekFlicker);
    Effect(1)->randomness = 250;
    // At 250 out of 250 any free tick starts a flash. It is switched off two ticks later, and the
    // tick after that is free again, hence flashes at 1, 4 and 7.
    EXPECT_EQ(Run(7),
              (std::vector<TSentPower>{{1, 17, 100}, {3, 17, 0}, {4, 17, 100}, {6, 17, 0}, {7, 17, 100}}));
}

TEST_F(LightEffectsTest, FlickerFlashRateFollowsRandomness) {
    SetEffect(1, ekFlicker);
    Effect(1)->randomness = 50; // a flash starts with probability 50/250 on a free tick
    int flashes = 0;
    // A new TLightEffects repeats the same random sequence, so this count does not change from run
    // to run. With a chance of 1/5 the average wait is four ticks, which gives about 3000 / 7 =
    // 428 flashes.
    for (const TSentPower& p : Run(3000)) {
        flashes += p.power == 100;
    }
    // About 3000 / (3 + 4) ticks per flash cycle; a wide band that a broken generator misses.
    EXPECT_GT(flashes, 250);
    EXPECT_LT(flashes, 650);
}

TEST_F(LightEffectsTest, OnlyEffectChannelsWithAKnownKindAreDriven) {
    {
        TDeviceState::TLocked model(state);
        model->channels[0].mode = cmManual;
        model->channels[0].effectKind = ekBlink;
        model->channels[1].mode = cmAuto;
        model->channels[1].effectKind = ekBlink;
    }
    SetEffect(3, static_cast<TEffectKind>(5));
    SetEffect(4, ekBlink);
    Effect(4)->ticksLow = 0;
    Effect(4)->ticksHigh = 100;
    for (int ch = 1; ch <= 3; ++ch) {
        // With no low ticks a driven Blink sends in tick 1, so a channel driven by mistake would
        // show up at once.
        Effect(ch)->ticksLow = 0;
    }
    const std::vector<TSentPower> sent = Run(3);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (TSentPower{1, 20, 100}));
    // A skipped channel must not count ticks either, not merely stay silent.
    EXPECT_EQ(Effect(1)->tickCounter, 0);
    EXPECT_EQ(Effect(3)->tickCounter, 0);
}

TEST_F(LightEffectsTest, ChannelsAreProcessedInOrder) {
    for (int ch = 1; ch <= 4; ++ch) {
        SetEffect(ch, ekBlink);
        Effect(ch)->ticksLow = 0;
        Effect(ch)->ticksHigh = 10;
    }
    EXPECT_EQ(Run(1), (std::vector<TSentPower>{{1, 17, 100}, {1, 18, 100}, {1, 19, 100}, {1, 20, 100}}));
}

TEST_F(LightEffectsTest, ExtremeParametersStayDefined) {
    SetEffect(1, ekUpDown);
    Effect(1)->increment = -2147483647;
    Effect(1)->decrement = -2147483647;
    SetEffect(2, ekBlink);
    Effect(2)->ticksLow = 2147483647;
    Effect(2)->tickCounter = 2147483647;
    Run(20);
    // A negative decrement ramps upwards while "down"; the power saturates instead of overflowing.
    EXPECT_EQ(Effect(1)->effectPower, 2147483647);
    // The counter starts at the largest int, so one more increment would overflow; it has to stay
    // where it is.
    EXPECT_EQ(Effect(2)->tickCounter, 2147483647);
}

TEST(RandomBelow, RangeAndRepeatableSequence) {
    TLightEffects first;
    TLightEffects second;
    EXPECT_EQ(first.RandomBelow(0), 0);
    EXPECT_EQ(first.RandomBelow(-3), 0);
    std::set<int> seen;
    // The two calls above were made on one object alone, so equal sequences also show that a bound
    // of zero or less does not advance the generator.
    for (int i = 0; i < 2000; ++i) {
        const int a = first.RandomBelow(250);
        EXPECT_EQ(a, second.RandomBelow(250));
        ASSERT_GE(a, 0);
        ASSERT_LT(a, 250);
        seen.insert(a);
    }
    // 2000 draws should hit nearly all 250 values; a generator stuck in a short cycle would not
    // reach 200.
    EXPECT_GT(seen.size(), 200u);
}

} // namespace
} // namespace kovarin
