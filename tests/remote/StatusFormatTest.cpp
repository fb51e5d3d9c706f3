// SPDX-License-Identifier: GPL-3.0-or-later
// The three outputs of --status: JSON read back with a real parser, the Prometheus text through a
// strict line check, the table for its alignment. Names carry what breaks naive formatting.

#include "remote/StatusFormat.h"
#include "PrometheusCheck.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kovarin {
namespace {

// Names that a settings file or a dialog can hold and that formats must carry intact.
const QStringList AwkwardNames = {
    QStringLiteral("Say \"hi\""),           // double quotes
    QStringLiteral("C:\\fans\\"),           // backslashes, one at the end
    QStringLiteral("two\nlines"),           // line feed
    QStringLiteral("cr\rhere"),             // carriage return
    QStringLiteral("tab\there"),            // tab
    QString::fromUtf8("bell\x07 \x1f end"), // other control characters
    QString::fromUtf8("Gehäuse 25 °C ✓"),   // non-ASCII
    QString(),                              // empty
};

// A status of eight sensors and four channels, whose lists belong together by index: entry 0 is
// sensor or channel 1. The tests below rely on its special entries: channel 2 is watched and
// stands at 0 rpm, channel 3 has a speed but is not watched, and channel 4 alone has a curve input
// and a failsafe. Change a value here and the literal expectations in the Prometheus and table
// tests must follow.
TStatus AwkwardStatus() {
    TStatus status;
    status.sensorNames = AwkwardNames;
    // Whole and half degrees are exact in binary, so they can be compared with plain equality
    // after the way through text.
    status.temperatures = {28.5, 0.0, 127.5, 23.0, 45.5, 33.0, 1.5, 99.0};
    status.channelNames = {AwkwardNames[0], AwkwardNames[1], AwkwardNames[2], AwkwardNames[3]};
    // 120 lies above 100 percent on purpose of the checks: the formats are expected to pass it on
    // as it is, not to clamp it.
    status.levels = {0, 100, 42, 120};
    status.modes = {QStringLiteral("auto"), QStringLiteral("manual"), QStringLiteral("effect"),
                    QStringLiteral("curve")};
    status.activeTemperatures = {28.5, 0.0, 23.0, 127.5};
    status.link = QStringLiteral("not-responding");
    status.port = QStringLiteral("/dev/serial/by-id/usb-\"odd\"\\name");
    status.rotating = {true, false, true, false};
    status.rpm = {1450, 0, 870, 2100};
    status.rpmMonitored = {true, true, false, true};
    // An alarm is a kind and a channel number joined by a colon; "lost" has no number, which the
    // Prometheus test expects as an empty channel label.
    status.alarms = {QStringLiteral("overtemp:2"), QStringLiteral("stall:1"), QStringLiteral("lost"),
                     QStringLiteral("sensor:4")};
    // 0.0 stands for "no input": JSON gives null for it and Prometheus leaves the sample out.
    status.curveInputs = {0.0, 0.0, 0.0, 61.5};
    status.curveStates = {QStringLiteral("off"), QStringLiteral("off"), QStringLiteral("off"),
                          QStringLiteral("failsafe")};
    return status;
}

TEST(StatusJson, ParsesBackToTheSameValues) {
    const TStatus status = AwkwardStatus();
    const QByteArray text = FormatJson(status);

    ASSERT_TRUE(text.endsWith('\n'));
    // One of the names holds a line feed, so a count of one also shows that it was escaped within
    // its string.
    EXPECT_EQ(text.count('\n'), 1) << "one object on one line";
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n"
                                                     << text.toStdString();
    ASSERT_TRUE(document.isObject());
    const QJsonObject object = document.object();
    EXPECT_EQ(object.keys(), (QStringList{"alarms", "channels", "link", "port", "sensors"}));
    // Both sides are turned into lists of QVariant, so texts and their order are compared in one
    // step.
    EXPECT_EQ(object["alarms"].toArray().toVariantList(), QVariant(status.alarms).toList());
    EXPECT_EQ(object["link"].toString(), status.link);
    EXPECT_EQ(object["port"].toString(), status.port);

    const QJsonArray sensors = object["sensors"].toArray();
    ASSERT_EQ(sensors.size(), 8);
    for (int s = 0; s < 8; ++s) {
        const QJsonObject sensor = sensors[s].toObject();
        EXPECT_EQ(sensor.keys(), (QStringList{"name", "temperature"}));
        EXPECT_EQ(sensor["name"].toString(), status.sensorNames[s]) << "sensor " << s + 1;
        ASSERT_TRUE(sensor["temperature"].isDouble()) << "sensor " << s + 1;
        EXPECT_EQ(sensor["temperature"].toDouble(), status.temperatures[s]) << "sensor " << s + 1;
    }
    const QJsonArray channels = object["channels"].toArray();
    ASSERT_EQ(channels.size(), 4);
    for (int c = 0; c < 4; ++c) {
        const QJsonObject channel = channels[c].toObject();
        EXPECT_EQ(channel.keys(), (QStringList{"curve", "level", "mode", "name", "rotating", "rpm", "temperature"}));
        // Channel 2 must come out as the number 0 and channel 3 as null although its list entry is
        // 870. The default of -1 keeps a value that is no integer from passing as the 0 of channel
        // 2.
        if (status.rpmMonitored[c]) {
            ASSERT_TRUE(channel["rpm"].isDouble()) << "channel " << c + 1;
            EXPECT_EQ(channel["rpm"].toInt(-1), status.rpm[c]) << "channel " << c + 1;
        } else {
            EXPECT_TRUE(channel["rpm"].isNull()) << "channel " << c + 1 << ": its speed is not watched";
        }
        const QJsonObject curve = channel["curve"].toObject();
        EXPECT_EQ(curve.keys(), (QStringList{"input", "state"}));
        EXPECT_EQ(curve["state"].toString(), status.curveStates[c]) << "channel " << c + 1;
        if (status.curveInputs[c] > 0) {
            EXPECT_EQ(curve["input"].toDouble(), status.curveInputs[c]) << "channel " << c + 1;
        } else {
            EXPECT_TRUE(curve["input"].isNull()) << "channel " << c + 1 << ": no input is null, not 0";
        }
        // toBool() gives false for other types, which would match channels 2 and 4 without this
        // check.
        ASSERT_TRUE(channel["rotating"].isBool());
        EXPECT_EQ(channel["rotating"].toBool(), status.rotating[c]) << "channel " << c + 1;
        EXPECT_EQ(channel["name"].toString(), status.channelNames[c]) << "channel " << c + 1;
        ASSERT_TRUE(channel["level"].isDouble());
        EXPECT_EQ(channel["level"].toInt(-1), status.levels[c]) << "channel " << c + 1;
        EXPECT_EQ(channel["mode"].toString(), status.modes[c]) << "channel " << c + 1;
        ASSERT_TRUE(channel["temperature"].isDouble());
        EXPECT_EQ(channel["temperature"].toDouble(), status.activeTemperatures[c]) << "channel " << c + 1;
    }
}

TEST(StatusJson, KeepsTheOrderScriptsSeeInTheDocumentation) {
    TStatus status;
    status.sensorNames = {"S"};
    status.temperatures = {20.5};
    status.channelNames = {"C"};
    status.levels = {7};
    status.modes = {"manual"};
    status.activeTemperatures = {20.5};
    status.link = "connected";
    status.port = "/dev/ttyUSB0";
    status.rotating = {false};
    status.rpm = {640};
    status.rpmMonitored = {true};
    status.alarms = {"stall:1"};
    status.curveInputs = {47.5};
    status.curveStates = {"active"};
    // The text itself is compared, since a parsed QJsonObject sorts its keys and loses the order.
    // It also fixes how numbers are written: 7 without a decimal point, 20.5 with one.
    EXPECT_EQ(FormatJson(status).toStdString(),
              "{\"link\":\"connected\",\"port\":\"/dev/"
              "ttyUSB0\",\"sensors\":[{\"name\":\"S\",\"temperature\":20.5}],"
              "\"channels\":[{\"name\":\"C\",\"level\":7,\"mode\":\"manual\",\"temperature\":20.5,"
              "\"rotating\":false,\"rpm\":640,\"curve\":{\"state\":\"active\",\"input\":47.5}}],"
              "\"alarms\":[\"stall:1\"]}\n");
}

TEST(StatusPrometheus, PassesTheStrictLineCheckAndCarriesTheNamesIntact) {
    const TStatus status = AwkwardStatus();
    const std::string text = FormatPrometheus(status).toStdString();
    const test::TPromText parsed = test::ParsePrometheus(text);
    ASSERT_EQ(parsed.error, "") << text;

    // The whole map is compared, so a family that is added, renamed or dropped in the formatter
    // fails here until this list is changed too.
    EXPECT_EQ(parsed.types, (std::map<std::string, std::string>{{"kovarin_temperature_celsius", "gauge"},
                                                                {"kovarin_channel_level_percent", "gauge"},
                                                                {"kovarin_channel_mode", "gauge"},
                                                                {"kovarin_fan_rotating", "gauge"},
                                                                {"kovarin_fan_rpm", "gauge"},
                                                                {"kovarin_curve_input_celsius", "gauge"},
                                                                {"kovarin_curve_failsafe", "gauge"},
                                                                {"kovarin_alarm", "gauge"},
                                                                {"kovarin_link_up", "gauge"}}));
    const auto temperatures = test::SamplesOf(parsed, "kovarin_temperature_celsius");
    ASSERT_EQ(temperatures.size(), 8u);
    for (int s = 0; s < 8; ++s) {
        // The samples are expected in sensor order, numbered from 1. The parsed labels are
        // compared with the raw names, so quotes, backslashes and line feeds must survive both
        // escaping and parsing.
        EXPECT_EQ(temperatures[s].labels,
                  (std::map<std::string, std::string>{{"sensor", std::to_string(s + 1)},
                                                      {"name", status.sensorNames[s].toStdString()}}));
        // Compared as a number, so the check does not depend on whether 0.0 is written as "0" or
        // "0.0".
        EXPECT_EQ(std::stod(temperatures[s].value), status.temperatures[s]) << "sensor " << s + 1;
    }
    const auto levels = test::SamplesOf(parsed, "kovarin_channel_level_percent");
    ASSERT_EQ(levels.size(), 4u);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(levels[c].labels,
                  (std::map<std::string, std::string>{{"channel", std::to_string(c + 1)},
                                                      {"name", status.channelNames[c].toStdString()}}))
            << "the mode is a series of its own, so a change of mode keeps the level's series";
        EXPECT_EQ(levels[c].value, std::to_string(status.levels[c]));
    }
    const auto rotating = test::SamplesOf(parsed, "kovarin_fan_rotating");
    ASSERT_EQ(rotating.size(), 4u);
    for (int c = 0; c < 4; ++c) {
        // The label map must match as a whole: this series carries the channel number and no name.
        EXPECT_EQ(rotating[c].labels,
                  (std::map<std::string, std::string>{{"channel", std::to_string(c + 1)}}));
        EXPECT_EQ(rotating[c].value, status.rotating[c] ? "1" : "0");
    }
    const auto curveInputs = test::SamplesOf(parsed, "kovarin_curve_input_celsius");
    ASSERT_EQ(curveInputs.size(), 1u) << "only a curve with an input has a sample";
    EXPECT_EQ(curveInputs[0].labels, (std::map<std::string, std::string>{{"channel", "4"}}));
    EXPECT_EQ(std::stod(curveInputs[0].value), 61.5);
    const auto failsafes = test::SamplesOf(parsed, "kovarin_curve_failsafe");
    ASSERT_EQ(failsafes.size(), 4u);
    for (int c = 0; c < 4; ++c) {
        // Index 3 is channel 4, whose curve state is "failsafe"; the three that are "off" still
        // have a sample, at 0.
        EXPECT_EQ(failsafes[c].value, c == 3 ? "1" : "0") << "channel " << c + 1;
    }
    const auto alarms = test::SamplesOf(parsed, "kovarin_alarm");
    ASSERT_EQ(alarms.size(), 4u);
    // The alarm texts split at the colon, in the order of the status: "overtemp:2" becomes kind
    // "overtemp" and channel "2". "lost" keeps the channel label, but empty, so all four samples
    // have the same label names.
    const std::pair<const char*, const char*> kinds[] = {
        {"overtemp", "2"}, {"stall", "1"}, {"lost", ""}, {"sensor", "4"}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(alarms[k].labels, (std::map<std::string, std::string>{{"kind", kinds[k].first},
                                                                        {"channel", kinds[k].second}}));
        EXPECT_EQ(alarms[k].value, "1");
    }
    const auto up = test::SamplesOf(parsed, "kovarin_link_up");
    ASSERT_EQ(up.size(), 1u);
    EXPECT_TRUE(up[0].labels.empty());
}

// The mode is a state set: each channel has one series per mode, the one it is in at 1. A mode
// text that is none of the three (from a bus of another version) sets none.
TEST(StatusPrometheus, ModeGaugeHasEveryModeWithOneForTheCurrent) {
    TStatus status = AwkwardStatus();
    // Replaces the mode of channel 4 with an unknown text; the last row of the expected values is
    // therefore all zeros.
    status.modes[3] = QStringLiteral("turbo");
    const test::TPromText parsed = test::ParsePrometheus(FormatPrometheus(status).toStdString());
    ASSERT_EQ(parsed.error, "");
    const auto modes = test::SamplesOf(parsed, "kovarin_channel_mode");
    ASSERT_EQ(modes.size(), 4u * 3u);
    const char* const names[] = {"auto", "manual", "effect"};
    const char* const expected[4][3] = {{"1", "0", "0"}, {"0", "1", "0"}, {"0", "0", "1"}, {"0", "0", "0"}};
    for (int c = 0; c < 4; ++c) {
        for (int m = 0; m < 3; ++m) {
            // The samples run channel by channel with three modes each. Channel 2 in mode "effect"
            // is c = 1 and m = 2, so index 3 * 1 + 2 = 5.
            const test::TPromSample& sample = modes[static_cast<std::size_t>(3 * c + m)];
            EXPECT_EQ(sample.labels, (std::map<std::string, std::string>{{"channel", std::to_string(c + 1)},
                                                                         {"mode", names[m]}}));
            EXPECT_EQ(sample.value, expected[c][m]) << "channel " << c + 1 << " " << names[m];
        }
    }
}

// A fan's speed is given only where the device watches it; a status from a bus that does not
// tell the speeds, or tells them for fewer channels, gives none for the rest.
TEST(StatusFormats, RpmOnlyForWatchedFans) {
    struct TCase {
        const char* what;
        QList<int> rpm;
        QList<bool> monitored;
        std::vector<int> expected; // per channel: the speed, or -1 for none
    };
    // The last two cases have fewer speeds than channels. Unlike a short list of modes or
    // temperatures, this must not cost a row: all four channels stay, and those without a speed
    // have none to show.
    const TCase cases[] = {
        {"all watched", {1450, 0, 870, 2100}, {true, true, true, true}, {1450, 0, 870, 2100}},
        {"some watched", {1450, 0, 870, 2100}, {false, true, false, true}, {-1, 0, -1, 2100}},
        {"none watched", {1450, 0, 870, 2100}, {false, false, false, false}, {-1, -1, -1, -1}},
        {"speeds for two channels only", {1450, 900}, {true, true, true, true}, {1450, 900, -1, -1}},
        {"no speeds from the bus", {}, {}, {-1, -1, -1, -1}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TStatus status = AwkwardStatus();
        status.rpm = c.rpm;
        status.rpmMonitored = c.monitored;

        const QJsonArray channels =
            QJsonDocument::fromJson(FormatJson(status)).object()["channels"].toArray();
        ASSERT_EQ(channels.size(), 4);
        const test::TPromText parsed = test::ParsePrometheus(FormatPrometheus(status).toStdString());
        ASSERT_EQ(parsed.error, "");
        // Looked up by channel label, not by position: with channels 1 and 3 unwatched the first
        // sample belongs to channel 2.
        std::map<std::string, std::string> promRpm;
        for (const test::TPromSample& sample : test::SamplesOf(parsed, "kovarin_fan_rpm")) {
            promRpm.emplace(sample.labels.at("channel"), sample.value);
        }
        for (int k = 0; k < 4; ++k) {
            const QJsonValue rpm = channels[k].toObject()["rpm"];
            const auto sample = promRpm.find(std::to_string(k + 1));
            if (c.expected[k] < 0) {
                EXPECT_TRUE(rpm.isNull()) << "channel " << k + 1;
                EXPECT_EQ(sample, promRpm.end()) << "channel " << k + 1;
            } else {
                EXPECT_EQ(rpm.toInt(-1), c.expected[k]) << "channel " << k + 1;
                // Must end the test when the sample is missing, because the next line reads
                // through the iterator. An expected 0, as for channel 2 when some are watched,
                // needs a real sample "0": a standing fan is not an unknown one.
                ASSERT_NE(sample, promRpm.end()) << "channel " << k + 1;
                EXPECT_EQ(sample->second, std::to_string(c.expected[k])) << "channel " << k + 1;
            }
        }
        EXPECT_EQ(parsed.types.count("kovarin_fan_rpm"), 1u) << "the family is declared even when empty";
    }
}

TEST(StatusPrometheus, LinkUpIsOneOnlyWhileConnected) {
    const std::pair<const char*, const char*> cases[] = {
        {"connected", "1"}, {"not-responding", "0"}, {"disconnected", "0"}};
    for (const auto& [link, expected] : cases) {
        // All lists stay empty, so this also shows that the link sample does not depend on there
        // being sensors or channels.
        TStatus status;
        status.link = link;
        const test::TPromText parsed = test::ParsePrometheus(FormatPrometheus(status).toStdString());
        ASSERT_EQ(parsed.error, "") << link;
        const auto up = test::SamplesOf(parsed, "kovarin_link_up");
        ASSERT_EQ(up.size(), 1u) << link;
        EXPECT_EQ(up[0].value, expected) << link;
    }
}

// A value that is not a number would break the JSON grammar and read as a wrong reading; it is
// written as null and NaN instead.
TEST(StatusFormats, ValuesThatAreNotNumbersStayValid) {
    TStatus status;
    status.sensorNames = {"a", "b", "c"};
    status.temperatures = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(FormatJson(status), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    const QJsonArray sensors = document.object()["sensors"].toArray();
    ASSERT_EQ(sensors.size(), 3);
    for (const auto& sensor : sensors) {
        // Asks for a null that is really written: a key left out would be undefined, and isNull()
        // is false for that.
        EXPECT_TRUE(sensor.toObject()["temperature"].isNull());
    }

    const test::TPromText parsed = test::ParsePrometheus(FormatPrometheus(status).toStdString());
    ASSERT_EQ(parsed.error, "");
    const auto temperatures = test::SamplesOf(parsed, "kovarin_temperature_celsius");
    ASSERT_EQ(temperatures.size(), 3u);
    EXPECT_EQ(temperatures[0].value, "NaN");
    // Unlike JSON, where all three become null, the Prometheus text keeps the infinities and their
    // signs apart from NaN.
    EXPECT_EQ(temperatures[1].value, "+Inf");
    EXPECT_EQ(temperatures[2].value, "-Inf");
}

// A status from the bus whose lists disagree in length: rows exist only where all values do.
TEST(StatusFormats, ListsOfDifferentLengthsGiveOnlyCompleteRows) {
    TStatus status = AwkwardStatus();
    // Three temperatures against eight sensor names, and two modes against four of each other
    // channel list: the shortest list sets the number of rows.
    status.temperatures.resize(3);
    status.modes.resize(2);

    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(FormatJson(status), &error).object();
    // object() on a document that failed to parse is just empty, so the error is checked before
    // the counts are read.
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(object["sensors"].toArray().size(), 3);
    EXPECT_EQ(object["channels"].toArray().size(), 2);

    const test::TPromText parsed = test::ParsePrometheus(FormatPrometheus(status).toStdString());
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(test::SamplesOf(parsed, "kovarin_temperature_celsius").size(), 3u);
    EXPECT_EQ(test::SamplesOf(parsed, "kovarin_channel_level_percent").size(), 2u);

    const QList<QByteArray> lines = FormatTable(status).split('\n');
    // The sum is 13: 3 head lines, a blank, a heading with 3 sensors, a blank, a heading with 2
    // channels, and the empty piece after the last line feed. The third sensor's name holds a line
    // feed, which would add a line if the table did not escape it.
    EXPECT_EQ(lines.size(), 3 + 1 + (1 + 3) + 1 + (1 + 2) + 1)
        << "link, port, alarms, blank, sensors, blank, channels, end";
}

// The table: every sensor and channel on one line of its own, columns aligned, control characters
// shown as escapes.
TEST(StatusTable, OneAlignedLinePerRow) {
    TStatus status = AwkwardStatus();
    // Decoded before measuring, so that a character such as ° counts once and not as its two bytes
    // in UTF-8; the width check below depends on it.
    const QString text = QString::fromUtf8(FormatTable(status));
    const QStringList lines = text.split('\n');
    // Link, port, alarms, blank, sensor heading + 8, blank, channel heading + 4, and the final line end.
    ASSERT_EQ(lines.size(), 3 + 1 + 9 + 1 + 5 + 1) << text.toStdString();
    EXPECT_EQ(lines[0], "Link  not-responding");
    EXPECT_EQ(lines[1], "Port  /dev/serial/by-id/usb-\"odd\"\\name");
    EXPECT_EQ(lines[2], "Alarms  overtemp:2 stall:1 lost sensor:4");

    const QStringList sensorRows = lines.mid(4, 9);
    const QStringList channelRows = lines.mid(14, 5);
    EXPECT_TRUE(sensorRows[0].startsWith("Sensor  Name"));
    EXPECT_TRUE(channelRows[0].startsWith("Channel  Name"));
    // The doubled backslash is one in the text: the table must show a backslash and an n in place
    // of the line feed.
    EXPECT_TRUE(sensorRows[3].contains("two\\nlines")) << sensorRows[3].toStdString();
    EXPECT_TRUE(sensorRows[4].contains("cr\\rhere"));
    EXPECT_TRUE(sensorRows[5].contains("tab\\there"));
    EXPECT_TRUE(sensorRows[6].contains("bell\\x07 \\x1f end"));
    EXPECT_TRUE(sensorRows[7].contains(QString::fromUtf8("Gehäuse 25 °C ✓")));

    // Right-aligned numbers: every row of a table ends at the same column.
    for (const QStringList& rows : {sensorRows, channelRows}) {
        for (const QString& row : rows) {
            EXPECT_EQ(row.size(), rows[0].size()) << row.toStdString();
        }
    }
    // The blank before 28.5 is padding: the widest reading, 127.5, has five characters.
    EXPECT_TRUE(sensorRows[1].endsWith(" 28.5"));
    EXPECT_TRUE(sensorRows[3].endsWith("127.5"));
    // simplified() shrinks the padding to single blanks, so the split gives one piece per word.
    // The cells are then counted from the end, where blanks in a name cannot shift them: level,
    // mode, temperature and turning.
    const QStringList channel4 = channelRows[4].simplified().split(' ');
    EXPECT_EQ(channel4.first(), "4");
    EXPECT_EQ(channel4.mid(channel4.size() - 4), (QStringList{"120", "curve", "127.5", "no"}));
    EXPECT_TRUE(channelRows[0].endsWith("Temperature  Turning"));
    TStatus calm = status;
    calm.alarms.clear();
    // The alarm line stays in its place without alarms and says "none", so the line numbers below
    // it do not move.
    EXPECT_EQ(QString::fromUtf8(FormatTable(calm)).split('\n')[2], "Alarms  none");
}

} // namespace
} // namespace kovarin
