// SPDX-License-Identifier: GPL-3.0-or-later
// The snapshot that a Beat carries: every field comes back as it went, and a map that did not come
// from the service (a key missing, a wrong type, count or range) is refused whole, by name.

#include "remote/FaceSnapshotCodec.h"
#include "SnapshotSupport.h"

#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <sstream>

namespace kovarin {
namespace {

// Checks the codec by sending maps straight from encoder to decoder, with no bus in between. The
// round-trip tests encode the fixture's full snapshot, decode it and let test::Differences name
// what changed; the words of that text are counted here as a set. The refusal tests are
// table-driven: a row spoils one thing in a valid map, and the decoder's problem text must match
// the row's text exactly. The dialogs' maps follow the same plan, with small builders for the
// valid maps and helpers that copy one and change a single key.
std::set<std::string> Words(const std::string& text) {
    std::istringstream words(text);
    return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
}

// The fixture's snapshot leaves no field at its default; otherwise the round trip below could not
// tell a field that is never written from one that is.
TEST(FaceSnapshotCodec, TheFullSnapshotSetsEveryField) {
    // A word counts once however often it appears, so 43 is the number of distinct words that set
    // the full snapshot apart from a default one. A new field that Differences reports needs a
    // value in the fixture and a higher count here.
    EXPECT_EQ(Words(test::Differences(test::FullSnapshot(), TFaceSnapshot{})).size(), 43u)
        << test::Differences(test::FullSnapshot(), TFaceSnapshot{});
}

TEST(FaceSnapshotCodec, EveryFieldComesBack) {
    const TFaceSnapshot sent = test::FullSnapshot();
    const TDecoded<TFaceSnapshot> back = DecodeFaceSnapshot(EncodeFaceSnapshot(sent));
    // An ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(back.value) << back.problem.toStdString();
    EXPECT_EQ(test::Differences(*back.value, sent), "");
    EXPECT_TRUE(back.problem.isEmpty());
}

// Each of the three step values may be empty or hold a number, each on its own.
TEST(FaceSnapshotCodec, AnEmptyStepFieldStaysEmpty) {
    TFaceSnapshot sent = test::FullSnapshot();
    // Empty, zero and 99 travel side by side, so a codec that wrote an empty value as 0, or read 0
    // as empty, would fail here.
    sent.fans.setup.stepLimit = std::nullopt;
    sent.fans.setup.stepUp = 0;
    sent.fans.setup.stepDown = 99;
    const TDecoded<TFaceSnapshot> back = DecodeFaceSnapshot(EncodeFaceSnapshot(sent));
    ASSERT_TRUE(back.value) << back.problem.toStdString();
    EXPECT_EQ(back.value->fans.setup.stepLimit, std::nullopt);
    EXPECT_EQ(back.value->fans.setup.stepUp, 0);
    EXPECT_EQ(back.value->fans.setup.stepDown, 99);
}

// ---- Maps that are refused ---------------------------------------------------------------------------

struct TMalformed {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // characters that GoogleTest accepts there: letters, digits and underscores.
    const char* name;
    // Edits a valid encoded map in place. It should break one thing only, or the reported problem
    // would depend on the order in which the decoder checks.
    std::function<void(QVariantMap&)> spoil;
    const char* problem;
};

// Stores the list in the variant as QList<int> itself, not as a list of variants, so the element
// type is the one under test. An empty list keeps that type too, which is why the NoChannels row
// fails on its count and not on its type.
QVariant Ints(QList<int> values) {
    return QVariant::fromValue(values);
}

// Built on the first call and kept until the program ends, so the returned reference stays valid.
const std::vector<TMalformed>& MalformedMaps() {
    static const std::vector<TMalformed> cases{
        {"KeyMissing", [](QVariantMap& m) { m.remove("fans.rpm"); }, "fans.rpm is missing"},
        {"EnumKeyMissing", [](QVariantMap& m) { m.remove("overview.refreshStage"); },
         "overview.refreshStage is missing"},
        {"TextForANumber", [](QVariantMap& m) { m["general.pwmFrequency"] = QStringLiteral("180"); },
         "general.pwmFrequency must be an integer (i)"},
        {"UnsignedForAnInteger", [](QVariantMap& m) { m["general.pwmFrequency"] = 180u; },
         "general.pwmFrequency must be an integer (i)"},
        {"NumberForABoolean", [](QVariantMap& m) { m["overview.resetting"] = 1; },
         "overview.resetting must be a boolean"},
        {"IntegerForACount", [](QVariantMap& m) { m["alarm.outputLevelReadings"] = 5; },
         "alarm.outputLevelReadings must be an unsigned integer (u)"},
        {"NumberForAList", [](QVariantMap& m) { m["overview.rpm"] = 1200; },
         "overview.rpm must be a list (ai)"},
        {"DoublesForIntegers",
         [](QVariantMap& m) {
             // Four whole numbers, the right count, so only the element type is wrong: no
             // conversion from double is accepted even where nothing would be lost.
             m["overview.outputLevels"] = QVariant::fromValue(QList<double>{1, 2, 3, 4});
         },
         "overview.outputLevels must be a list (ai)"},
        {"TextsForBooleans",
         [](QVariantMap& m) {
             m["overview.rotating"] = QStringList{"yes", "no", "yes", "no"};
         },
         "overview.rotating must be a list (ab)"},
        {"SevenSensors",
         [](QVariantMap& m) {
             // The element type is right here, so the check reaches the count: seven values where
             // eight are needed.
             m["overview.sensorTemps"] = QVariant::fromValue(QList<double>{1, 2, 3, 4, 5, 6, 7});
         },
         "overview.sensorTemps must hold 8 values, not 7"},
        {"FiveChannels",
         [](QVariantMap& m) {
             m["alarm.name"] = QStringList{"a", "b", "c", "d", "e"};
         },
         "alarm.name must hold 4 values, not 5"},
        {"NoChannels", [](QVariantMap& m) { m["fans.rpm"] = Ints({}); },
         "fans.rpm must hold 4 values, not 0"},
        {"ModeBeyondItsType",
         [](QVariantMap& m) {
             // 40000 fits the int that the list carries but not the 16-bit range, which ends at
             // 32767. The problem names the element by its zero-based index, so the third value is
             // [2].
             m["overview.modes"] = Ints({0, 1, 40000, 2});
         },
         "overview.modes[2] must be -32768 to 32767, not 40000"},
        {"SensorIndexBelowItsType",
         [](QVariantMap& m) {
             m["alarm.sensorIndex"] = Ints({0, -40000, 1, 2});
         },
         "alarm.sensorIndex[1] must be -32768 to 32767, not -40000"},
        {"UnknownLinkState", [](QVariantMap& m) { m["overview.linkState"] = QStringLiteral("gone"); },
         "overview.linkState must be one of connected, not-responding, lost, not \"gone\""},
        {"LinkStateAsNumber", [](QVariantMap& m) { m["alarm.linkState"] = 2; },
         "alarm.linkState must be a text"},
        {"UnknownRefreshStage", [](QVariantMap& m) { m["overview.refreshStage"] = QStringLiteral("Done"); },
         "overview.refreshStage must be one of reading, read, done, incomplete, not \"Done\""},
        {"NotANumber",
         [](QVariantMap& m) {
             // NaN is a proper double and passes the type check; only the look at the single
             // values can refuse it.
             m["alarm.tempWarn"] = QVariant::fromValue(QList<double>{1, std::nan(""), 3, 4});
         },
         "alarm.tempWarn[1] must be a finite number, not nan"},
        {"BeyondAFloat",
         [](QVariantMap& m) {
             // 1e300 is finite as a double but far beyond the largest float, about 3.4e38. It is
             // therefore refused in the same words as a value that is not finite.
             m["overview.channelTemps"] = QVariant::fromValue(QList<double>{1, 2, 3, 1e300});
         },
         "overview.channelTemps[3] must be a finite number, not 1e+300"},
        {"NameTooLong",
         [](QVariantMap& m) {
             // The third name has 23 characters against a limit of 16. It is refused, not cut
             // short, and the problem text leaves the name itself out.
             m["overview.channelNames"] = QStringList{"a", "b", "A channel name too long", "d"};
         },
         "overview.channelNames[2] must be at most 16 characters"},
        {"TwoStepValues",
         [](QVariantMap& m) {
             // A step value travels as a list of at most one integer, which leaves room for the
             // empty state; two values have no meaning.
             m["fans.stepUp"] = Ints({1, 2});
         },
         "fans.stepUp must hold at most 1 value, not 2"},
    };
    return cases;
}

class FaceSnapshotRefused : public ::testing::TestWithParam<TMalformed> {};

TEST_P(FaceSnapshotRefused, NamingTheKey) {
    // A fresh valid map for each row, so that the spoiled key is the only possible cause of the
    // refusal.
    QVariantMap map = EncodeFaceSnapshot(test::FullSnapshot());
    GetParam().spoil(map);
    const TDecoded<TFaceSnapshot> decoded = DecodeFaceSnapshot(map);
    EXPECT_FALSE(decoded.value);
    // The whole text is compared, so rewording a problem in the decoder means changing the table
    // as well.
    EXPECT_EQ(decoded.problem.toStdString(), GetParam().problem);
}

// The row's name replaces the default numeric suffix, so a failure reads as
// Table/FaceSnapshotRefused.NamingTheKey/KeyMissing.
INSTANTIATE_TEST_SUITE_P(Table, FaceSnapshotRefused, ::testing::ValuesIn(MalformedMaps()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FaceSnapshotCodec, AnEmptyMapIsRefusedAtItsFirstKey) {
    const TDecoded<TFaceSnapshot> decoded = DecodeFaceSnapshot({});
    EXPECT_FALSE(decoded.value);
    // Every key is missing, yet only one is named: decoding stops at the first problem. This also
    // fixes which key is looked up first.
    EXPECT_EQ(decoded.problem, "overview.sensorTemps is missing");
}

// ---- The dialogs' readers' maps ----------------------------------------------------------------------

QVariantMap ChannelMap() {
    // Both curves hold six points, as CurvePointCount demands. The sensor is the one unsigned
    // value; a plain 3 would be refused, as the ChannelSensorSigned row shows.
    return {
        {"curveTemperatures", Ints({0, 20, 30, 40, 50, 60})},
        {"curvePowers", Ints({0, 10, 20, 30, 40, 50})},
        {"fullPowerTemperature", 70},
        {"alarmTemperature", 80},
        {"hysteresis", 5},
        {"sensor", 3u},
    };
}

// The last entry of each list is the telling one, since the test reads index 7. 27.5 has an exact
// float form, so it can be compared without a tolerance.
QVariantMap SensorMap() {
    return {
        {"names", QStringList{"a", "b", "c", "d", "e", "f", "g", "h"}},
        {"scaleFactors", QVariant::fromValue(QList<uint>{1, 2, 3, 4, 5, 6, 7, 255})},
        {"rawTemperatures", QVariant::fromValue(QList<double>{20, 21, 22, 23, 24, 25, 26, 27.5})},
    };
}

QVariantMap EffectMap() {
    QVariantMap map{{"kinds", Ints({2, 1, 0, 7})}, {"randomness", Ints({1, 2, 3, 4})}};
    int base = 10;
    for (const char* name :
         {"ticksHigh", "ticksLow", "increment", "decrement", "ticksPerIncrement", "ticksPerDecrement"}) {
        // Each key gets its own block of ten and each channel its own offset: ticksHigh is 10 to
        // 13, ticksLow 20 to 23, and so on up to ticksPerDecrement at 60 to 63. No number repeats
        // among them, so a swapped key or channel shows.
        map.insert(QString::fromLatin1(name), Ints({base, base + 1, base + 2, base + 3}));
        base += 10;
    }
    return map;
}

TEST(DialogMaps, AreReadWhole) {
    const TDecoded<TChannelSettings> channel = DecodeChannelSettings(ChannelMap());
    ASSERT_TRUE(channel.value) << channel.problem.toStdString();
    EXPECT_EQ(channel.value->curveTemp, (std::array<int32_t, CurvePointCount>{0, 20, 30, 40, 50, 60}));
    EXPECT_EQ(channel.value->curvePower, (std::array<int32_t, CurvePointCount>{0, 10, 20, 30, 40, 50}));
    EXPECT_EQ(channel.value->fullPowerTemp, 70);
    EXPECT_EQ(channel.value->alarmTemp, 80);
    EXPECT_EQ(channel.value->hysteresis, 5);
    EXPECT_EQ(channel.value->sensorIndex, 3);

    const TDecoded<TSensorView> sensors = DecodeSensorView(SensorMap());
    ASSERT_TRUE(sensors.value) << sensors.problem.toStdString();
    EXPECT_EQ(sensors.value->settings.names[7], "h");
    EXPECT_EQ(sensors.value->settings.scaleFactors[7], 255);
    EXPECT_EQ(sensors.value->rawTemps[7], 27.5f);

    const TDecoded<TEffectSettings> effects = DecodeEffectSettings(EffectMap());
    ASSERT_TRUE(effects.value) << effects.problem.toStdString();
    EXPECT_EQ(effects.value->kinds, (std::array<int16_t, ChannelCount>{2, 1, 0, 7}));
    EXPECT_EQ(effects.value->effects[3].randomness, 4);
    // The map holds one list per setting, while the result holds one struct per channel, so the
    // decoder has to turn the table round. Channel 1's ticksLow is the second entry of the second
    // block, 20 + 1 = 21.
    EXPECT_EQ(effects.value->effects[0].ticksHigh, 10);
    EXPECT_EQ(effects.value->effects[1].ticksLow, 21);
    EXPECT_EQ(effects.value->effects[2].increment, 32);
    EXPECT_EQ(effects.value->effects[3].decrement, 43);
    EXPECT_EQ(effects.value->effects[0].ticksPerIncrement, 50);
    EXPECT_EQ(effects.value->effects[3].ticksPerDecrement, 63);
}

// The three decoders return different types, so a row hides its whole decode call behind a
// function that yields just the problem text.
struct TMalformedDialogMap {
    const char* name;
    std::function<QString()> decode; // the problem, or empty when a value came back
    const char* problem;
};

// A decoded value gives an empty string, which matches no row's problem, so a map that is wrongly
// accepted still fails its test.
template <typename TValue> QString ProblemOf(const TDecoded<TValue>& decoded) {
    return decoded.value ? QString() : decoded.problem;
}

// Takes the map by value and returns the changed copy, so calls can be nested inside one
// expression.
QVariantMap Without(QVariantMap map, const char* key) {
    map.remove(QString::fromLatin1(key));
    return map;
}

// Inserting under a key that is already there replaces its value, so the map keeps its size and
// only that entry changes.
QVariantMap With(QVariantMap map, const char* key, const QVariant& value) {
    map.insert(QString::fromLatin1(key), value);
    return map;
}

const std::vector<TMalformedDialogMap>& MalformedDialogMaps() {
    static const std::vector<TMalformedDialogMap> cases{
        {"ChannelWithoutSensor",
         [] { return ProblemOf(DecodeChannelSettings(Without(ChannelMap(), "sensor"))); },
         "sensor is missing"},
        {"ChannelSensorSigned",
         [] { return ProblemOf(DecodeChannelSettings(With(ChannelMap(), "sensor", 3))); },
         "sensor must be an unsigned integer (u)"},
        {"ChannelCurveShort",
         [] {
             return ProblemOf(DecodeChannelSettings(With(ChannelMap(), "curvePowers", Ints({0, 10}))));
         },
         "curvePowers must hold 6 values, not 2"},
        {"SensorFactorsSigned",
         [] {
             // Eight small positive values: count and range are right, and only the signed element
             // type is wrong.
             return ProblemOf(
                 DecodeSensorView(With(SensorMap(), "scaleFactors", Ints({1, 2, 3, 4, 5, 6, 7, 8}))));
         },
         "scaleFactors must be a list (au)"},
        {"SensorNamesSeven",
         [] {
             return ProblemOf(DecodeSensorView(
                 With(SensorMap(), "names", QStringList{"a", "b", "c", "d", "e", "f", "g"})));
         },
         "names must hold 8 values, not 7"},
        {"EffectsWithoutATickSetting",
         [] { return ProblemOf(DecodeEffectSettings(Without(EffectMap(), "ticksPerIncrement"))); },
         "ticksPerIncrement is missing"},
        {"EffectKindBeyondItsType",
         [] {
             // 70000 lies above 32767, so the kind is refused instead of being wrapped into 16
             // bits.
             return ProblemOf(DecodeEffectSettings(With(EffectMap(), "kinds", Ints({0, 1, 2, 70000}))));
         },
         "kinds[3] must be -32768 to 32767, not 70000"},
    };
    return cases;
}

class DialogMapRefused : public ::testing::TestWithParam<TMalformedDialogMap> {};

TEST_P(DialogMapRefused, NamingTheKey) {
    EXPECT_EQ(GetParam().decode().toStdString(), GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(Table, DialogMapRefused, ::testing::ValuesIn(MalformedDialogMaps()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kovarin
