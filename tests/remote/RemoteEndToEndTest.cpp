// SPDX-License-Identifier: GPL-3.0-or-later
// The real program against the emulator on a pty, reached over a private session bus the way a
// script reaches it: through the D-Bus interface and through `kovarin-controller --status` and
// friends. The values the program shows are checked against the answers the emulator sent, which
// its log records.

#include "BusTestSupport.h"
#include "PrometheusCheck.h"
#include "device/DeviceControl.h"
#include "tests/support/ProcessHarness.h"
#include "tests/support/ReadDevice.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <sstream>

namespace kovarin::e2e {
namespace {

using test::ProgramProperty;

const QString Service = QStringLiteral("org.kovarin.Controller");
const QString Path = QStringLiteral("/Controller");
const QString Interface = QStringLiteral("org.kovarin.Controller1");
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");

// Names that break naive formatting, as a settings file holds them (a lone carriage return and a
// tab inside a value are kept by the reader).
const std::array<std::string, 8> SensorNames = {"Say \"hi\"", "C:\\fans\\", "cr\rhere", "tab\there",
                                                "Gehäuse °C", "Sensor 6",   "Sensor 7", "Sensor 8"};
const std::array<std::string, 4> ChannelNames = {"Desk \"lamp\"", "Channel 2", "Back\\slash", "Channel 4"};

std::string NamesSettings() {
    std::string text = "[Sensors]\n";
    for (int s = 0; s < 5; ++s) {
        text += "Sensor description " + std::to_string(s) + "=" + SensorNames[s] + "\n";
    }
    text +=
        "[Channels]\nFan description 0=" + ChannelNames[0] + "\nFan description 2=" + ChannelNames[2] + "\n";
    return text;
}

// ---- The emulator's answers, from its log ---------------------------------------------------------------

using TBlock = std::array<int, 10>;

// Every answer block the emulator sent so far (each answer is one whole block of ten bytes).
std::vector<TBlock> AnswerBlocks(const fs::path& log) {
    std::istringstream lines(ReadFile(log));
    std::string time, direction;
    int value = 0;
    std::vector<int> sent;
    while (lines >> time >> direction >> value) {
        if (direction == "tx") {
            sent.push_back(value);
        }
    }
    std::vector<TBlock> blocks;
    for (std::size_t k = 0; k + 10 <= sent.size(); k += 10) {
        TBlock block;
        std::copy(sent.begin() + static_cast<long>(k), sent.begin() + static_cast<long>(k + 10),
                  block.begin());
        blocks.push_back(block);
    }
    return blocks;
}

// The values bytes first..first+count-1 of each block `number` stood for, each divided by `unit`.
std::set<QList<double>> Readings(const std::vector<TBlock>& blocks, int number, int first, int count,
                                 double unit) {
    std::set<QList<double>> readings;
    for (const TBlock& block : blocks) {
        if (block[0] == number) {
            QList<double> values;
            for (int k = first; k < first + count; ++k) {
                values.append(block[k] / unit);
            }
            readings.insert(values);
        }
    }
    return readings;
}

QList<double> ToDoubles(const QList<int>& values) {
    return QList<double>(values.begin(), values.end());
}

// ---- The bus, from the test's side ------------------------------------------------------------------------

QDBusConnection Bus() {
    return QDBusConnection::sessionBus();
}

bool ProgramOnBus() {
    return Bus().interface()->isServiceRegistered(Service).value();
}

QStringList Utf8List(const auto& names) {
    QStringList list;
    for (const std::string& name : names) {
        list.append(QString::fromStdString(name));
    }
    return list;
}

// ---- The command line
// ------------------------------------------------------------------------------------------

struct TRun {
    std::optional<int> exit;
    std::string out;
    std::string err;
};

TRun RunClient(const fs::path& program, const fs::path& outputDir, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {}) {
    std::vector<std::string> args = {program.string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    const fs::path out = outputDir / "client.out";
    const fs::path err = outputDir / "client.err";
    TChild child(args, out, err, environment);
    TRun run;
    run.exit = child.WaitForExit();
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
}

// ---- A running program
// -----------------------------------------------------------------------------------------

// The program against the emulator with the awkward names, read at least once in full and on the
// bus. `devicePreset` goes to the device before the program starts (see PresetDevice).
class RemoteEndToEnd : public ::testing::Test {
protected:
    void Start(const std::vector<uint8_t>& devicePreset = {}, const std::string& extraSettings = "",
               const std::vector<std::string>& deviceOptions = {"--no-pacing"}) {
        device = std::make_unique<TEmulator>(dir, deviceOptions);
        if (!devicePreset.empty()) {
            PresetDevice(device->Port(), devicePreset);
        }
        program = std::make_unique<TProgram>(
            dir, PortsSection(device->Port()) + NamesSettings() + extraSettings, programStart);
        // Once a request follows the full refresh, all of the full refresh's answers are in.
        ASSERT_TRUE(WaitUntil([&] {
            const std::vector<int> sent = device->Received();
            const auto refresh =
                std::search(sent.begin(), sent.end(), FullRefresh.begin(), FullRefresh.end());
            return refresh != sent.end() && std::find(refresh + static_cast<long>(FullRefresh.size()),
                                                      sent.end(), PeriodicRefresh.front()) != sent.end();
        })) << program->Stderr();
        ASSERT_TRUE(WaitUntil(ProgramOnBus)) << program->Stderr();
    }

    fs::path ProgramPath() const { return dir / ProgramName; }
    fs::path Log() const { return dir / "sim.log"; }
    TRun Client(const std::vector<std::string>& arguments) {
        return RunClient(ProgramPath(), dir.Dir(), arguments);
    }

    void TearDown() override {
        if (program) {
            program->Process().Signal(SIGTERM);
            EXPECT_EQ(program->Process().WaitForExit(), 0) << program->Stderr();
        }
    }

    TTempDir dir;
    std::unique_ptr<TEmulator> device;
    std::unique_ptr<TProgram> program;
    TProgramStart programStart;
};

TEST_F(RemoteEndToEnd, EachPropertyShowsTheModel) {
    // Channel 2 manual in the device; channel 3 manual there and Effect in the settings file.
    Start({22, 6, 18, 40}, "Mode for channel 2=2\n");

    EXPECT_EQ(ProgramProperty<QStringList>("SensorNames"), Utf8List(SensorNames));
    EXPECT_EQ(ProgramProperty<QStringList>("ChannelNames"), Utf8List(ChannelNames));
    EXPECT_EQ(ProgramProperty<QStringList>("Modes"), (QStringList{"auto", "manual", "effect", "auto"}));
    EXPECT_EQ(ProgramProperty<QString>("Link"), "connected");
    EXPECT_EQ(ProgramProperty<QString>("Port"), QString::fromStdString(device->Port()));

    // Readings: each equals what one answer of the emulator said (block 24 in half degrees,
    // block 17 in percent, block 27 bytes 5..8 in half degrees).
    const QList<double> temperatures = ProgramProperty<QList<double>>("Temperatures");
    const QList<int> levels = ProgramProperty<QList<int>>("Levels");
    const QList<double> active = ProgramProperty<QList<double>>("ActiveTemperatures");
    const std::vector<TBlock> blocks = AnswerBlocks(Log());
    EXPECT_EQ(Readings(blocks, 24, 1, 8, 2.0).count(temperatures), 1u)
        << ::testing::PrintToString(temperatures);
    EXPECT_EQ(Readings(blocks, 17, 1, 4, 1.0).count(ToDoubles(levels)), 1u)
        << ::testing::PrintToString(levels);
    EXPECT_EQ(Readings(blocks, 27, 5, 4, 2.0).count(active), 1u) << ::testing::PrintToString(active);
    EXPECT_EQ(levels[1], 40) << "the manual channel runs at the power the device holds";
}

TEST_F(RemoteEndToEnd, StatusInThreeFormats) {
    Start();
    const QStringList modes = ProgramProperty<QStringList>("Modes");
    const QString port = QString::fromStdString(device->Port());

    // JSON, read with a real parser.
    const TRun json = Client({"--status", "--json"});
    ASSERT_EQ(json.exit, 0) << json.err;
    EXPECT_EQ(json.err, "");
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(json.out), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out;
    EXPECT_EQ(object["link"].toString(), "connected");
    EXPECT_EQ(object["port"].toString(), port);
    const QJsonArray sensors = object["sensors"].toArray();
    const QJsonArray channels = object["channels"].toArray();
    ASSERT_EQ(sensors.size(), 8);
    ASSERT_EQ(channels.size(), 4);
    QList<double> temperatures;
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(sensors[s]["name"].toString().toStdString(), SensorNames[s]);
        ASSERT_TRUE(sensors[s]["temperature"].isDouble()) << json.out;
        temperatures.append(sensors[s]["temperature"].toDouble());
    }
    QList<double> levels;
    QList<double> active;
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(channels[c]["name"].toString().toStdString(), ChannelNames[c]);
        EXPECT_EQ(channels[c]["mode"].toString(), modes[c]);
        ASSERT_TRUE(channels[c]["level"].isDouble() && channels[c]["temperature"].isDouble()) << json.out;
        levels.append(channels[c]["level"].toDouble());
        active.append(channels[c]["temperature"].toDouble());
        EXPECT_TRUE(channels[c]["rotating"].isBool()) << json.out;
        EXPECT_TRUE(channels[c]["rpm"].isDouble()) << "the emulator watches every fan: " << json.out;
    }
    ASSERT_TRUE(object["alarms"].isArray()) << json.out;
    EXPECT_TRUE(object["alarms"].toArray().isEmpty()) << json.out;
    std::vector<TBlock> blocks = AnswerBlocks(Log());
    EXPECT_EQ(Readings(blocks, 24, 1, 8, 2.0).count(temperatures), 1u) << json.out;
    EXPECT_EQ(Readings(blocks, 17, 1, 4, 1.0).count(levels), 1u) << json.out;
    EXPECT_EQ(Readings(blocks, 27, 5, 4, 2.0).count(active), 1u) << json.out;

    // Prometheus, through the strict line check.
    const TRun prometheus = Client({"--status", "--prometheus"});
    ASSERT_EQ(prometheus.exit, 0) << prometheus.err;
    const test::TPromText parsed = test::ParsePrometheus(prometheus.out);
    ASSERT_EQ(parsed.error, "") << prometheus.out;
    const auto temperatureSamples = test::SamplesOf(parsed, "kovarin_temperature_celsius");
    const auto levelSamples = test::SamplesOf(parsed, "kovarin_channel_level_percent");
    const auto up = test::SamplesOf(parsed, "kovarin_link_up");
    ASSERT_EQ(temperatureSamples.size(), 8u);
    ASSERT_EQ(levelSamples.size(), 4u);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].value, "1");
    EXPECT_EQ(test::SamplesOf(parsed, "kovarin_fan_rotating").size(), 4u);
    EXPECT_TRUE(test::SamplesOf(parsed, "kovarin_alarm").empty());
    temperatures.clear();
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(temperatureSamples[s].labels.at("sensor"), std::to_string(s + 1));
        EXPECT_EQ(temperatureSamples[s].labels.at("name"), SensorNames[s]);
        temperatures.append(std::stod(temperatureSamples[s].value));
    }
    levels.clear();
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(levelSamples[c].labels.at("channel"), std::to_string(c + 1));
        EXPECT_EQ(levelSamples[c].labels.at("name"), ChannelNames[c]);
        EXPECT_EQ(levelSamples[c].labels.count("mode"), 0u) << "the mode has a series of its own";
        levels.append(std::stod(levelSamples[c].value));
    }
    const auto modeSamples = test::SamplesOf(parsed, "kovarin_channel_mode");
    ASSERT_EQ(modeSamples.size(), 4u * 3u) << prometheus.out;
    for (const test::TPromSample& sample : modeSamples) {
        const int c = std::stoi(sample.labels.at("channel")) - 1;
        EXPECT_EQ(sample.value, sample.labels.at("mode") == modes[c].toStdString() ? "1" : "0")
            << prometheus.out;
    }
    blocks = AnswerBlocks(Log());
    EXPECT_EQ(Readings(blocks, 24, 1, 8, 2.0).count(temperatures), 1u) << prometheus.out;
    EXPECT_EQ(Readings(blocks, 17, 1, 4, 1.0).count(levels), 1u) << prometheus.out;

    // The table: the link, then one line per sensor and per channel.
    const TRun table = Client({"--status"});
    ASSERT_EQ(table.exit, 0) << table.err;
    std::vector<std::string> lines;
    std::istringstream text(table.out);
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 3u + 1 + 9 + 1 + 5) << table.out;
    EXPECT_EQ(lines[0], "Link  connected");
    EXPECT_EQ(lines[1], "Port  " + device->Port());
    EXPECT_EQ(lines[2], "Alarms  none");
    EXPECT_NE(lines[7].find("cr\\rhere"), std::string::npos) << lines[7];
    EXPECT_NE(lines[8].find("tab\\there"), std::string::npos) << lines[8];
    for (int c = 0; c < 4; ++c) {
        EXPECT_NE(lines[15 + c].find(modes[c].toStdString()), std::string::npos) << lines[15 + c];
    }
}

TEST_F(RemoteEndToEnd, SecondStartShowsTheFirstAndOpensNoPort) {
    Start();
    const std::size_t before = device->Received().size();

    // The second copy has a device of its own on port 1: had it scanned, that device would have
    // seen the probe.
    TEmulator other(dir, {"--no-pacing"}, "other");
    const fs::path home = dir / "second";
    fs::create_directory(home);
    InstallProgram(home, PortsSection(other.Port()));
    TProgram second(home, home);
    ASSERT_EQ(second.Process().WaitForExit(), 0) << second.Stderr();

    EXPECT_EQ(Occurrences(second.Stderr(),
                          "kovarin-controller is already running; its window was brought to the front.\n"),
              1u)
        << second.Stderr();
    EXPECT_TRUE(other.Received().empty()) << "the second copy opened a port";
    const std::vector<int> sent = From(device->Received(), before);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), ProbeByte), 0) << "the first device was probed again";
    EXPECT_EQ(second.Settings(), PortsSection(other.Port())) << "the second copy touched its settings";
    EXPECT_TRUE(ProgramOnBus());
    EXPECT_FALSE(program->Process().HasExited());
}

QDBusMessage CallMethod(const char* method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QString::fromLatin1(method));
    call.setArguments(arguments);
    return Bus().call(call);
}

// Each method's effect on the wire. The power command goes first in the worker's next pass, so at
// most the one request already under way comes before it.
TEST_F(RemoteEndToEnd, MethodsPutTheirCommandsOnTheWire) {
    Start({22, 2, 18, 40}); // channel 2 manual at 40 %
    struct TCase {
        const char* method;
        QVariantList arguments;
        std::vector<int> bytes;
        std::size_t latestStart; // where the bytes may start at the latest, after the call
    };
    const TCase cases[] = {
        {"SetPower", {2u, 60u}, {18, 60}, 1},
        {"SetMode", {4u, "manual"}, {22, 10}, 8}, // channels 2 and 4 manual
        {"SetPower", {4u, 0u}, {20, 0}, 1},       // the lamps off
        {"SetMode", {2u, "auto"}, {22, 8}, 8},    // channel 4 manual only
        {"SetMode", {3u, "effect"}, {22, 12}, 8}, // the effects engine drives channel 3 from now on
    };
    for (const TCase& c : cases) {
        const std::string what = c.method + (" " + ::testing::PrintToString(c.bytes));
        const std::size_t before = device->Received().size();
        const QDBusMessage reply = CallMethod(c.method, c.arguments);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << what << ": " << reply.errorMessage().toStdString();
        std::size_t at = 0;
        ASSERT_TRUE(WaitUntil([&] {
            const std::vector<int> sent = From(device->Received(), before);
            at = static_cast<std::size_t>(
                std::search(sent.begin(), sent.end(), c.bytes.begin(), c.bytes.end()) - sent.begin());
            return at < sent.size();
        })) << what
            << ": " << ::testing::PrintToString(From(device->Received(), before));
        EXPECT_LE(at, c.latestStart) << what << ": "
                                     << ::testing::PrintToString(From(device->Received(), before));
    }
    EXPECT_EQ(ProgramProperty<QStringList>("Modes"), (QStringList{"auto", "auto", "effect", "manual"}));
    // Channel 3's light effect now sends power commands 19 of its own.
    const std::size_t before = device->Received().size();
    EXPECT_TRUE(WaitUntil([&] {
        const std::vector<int> sent = From(device->Received(), before);
        return std::count(sent.begin(), sent.end(), 19) >= 3;
    }));
}

// Refused calls, over the bus and through the command line: an error that says why, status 2 on
// the command line, and nothing on the wire. A last good call marks where the refused ones ended.
TEST_F(RemoteEndToEnd, RefusedCallsChangeNothing) {
    Start({22, 6, 18, 40}, "Mode for channel 2=2\n"); // channel 2 manual, channel 3 Effect
    const std::size_t before = device->Received().size();

    struct TBusCase {
        const char* method;
        QVariantList arguments;
        const char* error;
    };
    const TBusCase busCases[] = {
        {"SetMode", {0u, "auto"}, "channel must be 1 to 4, not 0"},
        {"SetMode", {5u, "auto"}, "channel must be 1 to 4, not 5"},
        {"SetMode", {1u, "turbo"}, "unknown mode \"turbo\": use auto, manual, effect or curve"},
        {"SetPower", {2u, 101u}, "percent must be 0 to 100, not 101"},
        {"SetPower", {1u, 50u}, "channel 1 is not in manual mode; set it to manual first"},
        {"SetPower", {3u, 50u}, "channel 3 is not in manual mode; set it to manual first"},
    };
    for (const TBusCase& c : busCases) {
        const QDBusMessage reply = CallMethod(c.method, c.arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << c.error;
        EXPECT_EQ(reply.errorMessage().toStdString(), c.error);
    }

    struct TCliCase {
        std::vector<std::string> arguments;
        const char* err;
    };
    const TCliCase cliCases[] = {
        {{"--set-power", "1", "50"},
         "kovarin-controller: channel 1 is not in manual mode; set it to manual first\n"},
        {{"--set-power", "3", "0"},
         "kovarin-controller: channel 3 is not in manual mode; set it to manual first\n"},
        {{"--set-power", "2", "101"},
         "kovarin-controller: percent must be 0 to 100, not 101\nTry 'kovarin-controller --help'.\n"},
        {{"--set-mode", "5", "auto"},
         "kovarin-controller: channel must be 1 to 4, not 5\nTry 'kovarin-controller --help'.\n"},
        {{"--set-mode", "1", "turbo"},
         "kovarin-controller: unknown mode \"turbo\": use auto, manual, effect or curve\nTry "
         "'kovarin-controller "
         "--help'.\n"},
        {{"--set-mode", "1"},
         "kovarin-controller: --set-mode takes a channel and then auto, manual, effect or curve\n"
         "Try 'kovarin-controller --help'.\n"},
        {{"--status", "--xml"},
         "kovarin-controller: Unknown option 'xml'.\nTry 'kovarin-controller --help'.\n"},
    };
    for (const TCliCase& c : cliCases) {
        const TRun run = Client(c.arguments);
        EXPECT_EQ(run.exit, 2) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }

    const TRun good = Client({"--set-power", "2", "61"});
    ASSERT_EQ(good.exit, 0) << good.err;
    EXPECT_EQ(good.out + good.err, "");
    const std::vector<int> goodCommand = {18, 61};
    std::vector<int> sent;
    ASSERT_TRUE(WaitUntil([&] {
        sent = From(device->Received(), before);
        return std::search(sent.begin(), sent.end(), goodCommand.begin(), goodCommand.end()) != sent.end();
    }));
    // Up to the good call only requests went out (the periodic refresh's), and the Effect
    // channel's own power commands 19.
    const std::vector<int>& allowed = PeriodicRefresh;
    for (std::size_t k = 0; k + 1 < sent.size() && !(sent[k] == 18 && sent[k + 1] == 61); ++k) {
        if (sent[k] == 19) {
            ++k; // its argument
            continue;
        }
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), sent[k]), allowed.end())
            << "byte " << k << " of " << ::testing::PrintToString(sent);
    }
    EXPECT_EQ(ProgramProperty<QStringList>("Modes"), (QStringList{"auto", "manual", "effect", "auto"}));
}

// ---- Changes that must not be lost ----------------------------------------------------------------------

// Four channels switched to Manual at 100 %, each by a mode and then a power change, back to back:
// the device ends with all four in its mask, and with each power.
void ExpectAllFourManualOnTheDevice(const TEmulator& device, std::size_t before) {
    std::vector<int> sent;
    EXPECT_TRUE(WaitUntil([&] {
        sent = From(device.Received(), before);
        bool powers = true;
        for (int channel = 1; channel <= 4; ++channel) {
            powers = powers && LastArgumentOf(sent, 16 + channel) == 100;
        }
        return powers && LastArgumentOf(sent, 22) == 15;
    })) << ::testing::PrintToString(sent);
}

// The bytes a save made in process puts on the wire: the commands its device operation queues on a
// device of its own, each with its argument.
std::vector<int> InProcessBytes(const std::function<void(TDeviceControl&)>& save) {
    test::TReadDeviceState state;
    TCommandQueue queue;
    TDeviceControl control(state, queue);
    save(control);
    std::vector<int> bytes;
    for (const TCommandPair& pair : queue.Contents()) {
        bytes.push_back(pair.command);
        if (pair.argument != NoArgument) {
            bytes.push_back(pair.argument);
        }
    }
    return bytes;
}

// Each dialog's save over the bus puts on the wire, back to back, the bytes the same save puts
// there in one process.
TEST_F(RemoteEndToEnd, DialogSavesOverTheBusPutTheInProcessBytesOnTheWire) {
    Start();
    TChannelSettings channel;
    channel.curveTemp = {0, 25, 35, 45, 55, 65};
    channel.curvePower = {0, 15, 25, 35, 45, 60};
    channel.fullPowerTemp = 75;
    channel.alarmTemp = 85;
    channel.hysteresis = 4;
    channel.sensorIndex = 3;
    TSensorSettings sensors;
    QStringList sensorNames;
    for (int s = 0; s < SensorCount; ++s) {
        sensors.names[s] = "Probe " + std::to_string(s + 1);
        sensors.scaleFactors[s] = 120 + s;
        sensorNames.append(QString::fromStdString(sensors.names[s]));
    }
    TFanSetup fans;
    fans.names = {"Front", "Rear", "Top", "Radiator"};
    fans.monitorRpm = {true, false, false, true};
    fans.stepLimit = 5; // falls back to 30, as the dialog's field does
    fans.stepUp = 12;
    fans.stepDown = 3;
    struct TCase {
        const char* method;
        QVariantList arguments;
        std::function<void(TDeviceControl&)> inProcess;
    };
    const TCase cases[] = {
        {"SaveChannelSettings",
         {1u, QVariant::fromValue(QList<int>{0, 25, 35, 45, 55, 65}),
          QVariant::fromValue(QList<int>{0, 15, 25, 35, 45, 60}), 75, 85, 4, 3u},
         [&](TDeviceControl& c) { c.SaveChannelSettings(0, channel); }},
        {"SaveSensors",
         {sensorNames, QVariant::fromValue(QList<uint>{120, 121, 122, 123, 124, 125, 126, 127})},
         [&](TDeviceControl& c) { c.SaveSensors(sensors, {}); }},
        {"SaveFanSetup",
         {QStringList{"Front", "Rear", "Top", "Radiator"},
          QVariant::fromValue(QList<bool>{true, false, false, true}), 5u, 12u, 3u},
         [&](TDeviceControl& c) { c.SaveFanSetup(fans, {}); }},
        {"SaveGeneralSettings",
         {false, true, 150u, false},
         [](TDeviceControl& c) {
             c.SaveGeneralSettings({false, true, 150, false}, {});
         }},
    };
    for (const TCase& c : cases) {
        const std::vector<int> bytes = InProcessBytes(c.inProcess);
        ASSERT_FALSE(bytes.empty()) << c.method;
        const std::size_t before = device->Received().size();
        const QDBusMessage reply = CallMethod(c.method, c.arguments);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << c.method << ": " << reply.errorMessage().toStdString();
        EXPECT_TRUE(WaitUntil([&] {
            const std::vector<int> sent = From(device->Received(), before);
            return std::search(sent.begin(), sent.end(), bytes.begin(), bytes.end()) != sent.end();
        })) << c.method
            << ": expected " << ::testing::PrintToString(bytes) << " within "
            << ::testing::PrintToString(From(device->Received(), before));
    }
}

TEST_F(RemoteEndToEnd, FourModeAndPowerPairsOverTheBusAllReachTheDevice) {
    Start();
    const std::size_t before = device->Received().size();
    for (uint channel = 1; channel <= 4; ++channel) {
        ASSERT_EQ(CallMethod("SetMode", {channel, "manual"}).type(), QDBusMessage::ReplyMessage);
        ASSERT_EQ(CallMethod("SetPower", {channel, 100u}).type(), QDBusMessage::ReplyMessage);
    }
    ExpectAllFourManualOnTheDevice(*device, before);
    EXPECT_EQ(ProgramProperty<QStringList>("Modes"), (QStringList{"manual", "manual", "manual", "manual"}));
}

TEST_F(RemoteEndToEnd, FourModeAndPowerPairsFromTheCommandLineAllReachTheDevice) {
    Start();
    const std::size_t before = device->Received().size();
    for (int channel = 1; channel <= 4; ++channel) {
        const TRun mode = Client({"--set-mode", std::to_string(channel), "manual"});
        ASSERT_EQ(mode.exit, 0) << mode.err;
        const TRun power = Client({"--set-power", std::to_string(channel), "100"});
        ASSERT_EQ(power.exit, 0) << power.err;
    }
    ExpectAllFourManualOnTheDevice(*device, before);
}

// A stray 28 on the line makes the next answer look like block 28, whose bytes 5..8 are the
// channels' modes. All four channels are Manual in the device; the modes saved at the end must say
// so, not whatever the shifted answer held there.
TEST_F(RemoteEndToEnd, AStrayBlockNumberDoesNotBecomeTheSavedModes) {
    Start({22, 15, 20, 40}, "", {"--no-pacing", "--stray-byte-after", "2", "--stray-byte", "28"});
    ASSERT_TRUE(WaitUntil([&] { return device->Logged("stray", 28); }));
    // Two periodic refreshes later the shifted answer has long been read.
    const std::size_t before = device->Received().size();
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<int> sent = From(device->Received(), before);
        return std::count(sent.begin(), sent.end(), PeriodicRefresh.front()) >= 2;
    }));
    EXPECT_EQ(ProgramProperty<QStringList>("Modes"), (QStringList{"manual", "manual", "manual", "manual"}));
    program->Process().Signal(SIGTERM);
    ASSERT_EQ(program->Process().WaitForExit(), 0) << program->Stderr();
    const std::string settings = program->Settings();
    for (int n = 0; n < 4; ++n) {
        EXPECT_NE(settings.find("Mode for channel " + std::to_string(n) + "=1\n"), std::string::npos)
            << settings;
    }
    program.reset();
}

// Right after the start the device's state has not been read: a change is refused with the reason,
// and once one is taken it holds: the window's model, the device and the saved modes agree.
TEST(RemoteChanges, BeforeTheFirstRefreshAChangeIsRefusedOrHolds) {
    TTempDir dir;
    TEmulator device(dir, {}); // paced at 9600 baud: the first refresh takes a while
    TProgram program(dir, PortsSection(device.Port()));
    ASSERT_TRUE(WaitUntil(ProgramOnBus)) << program.Stderr();
    TRun run;
    int refusals = 0;
    ASSERT_TRUE(WaitUntil([&] {
        run = RunClient(dir / ProgramName, dir.Dir(), {"--set-mode", "1", "manual"});
        if (run.exit != 0) {
            ++refusals;
            EXPECT_EQ(run.exit, 2);
            EXPECT_EQ(run.err, "kovarin-controller: the device is not ready yet\n");
        }
        return run.exit == 0;
    })) << run.err;
    ::testing::Test::RecordProperty("refusals", refusals);
    // Taken: it reaches the device, stays in the model and is what the file keeps.
    ASSERT_TRUE(WaitUntil([&] { return (LastArgumentOf(device.Received(), 22) & 1) == 1; }));
    EXPECT_EQ(ProgramProperty<QStringList>("Modes").value(0), "manual");
    program.Process().Signal(SIGTERM);
    ASSERT_EQ(program.Process().WaitForExit(), 0) << program.Stderr();
    EXPECT_NE(program.Settings().find("Mode for channel 0=1\n"), std::string::npos) << program.Settings();
}

// While the device is away, the command line and the bus refuse changes and say why.
TEST(RemoteChanges, WhileTheDeviceIsAwayAChangeIsRefused) {
    TTempDir dir;
    TEmulator device(dir, {"--no-pacing", "--vanish-after", "2"});
    TProgram program(dir, PortsSection(device.Port()));
    ASSERT_TRUE(WaitUntil(ProgramOnBus)) << program.Stderr();
    ASSERT_TRUE(WaitUntil([&] { return ProgramProperty<QString>("Link") == "disconnected"; }));

    const TRun run = RunClient(dir / ProgramName, dir.Dir(), {"--set-mode", "2", "manual"});
    EXPECT_EQ(run.exit, 2);
    EXPECT_EQ(run.err, "kovarin-controller: the device is disconnected\n");
    const QDBusMessage reply = CallMethod("SetMode", {2u, "effect"});
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName(), "org.kovarin.Controller1.Error.DeviceNotReady");
    EXPECT_EQ(reply.errorMessage(), "the device is disconnected");
    EXPECT_EQ(ProgramProperty<QStringList>("Modes"), (QStringList{"auto", "auto", "auto", "auto"}));

    program.Process().Signal(SIGTERM);
    ASSERT_EQ(program.Process().WaitForExit(), 0) << program.Stderr();
    EXPECT_EQ(program.Settings().find("Mode for channel 1=1"), std::string::npos) << program.Settings();
}

// PropertiesChanged reaches a listener with what a call changed, and never names what did not.
TEST_F(RemoteEndToEnd, PropertiesChangedCarriesWhatChanged) {
    Start();
    test::TSignalRecorder recorder;
    ASSERT_TRUE(Bus().connect(Service, Path, Properties, "PropertiesChanged", &recorder,
                              SLOT(Receive(QDBusMessage))));
    ASSERT_EQ(CallMethod("SetMode", {2u, "effect"}).type(), QDBusMessage::ReplyMessage);

    auto modesOf = [](const QDBusMessage& message) {
        return qdbus_cast<QVariantMap>(message.arguments().value(1)).value("Modes").toStringList();
    };
    ASSERT_TRUE(test::WaitUntil([&] {
        return std::any_of(recorder.received.begin(), recorder.received.end(),
                           [&](const QDBusMessage& message) {
                               return modesOf(message) == QStringList{"auto", "effect", "auto", "auto"};
                           });
    }));
    for (const QDBusMessage& message : recorder.received) {
        ASSERT_EQ(message.arguments().size(), 3);
        EXPECT_EQ(message.arguments()[0].toString(), Interface);
        const QVariantMap changed = qdbus_cast<QVariantMap>(message.arguments()[1]);
        EXPECT_FALSE(changed.isEmpty());
        for (const char* unchanged : {"SensorNames", "ChannelNames", "Port", "Link"}) {
            EXPECT_FALSE(changed.contains(unchanged)) << unchanged;
        }
    }
}

// The link as the worker finds it, in the property and in both machine-readable outputs.
TEST(RemoteLink, ShowsADeviceThatStopsAnsweringOrGoes) {
    struct TCase {
        std::vector<std::string> deviceOptions;
        const char* link;
    };
    const TCase cases[] = {
        {{"--silent"}, "not-responding"},          // the probe is answered, then nothing
        {{"--vanish-after", "2"}, "disconnected"}, // unplugged after the first refresh
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.link);
        TTempDir dir;
        std::vector<std::string> options = {"--no-pacing"};
        options.insert(options.end(), c.deviceOptions.begin(), c.deviceOptions.end());
        TEmulator device(dir, options);
        TProgram program(dir, PortsSection(device.Port()));
        ASSERT_TRUE(WaitUntil(ProgramOnBus)) << program.Stderr();
        ASSERT_TRUE(WaitUntil([&] { return ProgramProperty<QString>("Link") == c.link; }))
            << ProgramProperty<QString>("Link").toStdString();

        const TRun json = RunClient(dir / ProgramName, dir.Dir(), {"--status", "--json"});
        ASSERT_EQ(json.exit, 0) << json.err;
        EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object()["link"].toString(),
                  c.link);
        const TRun prometheus = RunClient(dir / ProgramName, dir.Dir(), {"--status", "--prometheus"});
        ASSERT_EQ(prometheus.exit, 0) << prometheus.err;
        const auto up = test::SamplesOf(test::ParsePrometheus(prometheus.out), "kovarin_link_up");
        ASSERT_EQ(up.size(), 1u) << prometheus.out;
        EXPECT_EQ(up[0].value, "0");

        program.Process().Signal(SIGTERM);
        EXPECT_EQ(program.Process().WaitForExit(), 0) << program.Stderr();
    }
}

// Without a program to talk to: usage is checked first (2), then the program is missing (3).
TEST(RemoteClient, WithoutARunningProgram) {
    struct TCase {
        std::vector<std::string> arguments;
        int exit;
        const char* err;
    };
    const TCase cases[] = {
        {{"--status"}, 3, "kovarin-controller is not running.\n"},
        {{"--status", "--json"}, 3, "kovarin-controller is not running.\n"},
        {{"--set-mode", "2", "manual"}, 3, "kovarin-controller is not running.\n"},
        {{"--set-power", "2", "60"}, 3, "kovarin-controller is not running.\n"},
        {{"--set-power", "2", "101"},
         2,
         "kovarin-controller: percent must be 0 to 100, not 101\nTry 'kovarin-controller --help'.\n"},
        {{"--set-mode", "5", "auto"},
         2,
         "kovarin-controller: channel must be 1 to 4, not 5\nTry 'kovarin-controller --help'.\n"},
        {{"--frobnicate"},
         2,
         "kovarin-controller: Unknown option 'frobnicate'.\nTry 'kovarin-controller --help'.\n"},
    };
    TTempDir dir;
    for (const TCase& c : cases) {
        const TRun run = RunClient(KOVARIN_CONTROLLER_PATH, dir.Dir(), c.arguments);
        const std::string what = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(run.exit, c.exit) << what;
        EXPECT_EQ(run.err, c.err) << what;
        EXPECT_EQ(run.out, "") << what;
    }

    const TRun help = RunClient(KOVARIN_CONTROLLER_PATH, dir.Dir(), {"--help"});
    EXPECT_EQ(help.exit, 0);
    EXPECT_EQ(help.out.rfind("Usage: kovarin-controller", 0), 0u) << help.out;
    const TRun version = RunClient(KOVARIN_CONTROLLER_PATH, dir.Dir(), {"--version"});
    EXPECT_EQ(version.exit, 0);
    EXPECT_EQ(version.out.rfind("kovarin-controller ", 0), 0u) << version.out;
}

// --list-sensors reads /sys itself: with no program running, and with no session bus at all. What
// it lists depends on the machine; it is always a JSON array of sensor objects.
TEST(RemoteClient, ListsTheHostSensorsWithoutAProgramOrABus) {
    TTempDir dir;
    const std::string noBus = "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir / "no-bus").string();
    for (const std::vector<std::string>& environment : {std::vector<std::string>{}, std::vector{noBus}}) {
        const TRun json =
            RunClient(KOVARIN_CONTROLLER_PATH, dir.Dir(), {"--list-sensors", "--json"}, environment);
        EXPECT_EQ(json.exit, 0) << json.err;
        EXPECT_EQ(json.err, "");
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json.out), &error);
        ASSERT_TRUE(document.isArray()) << error.errorString().toStdString() << ": " << json.out;
        for (const QJsonValue& sensor : document.array()) {
            EXPECT_TRUE(sensor.toObject().value("id").toString().startsWith("hwmon:")) << json.out;
        }
        const TRun table = RunClient(KOVARIN_CONTROLLER_PATH, dir.Dir(), {"--list-sensors"}, environment);
        EXPECT_EQ(table.exit, 0) << table.err;
        EXPECT_EQ(table.out.rfind("Id ", 0), 0u) << table.out;
        EXPECT_EQ(std::count(table.out.begin(), table.out.end(), '\n'),
                  static_cast<std::ptrdiff_t>(document.array().size()) + 1)
            << "a header and one line a sensor: " << table.out;
    }
}

// A bare ssh session: the window runs as it always did and says once that scripting is missing;
// the command line has nothing to talk to.
TEST(RemoteClient, WithoutASessionBus) {
    TTempDir dir;
    const std::string noBus = "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir / "no-bus").string();
    TEmulator device(dir, {"--no-pacing"});
    InstallProgram(dir.Dir(), PortsSection(device.Port()));
    TChild program({(dir / ProgramName).string()}, dir / "program.out", dir / "program.err",
                   {"QT_QPA_PLATFORM=offscreen", noBus});
    std::vector<int> read = {ProbeByte};
    read.insert(read.end(), FullRefresh.begin(), FullRefresh.end());
    read.insert(read.end(), PeriodicRefresh.begin(), PeriodicRefresh.end());
    ASSERT_TRUE(WaitUntil([&] { return device.Received() == read; })) << ReadFile(dir / "program.err");

    const TRun status = RunClient(dir / ProgramName, dir.Dir(), {"--status"}, {noBus});
    EXPECT_EQ(status.exit, 3);
    EXPECT_EQ(status.err, "kovarin-controller: no D-Bus session bus; scripting is unavailable.\n");

    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0);
    EXPECT_EQ(Occurrences(ReadFile(dir / "program.err"),
                          "kovarin-controller: no D-Bus session bus; scripting is unavailable.\n"),
              1u)
        << ReadFile(dir / "program.err");
    EXPECT_FALSE(ProgramOnBus());
}

// ---- Profiles ---------------------------------------------------------------------------------------------

// Every occurrence of `from` in `text` replaced by `to`.
std::string ReplacedAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The profiles live under the test's own configuration folder. A profile is checked against the
// emulator by a second program that reads the device afresh and saves what it finds.
class ProfilesEndToEnd : public RemoteEndToEnd {
protected:
    ProfilesEndToEnd() { programStart.environment = {"XDG_CONFIG_HOME=" + (dir / "config").string()}; }

    fs::path ProfilePath(const std::string& name) const {
        return dir / "config" / "kovarin-controller" / "profiles" / (name + ".ini");
    }

    // Ends the program (which hands the channels over), starts it again on the same device and
    // saves the device's setup as `name`.
    std::string ReadAgainAs(const std::string& name) {
        program->Process().Signal(SIGTERM);
        EXPECT_EQ(program->Process().WaitForExit(), 0) << program->Stderr();
        program.reset();
        const std::size_t before = device->Received().size();
        program = std::make_unique<TProgram>(dir.Dir(), dir.Dir(), programStart);
        EXPECT_TRUE(WaitUntil([&] {
            const std::vector<int> sent = device->Received();
            const auto refresh = std::search(sent.begin() + static_cast<long>(before), sent.end(),
                                             FullRefresh.begin(), FullRefresh.end());
            return refresh != sent.end() && std::find(refresh + static_cast<long>(FullRefresh.size()),
                                                      sent.end(), PeriodicRefresh.front()) != sent.end();
        })) << program->Stderr();
        EXPECT_TRUE(WaitUntil(ProgramOnBus));
        const TRun save = Client({"--save-profile", name});
        EXPECT_EQ(save.exit, 0) << save.err;
        return ReadFile(ProfilePath(name));
    }

    // The device's factory setup with a different curve, full-power temperature (a half degree),
    // PWM frequency and channel 3 Manual at 70 %.
    std::string NightText(const std::string& factory) {
        std::string night = ReplacedAll(factory, "Curve power 5=80\n", "Curve power 5=90\n");
        night = ReplacedAll(night, "Full power temperature=50\n", "Full power temperature=52.5\n");
        night = ReplacedAll(night, "PWM frequency=150\n", "PWM frequency=200\n");
        night = ReplacedAll(night, "[Channel 3]\nMode=auto\nManual power=50\n",
                            "[Channel 3]\nMode=manual\nManual power=70\n");
        EXPECT_NE(night.find("Mode=manual"), std::string::npos) << factory;
        return night;
    }

    // Saves the setup of now as "Factory" and writes "Night" beside it; the factory text, empty
    // when the save failed.
    std::string SaveFactoryAndNight() {
        const TRun saved = Client({"--save-profile", "Factory"});
        EXPECT_EQ(saved.exit, 0) << saved.err;
        if (saved.exit != 0) {
            return {};
        }
        const std::string factory = ReadFile(ProfilePath("Factory"));
        WriteFile(ProfilePath("Night"), NightText(factory));
        return factory;
    }
};

// A file whose name no profile may have (here with a leading space) is listed as refused, with its
// file named, and never applied.
// "Reset hardware" over the bus keeps the setup as a profile before the reset reaches the wire;
// the profile holds what the device held.
TEST_F(ProfilesEndToEnd, ResetHardwareKeepsTheSetupAsAProfileFirst) {
    Start({21, 180}); // a PWM frequency the factory setup does not have
    const std::size_t before = device->Received().size();
    const QDBusMessage reply = CallMethod("ResetHardware", {});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const std::string backup = reply.arguments().value(0).toString().toStdString();
    EXPECT_EQ(backup.rfind("Before reset ", 0), 0u) << backup;
    EXPECT_TRUE(WaitUntil([&] {
        const std::vector<int> sent = From(device->Received(), before);
        return std::find(sent.begin(), sent.end(), 53) != sent.end();
    })) << ::testing::PrintToString(From(device->Received(), before));
    const std::string kept = ReadFile(ProfilePath(backup));
    EXPECT_NE(kept.find("PWM frequency=180\n"), std::string::npos) << kept;
    EXPECT_EQ(ProgramProperty<QStringList>("Profiles"), QStringList{QString::fromStdString(backup)});
}

TEST_F(ProfilesEndToEnd, AFileWithARefusedNameIsNamedAndNeverApplied) {
    Start();
    const auto client = [&](const std::vector<std::string>& arguments) {
        return RunClient(ProgramPath(), dir.Dir(), arguments, programStart.environment);
    };
    ASSERT_EQ(client({"--save-profile", "Quiet"}).exit, 0);
    WriteFile(ProfilePath(" Quiet"),
              ReplacedAll(ReadFile(ProfilePath("Quiet")), "PWM frequency=150\n", "PWM frequency=200\n"));

    const TRun list = client({"--list-profiles"});
    EXPECT_EQ(list.exit, 0) << list.err;
    EXPECT_EQ(list.out, "* Quiet\n");
    EXPECT_EQ(list.err,
              "kovarin-controller: " + ProfilePath(" Quiet").string() +
                  ": refused, invalid profile name \" Quiet\": a name neither starts nor ends with a "
                  "space\n");
    const std::size_t before = device->Received().size();
    const TRun apply = client({"--profile", " Quiet"});
    EXPECT_EQ(apply.exit, 2);
    EXPECT_NE(apply.err.find("a name neither starts nor ends with a space"), std::string::npos) << apply.err;
    EXPECT_EQ(client({"--list-profiles"}).out, "* Quiet\n") << "the device still matches Quiet";
    for (const int byte : From(device->Received(), before)) {
        EXPECT_NE(byte, 21) << "no PWM frequency went out";
    }
}

// Answers 600 ms late are read as the answers of later requests and refused, so no block of the
// first round of the refresh is read. The refresh asks again until every block has come in whole;
// until then a profile save is refused, and the profile then saved holds the device's values.
TEST_F(ProfilesEndToEnd, ARefreshWithRefusedAnswersIsSavedOnlyOnceEveryBlockIsRead) {
    Start({}, "", {"--no-pacing", "--late", "600"});
    TRun save;
    ASSERT_TRUE(WaitUntil([&] {
        save = Client({"--save-profile", "Late"});
        if (save.exit != 0) {
            EXPECT_EQ(save.exit, 2);
            EXPECT_EQ(save.err, "kovarin-controller: the device is not ready yet\n");
        }
        return save.exit == 0;
    })) << save.err;
    const std::string profile = ReadFile(ProfilePath("Late"));
    EXPECT_NE(profile.find("PWM frequency=150\n"), std::string::npos) << profile;
    EXPECT_EQ(Occurrences(profile, "Curve temperature 1=25\n"), 4u) << profile;
    EXPECT_EQ(Occurrences(profile, "Curve power 5=80\n"), 4u) << profile;
    EXPECT_EQ(Occurrences(profile, "Alarm temperature=55\n"), 4u) << profile;
}

TEST_F(ProfilesEndToEnd, AnAppliedProfileIsWhatTheDeviceHolds) {
    Start();
    const TRun save = Client({"--save-profile", "Factory"});
    ASSERT_EQ(save.exit, 0) << save.err;
    const std::string factory = ReadFile(ProfilePath("Factory"));
    WriteFile(ProfilePath("Night"), NightText(factory));

    const TRun list = Client({"--list-profiles"});
    EXPECT_EQ(list.exit, 0) << list.err;
    EXPECT_EQ(list.out, "* Factory\n  Night\n");

    const TRun apply = Client({"--profile", "Night"});
    ASSERT_EQ(apply.exit, 0) << apply.err;
    EXPECT_EQ(Client({"--list-profiles"}).out, "  Factory\n* Night\n");
    EXPECT_EQ(ProgramProperty<QString>("ActiveProfile"), "Night");
    // The handover at the end keeps a Manual channel at the level last read: wait until it is 70.
    ASSERT_TRUE(WaitUntil([] { return ProgramProperty<QList<int>>("Levels").value(2) == 70; }));

    EXPECT_EQ(ReadAgainAs("After"), ReadFile(ProfilePath("Night")));
}

TEST_F(ProfilesEndToEnd, EndingDuringATimedProfileLeavesTheSetupFromBefore) {
    Start();
    const std::string factory = SaveFactoryAndNight();
    ASSERT_FALSE(factory.empty());
    const TRun apply = Client({"--profile", "Night", "--for", "30"});
    ASSERT_EQ(apply.exit, 0) << apply.err;
    EXPECT_EQ(ProgramProperty<QString>("ActiveProfile"), "Night");

    EXPECT_EQ(ReadAgainAs("After"), factory);
}

// Scripts save over their own profiles: --save-profile replaces one of the same name, with no
// question (the tray's "Save current as…" asks).
TEST_F(ProfilesEndToEnd, SaveProfileReplacesAProfileOfTheSameName) {
    Start();
    ASSERT_EQ(Client({"--save-profile", "Night"}).exit, 0);
    const std::string first = ReadFile(ProfilePath("Night"));
    ASSERT_NE(first.find("[Channel 3]\nMode=auto\n"), std::string::npos) << first;
    ASSERT_EQ(Client({"--set-mode", "3", "manual"}).exit, 0);
    const TRun again = Client({"--save-profile", "Night"});
    EXPECT_EQ(again.exit, 0) << again.err;
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(ReadFile(ProfilePath("Night")),
              ReplacedAll(first, "[Channel 3]\nMode=auto\n", "[Channel 3]\nMode=manual\n"));
}

// "Full speed" twice, once over the bus and once from the command line, then a timed profile: the
// end of the program still returns to the setup from before the first.
TEST_F(ProfilesEndToEnd, TimedAgainEndsWithTheSetupFromBeforeTheFirst) {
    Start();
    const std::string factory = SaveFactoryAndNight();
    ASSERT_FALSE(factory.empty());

    ASSERT_EQ(CallMethod("FullSpeed", {30u}).type(), QDBusMessage::ReplyMessage);
    const TRun again = Client({"--full-speed", "--for", "20"});
    ASSERT_EQ(again.exit, 0) << again.err;
    EXPECT_EQ(ProgramProperty<QStringList>("Modes"), (QStringList{"manual", "manual", "manual", "manual"}));
    const TRun night = Client({"--profile", "Night", "--for", "30"});
    ASSERT_EQ(night.exit, 0) << night.err;
    EXPECT_EQ(ProgramProperty<QString>("ActiveProfile"), "Night");

    EXPECT_EQ(ReadAgainAs("After"), factory);
}

// kill -9 while a timed profile runs: the next start takes the return over from the file beside the
// profiles, says so, and sends it once the device has been read. The return's moment is moved
// into the past meanwhile, as if the program had stayed away that long.
TEST_F(ProfilesEndToEnd, AReturnPendingAtACrashIsSentAtTheNextStart) {
    Start();
    const std::string factory = SaveFactoryAndNight();
    ASSERT_FALSE(factory.empty());
    const TRun apply = Client({"--profile", "Night", "--for", "30"});
    ASSERT_EQ(apply.exit, 0) << apply.err;
    ASSERT_TRUE(WaitUntil([] { return ProgramProperty<QList<int>>("Levels").value(2) == 70; }));

    program->Process().Signal(SIGKILL);
    program->Process().WaitForExit();
    program.reset();
    const fs::path pending = ProfilePath("Night").parent_path() / ".pending-return.ini";
    const std::string kept = ReadFile(pending);
    const std::size_t due = kept.find("\nDue=");
    ASSERT_NE(due, std::string::npos) << kept;
    const auto past = std::chrono::system_clock::now() - std::chrono::minutes(5);
    WriteFile(pending,
              kept.substr(0, due) + "\nDue=" +
                  std::to_string(
                      std::chrono::duration_cast<std::chrono::seconds>(past.time_since_epoch()).count()) +
                  "\n");

    const std::size_t before = device->Received().size();
    program = std::make_unique<TProgram>(dir.Dir(), dir.Dir(), programStart);
    ASSERT_TRUE(WaitUntil(ProgramOnBus)) << program->Stderr();
    EXPECT_TRUE(WaitUntil([] { return ProgramProperty<QString>("ActiveProfile") == "Factory"; }))
        << program->Stderr();
    // Night's PWM frequency and channel 3's Manual mode go back, the modes last.
    std::vector<int> sent;
    EXPECT_TRUE(WaitUntil([&] {
        sent = From(device->Received(), before);
        return LastArgumentOf(sent, 21) == 150 && LastArgumentOf(sent, 22) == 0;
    })) << ::testing::PrintToString(sent);
    EXPECT_NE(program->Stderr().find("\"Night\" was to end at "), std::string::npos) << program->Stderr();
    EXPECT_FALSE(fs::exists(pending));
    EXPECT_EQ(ReadAgainAs("After"), factory);
}

// The factory profile with every one of the device's settings changed, the light effects kept, and
// channel 3 left in Auto (so that its power is not part of the profile's commands).
std::string EverySettingChangedText(const std::string& factory) {
    const std::set<std::string> flags = {"Monitor RPM", "Visual alarm", "Audible alarm"};
    const std::set<std::string> effectKeys = {"Effect type",         "Randomness",         "Ticks high",
                                              "Ticks low",           "Increment",          "Decrement",
                                              "Ticks per increment", "Ticks per decrement"};
    std::istringstream in(factory);
    std::string out;
    std::string section;
    for (std::string line; std::getline(in, line);) {
        const std::size_t equals = line.find('=');
        if (line.starts_with('[')) {
            section = line;
        } else if (equals != std::string::npos) {
            const std::string key = line.substr(0, equals);
            const std::string value = line.substr(equals + 1);
            std::string changed;
            if (key == "Mode") {
                changed = section == "[Channel 3]" ? "auto" : "manual";
            } else if (flags.contains(key)) {
                changed = value == "0" ? "1" : "0";
            } else if (key == "Sensor") {
                changed = std::to_string(std::stoi(value) % 8 + 1);
            } else if (effectKeys.contains(key)) {
                changed = value;
            } else {
                changed = std::to_string(std::stoi(value) + 1) + (value.ends_with(".5") ? ".5" : "");
            }
            line = key + "=" + changed;
        }
        out += line + "\n";
    }
    return out;
}

// A profile that changes all of the device's settings fills the queue with 87 commands; a mode and
// a power set at once after it must still reach the device, not be dropped behind the batch.
TEST_F(ProfilesEndToEnd, ChangesRightAfterAWholeProfileReachTheDevice) {
    Start();
    ASSERT_EQ(Client({"--save-profile", "Factory"}).exit, 0);
    const std::string factory = ReadFile(ProfilePath("Factory"));
    ASSERT_NE(factory.find("[Channel 3]\nMode=auto\n"), std::string::npos) << factory;
    WriteFile(ProfilePath("All"), EverySettingChangedText(factory));
    const std::size_t before = device->Received().size();

    const TRun apply = Client({"--profile", "All"});
    ASSERT_EQ(apply.exit, 0) << apply.err;
    const TRun mode = Client({"--set-mode", "3", "manual"});
    ASSERT_EQ(mode.exit, 0) << mode.err;
    const TRun power = Client({"--set-power", "3", "70"});
    ASSERT_EQ(power.exit, 0) << power.err;

    std::vector<int> sent;
    EXPECT_TRUE(WaitUntil([&] {
        sent = From(device->Received(), before);
        return LastArgumentOf(sent, 22) == 15 && LastArgumentOf(sent, 19) == 70;
    })) << ::testing::PrintToString(sent);
    EXPECT_TRUE(WaitUntil([] { return ProgramProperty<QList<int>>("Levels").value(2) == 70; }));
}

TEST_F(ProfilesEndToEnd, RefusedNamesAndFilesExitWithStatus2AndSendNothing) {
    Start();
    WriteFile(dir / "bad.ini", "x");
    ASSERT_EQ(Client({"--save-profile", "Good"}).exit, 0);
    WriteFile(ProfilePath("Broken"),
              ReplacedAll(ReadFile(ProfilePath("Good")), "Step up=8\n", "Step up=256\n"));
    const std::size_t before = device->Received().size();

    struct TCase {
        std::vector<std::string> arguments;
        std::string reason;
    };
    const TCase cases[] = {
        {{"--profile", "../bad"}, "kovarin-controller: invalid profile name \"../bad\""},
        {{"--profile", "Missing"}, "kovarin-controller: no profile named \"Missing\""},
        {{"--profile", "Broken"},
         "kovarin-controller: " + ProfilePath("Broken").string() +
             ": [Fans] Step up = 256 is out of range (0 to 255)"},
        {{"--delete-profile", "Missing"}, "kovarin-controller: no profile named \"Missing\""},
    };
    for (const TCase& c : cases) {
        const TRun run = Client(c.arguments);
        EXPECT_EQ(run.exit, 2) << c.arguments[1];
        EXPECT_EQ(run.err.rfind(c.reason, 0), 0u) << run.err;
    }
    // Only the periodic requests reached the device meanwhile.
    const std::vector<int> sent = device->Received();
    for (std::size_t k = before; k < sent.size(); ++k) {
        EXPECT_TRUE(std::find(PeriodicRefresh.begin(), PeriodicRefresh.end(), sent[k]) !=
                    PeriodicRefresh.end())
            << "byte " << sent[k];
    }
}

} // namespace
} // namespace kovarin::e2e
