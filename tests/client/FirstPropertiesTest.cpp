// SPDX-License-Identifier: GPL-3.0-or-later
// The first version's properties as a read-only window takes them into its snapshot: each property
// of the wrong type, length or word is left out whole, and the good ones beside it are taken.

#include "client/FirstProperties.h"
#include "SnapshotSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace kovarin {
namespace {

// Feeds TakeFirstProperties maps of named properties and checks both what it writes into the
// snapshot and what its result reports. The table test pairs one bad property with a good port,
// starts from a full snapshot and expects nothing but the port to change. The second test starts
// from a default snapshot and makes three calls on it in a row, so the later calls see the state
// the earlier ones left.
struct TBadProperty {
    const char* name;
    const char* property;
    QVariant value;
};

class FirstPropertiesLeaveOut : public ::testing::TestWithParam<TBadProperty> {};

TEST_P(FirstPropertiesLeaveOut, TheBadOneAndTakeTheRest) {
    // Starting from a full snapshot also catches a bad property that resets its field to the
    // default, which a default snapshot would hide.
    const TFaceSnapshot before = test::FullSnapshot();
    TFaceSnapshot snapshot = before;
    const QVariantMap properties{{GetParam().property, GetParam().value}, {"Port", "/dev/ttyACM9"}};
    const TFirstPropertiesTaken taken = TakeFirstProperties(properties, snapshot);
    EXPECT_TRUE(taken.any) << "the port beside it";
    // The port is the only good property in the map, so a new port alone counts as a move of the
    // link.
    EXPECT_TRUE(taken.linkMoved);
    EXPECT_EQ(snapshot.overview.portPath, "/dev/ttyACM9");
    EXPECT_EQ(snapshot.alarmInputs.portPath, "/dev/ttyACM9");
    // The expected snapshot differs from the old one only in the two copies of the port, so
    // comparing it whole catches a stray write anywhere Differences looks.
    TFaceSnapshot expected = before;
    expected.overview.portPath = "/dev/ttyACM9";
    expected.alarmInputs.portPath = "/dev/ttyACM9";
    EXPECT_EQ(test::Differences(snapshot, expected), "");
    EXPECT_FALSE(taken.alarms.has_value());
    // Stays false even in the rows that carry a Link, because a Link of an unknown word or a wrong
    // type tells nothing.
    EXPECT_FALSE(taken.linkTold);
}

// A NaN inside a list of doubles has the right type and count, so its row tests the look at the
// value alone.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Rows go wrong in type, in count or in a single element. One bad element drops its whole list:
// with 40000 as the fourth level, beyond the 16-bit limit of 32767, the good 1, 2 and 3 are not
// taken either.
INSTANTIATE_TEST_SUITE_P(
    Table, FirstPropertiesLeaveOut,
    ::testing::Values(
        TBadProperty{"TemperaturesAsIntegers", "Temperatures",
                     QVariant::fromValue(QList<int>{1, 2, 3, 4, 5, 6, 7, 8})},
        TBadProperty{"SevenTemperatures", "Temperatures", QVariant::fromValue(QList<double>(7, 20.0))},
        TBadProperty{"ATemperatureThatIsNoNumber", "ActiveTemperatures",
                     QVariant::fromValue(QList<double>{20.0, NaN, 20.0, 20.0})},
        TBadProperty{"NineSensorNames", "SensorNames", QStringList(9, "Probe")},
        TBadProperty{"SensorNamesAsOneText", "SensorNames", QStringLiteral("Probe")},
        TBadProperty{"ThreeChannelNames", "ChannelNames", QStringList(3, "Fan")},
        TBadProperty{"ALevelBeyondTheModel", "Levels", QVariant::fromValue(QList<int>{1, 2, 3, 40000})},
        TBadProperty{"LevelsAsBooleans", "Levels", QVariant::fromValue(QList<bool>{true, true, true, true})},
        TBadProperty{"AModeOfANewerService", "Modes", QStringList{"auto", "auto", "turbo", "auto"}},
        TBadProperty{"FiveModes", "Modes", QStringList(5, "auto")},
        TBadProperty{"AnUnknownLink", "Link", QStringLiteral("sideways")},
        TBadProperty{"TheLinkAsANumber", "Link", QVariant::fromValue(1u)},
        TBadProperty{"FiveRotating", "Rotating", QVariant::fromValue(QList<bool>(5, true))},
        TBadProperty{"RpmAsTexts", "Rpm", QStringList(4, "1200")},
        TBadProperty{"RpmMonitoredAsIntegers", "RpmMonitored", QVariant::fromValue(QList<int>{1, 0, 1, 0})}),
    [](const auto& info) { return std::string(info.param.name); });

// Each good property lands where the window reads it, the alarm rules' inputs among them.
TEST(FirstProperties, TakeEachWhereTheWindowReadsIt) {
    // A default snapshot, so the values checked below must have come from the map.
    TFaceSnapshot snapshot;
    const TFirstPropertiesTaken taken = TakeFirstProperties(
        {{"Link", QStringLiteral("resetting")},
         {"ChannelNames", QStringList{"Pump", "Front", "Rear", "Top"}},
         {"Modes", QStringList{"Curve", "effect", "MANUAL", "auto"}},
         {"Levels", QVariant::fromValue(QList<int>{5, 15, 25, 35})},
         {"ActiveTemperatures", QVariant::fromValue(QList<double>{41.5, 42.5, 43.5, 44.5})},
         {"Rotating", QVariant::fromValue(QList<bool>{true, false, true, false})},
         {"Rpm", QVariant::fromValue(QList<int>{800, 0, 1600, 0})},
         {"RpmMonitored", QVariant::fromValue(QList<bool>{true, true, true, false})},
         {"Alarms", QStringList{"stall:2"}},
         {"CurveStates", QStringList{"active", "off", "off", "off"}}},
        snapshot);
    EXPECT_TRUE(taken.any);
    EXPECT_TRUE(taken.linkMoved) << "a reset began";
    EXPECT_TRUE(taken.linkTold);
    ASSERT_TRUE(taken.alarms.has_value());
    EXPECT_EQ(*taken.alarms, QStringList{"stall:2"});
    EXPECT_TRUE(snapshot.overview.resetting);
    // The words arrive as "Curve", "effect" and "MANUAL", so this also checks that upper and lower
    // case make no difference.
    EXPECT_EQ(snapshot.overview.readings.modes,
              (std::array<int16_t, ChannelCount>{cmCurve, cmEffect, cmManual, cmAuto}));
    // The lists follow simple rules, so the loop can compute what it expects: channel 2 has level
    // 5 + 10 * 2 = 25 and temperature 41.5 + 2 = 43.5, and only channel 3 is not monitored. The
    // alarm inputs hold their own copies, which must agree with the overview and the fans.
    for (int c = 0; c < ChannelCount; ++c) {
        const TAlarmInputs::TChannel& alarm = snapshot.alarmInputs.channels[c];
        EXPECT_EQ(alarm.name, snapshot.overview.channelNames[c].Str());
        EXPECT_EQ(snapshot.fans.setup.names[c], alarm.name);
        EXPECT_EQ(alarm.outputLevel, 5 + 10 * c);
        EXPECT_FLOAT_EQ(alarm.relevantTemp, 41.5f + static_cast<float>(c));
        EXPECT_EQ(alarm.rotating, snapshot.overview.rotating[c]);
        EXPECT_EQ(alarm.rpm, snapshot.fans.rpm[c]);
        EXPECT_EQ(alarm.monitored, snapshot.fans.setup.monitorRpm[c]);
        EXPECT_EQ(snapshot.overview.monitorRpm[c], c != 3);
    }
    EXPECT_EQ(snapshot.overview.channelNames[1].Str(), "Front");
    EXPECT_EQ(snapshot.fans.rpm[2], 1600);
    EXPECT_FALSE(snapshot.overview.hasCurve[0]) << "CurveStates came later than the first version";

    // The same snapshot again, still marked as resetting by the first call, so this Link must both
    // set the new state and clear the old mark.
    const TFirstPropertiesTaken lost =
        TakeFirstProperties({{"Link", QStringLiteral("disconnected")}}, snapshot);
    EXPECT_TRUE(lost.linkMoved);
    EXPECT_EQ(snapshot.overview.linkState, TLinkState::Lost);
    EXPECT_FALSE(snapshot.overview.resetting);
    EXPECT_EQ(snapshot.alarmInputs.linkState, TLinkState::Lost);

    // A valid list under a name that is not taken: it is passed over, and the result says that
    // nothing was.
    const TFirstPropertiesTaken nothing =
        TakeFirstProperties({{"CurveInputs", QVariant::fromValue(QList<double>(4, 1.0))}}, snapshot);
    EXPECT_FALSE(nothing.any) << "nothing of the first version";
}

} // namespace
} // namespace kovarin
