// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/DeviceState.h"

#include <gtest/gtest.h>

#include <string>

namespace kovarin {
namespace {

TEST(DeviceState, StartsAtZero) {
    const TDeviceModel model = TDeviceState().Snapshot();
    for (const TChannelData& c : model.channels) {
        EXPECT_EQ(c.name.View(), "");
        EXPECT_EQ(c.mode, cmAuto);
        EXPECT_EQ(c.outputLevel, 0);
        EXPECT_EQ(c.sensorIndex, 0);
        EXPECT_FLOAT_EQ(c.tempMax, 0.0f);
        EXPECT_EQ(c.curveTemp[5], 0);
        EXPECT_EQ(c.effectKind, ekFlicker);
    }
    for (const TSensorData& s : model.sensors) {
        EXPECT_EQ(s.name.View(), "");
        EXPECT_FLOAT_EQ(s.scaledTemp, 0.0f);
    }
    for (const TEffectData& e : model.effects) {
        EXPECT_EQ(e.randomness, 0);
        EXPECT_FALSE(e.isOn);
    }
    EXPECT_EQ(model.savedMode[3], 0);
    EXPECT_FALSE(model.loadHidden);
}

struct TNameCase {
    std::string input;
    std::string stored;
};

class NameTest : public ::testing::TestWithParam<TNameCase> {};

TEST_P(NameTest, CutToSixteenCharacters) {
    TName name;
    name.Set(GetParam().input);
    EXPECT_EQ(name.Str(), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Cases, NameTest,
                         ::testing::Values(TNameCase{"", ""}, TNameCase{"CPU", "CPU"},
                                           TNameCase{"0123456789abcdef",
                                                     "0123456789abcdef"}, // exactly 16: whole
                                           TNameCase{"0123456789abcdefg", "0123456789abcdef"}, // 17: first 16
                                           TNameCase{std::string(1000, 'x'), std::string(16, 'x')},
                                           // Multi-byte characters count as one each and are never split.
                                           TNameCase{"Gehäuse vorn ÄÖÜß", "Gehäuse vorn ÄÖÜ"},
                                           TNameCase{std::string(20, '\xE2'), std::string(16, '\xE2')}));

TEST(Name, ReplacesThePreviousText) {
    TName name;
    name.Set("a long description");
    name.Set("short");
    EXPECT_EQ(name.Str(), "short");
    EXPECT_TRUE(name == "short");
}

} // namespace
} // namespace kovarin
