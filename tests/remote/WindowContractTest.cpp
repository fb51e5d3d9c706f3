// SPDX-License-Identifier: GPL-3.0-or-later
// What the windows read and change over the bus, on a private session bus: each save reaches the
// model and the queue exactly as the same save made in one process does, and each value out of its
// dialog's range is refused with an error that names it, leaving model, queue and file untouched.

#include "BusTestSupport.h"
#include "device/Protocol.h"
#include "remote/ControllerService.h"
#include "remote/CurveMap.h"
#include "settings/CurveOperations.h"
#include "settings/ProfileOperations.h"
#include "settings/SoftwareCurveSettings.h"
#include "tests/support/DialogSaves.h"
#include "tests/support/FakeProfileCurves.h"
#include "tests/support/ProfileSetup.h"
#include "tests/support/ReadDevice.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualClock.h"

#include <QDBusArgument>
#include <QDBusPendingCall>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace kovarin {
namespace {

// The address is written out here as literal text, so a change of the service's name, path or
// interface fails these tests. The error names in the tests below are spelled out for the same
// reason.
const QString Service = QStringLiteral("org.kovarin.Controller");
const QString Path = QStringLiteral("/Controller");
const QString Interface = QStringLiteral("org.kovarin.Controller1");
// The standard D-Bus error for a bad argument. Refusals for other reasons, such as a lost link or
// a failed write, carry names under the program's own interface, and the tests tell the two kinds
// apart.
constexpr const char* InvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

// A device read in full with a setup of its own, so that a save changes something.
void Seed(TDeviceState& state) {
    // The lock object lives to the end of the function, so the device is seeded in one go. The
    // values are written straight into the model, which leaves the command queue empty.
    TDeviceState::TLocked model(state);
    for (int s = 0; s < SensorCount; ++s) {
        model->sensors[s].name.Set("Sensor " + std::to_string(s + 1));
        // None of the factors that the Sensors case saves is 100, so a factor that did not get
        // through shows up in the model.
        model->sensors[s].scaleFactor = 100.0f;
    }
    for (int c = 0; c < ChannelCount; ++c) {
        TChannelData& channel = model->channels[c];
        // ReadersGiveWhatTheDialogsShow expects these names, "Fan 1" to "Fan 4", as well as the
        // curve and limits below; change them together.
        channel.name.Set("Fan " + std::to_string(c + 1));
        channel.curveTemp = {0, 20, 30, 40, 50, 60};
        channel.curvePower = {0, 10, 20, 30, 40, 50};
        channel.tempMax = 70.0f;
        channel.tempWarn = 80.0f;
        channel.hysteresis = 5.0f;
        // Sensors are counted from 1 here, so channel index 1 follows sensor 2. Over the bus the
        // same number is accepted from 0 to 8.
        channel.sensorIndex = static_cast<int16_t>(c + 1);
        model->effects[c].randomness = 10;
        TEffectData& effect = model->effects[c];
        // 5 lies within the 1 to 100 that SetEffectSetting accepts and differs from each value the
        // EffectSetting case sends, so a setting that was missed stays visible.
        effect.ticksHigh = effect.ticksLow = effect.increment = effect.decrement = 5;
        effect.ticksPerIncrement = effect.ticksPerDecrement = 5;
    }
    // The manual power of 40 differs from the output level of 55 on purpose: the ChannelSettings
    // case expects the power command to carry 55, which shows which of the two was sent.
    model->channels[1].mode = cmManual;
    model->channels[1].manualPower = 40;
    model->channels[1].outputLevel = 55; // a channel save moves its control there and sends it
    // These three equal the fallback values of the FanSetupFallsBack case. There the model alone
    // could not show that the save took place; the queued commands do.
    model->stepLimit = 30;
    model->stepUp = 8;
    model->stepDown = 1;
    model->pwmFrequency = 200;
}

// What a save may change in the model, for comparing two models.
struct TPicture {
    // The members are filled by position in PictureOf, so a new one must be added at the same
    // place in both, and in the comparison below.
    TProfile profile;
    TSensorSettings sensors;
    std::array<std::string, ChannelCount> fanNames;
    TGeneralSettings general;
    std::array<int16_t, ChannelCount> effectKinds{};

    // The comparison goes field by field: a field that is added to the settings types but not here
    // would differ without failing a test. Effect randomness and ticks have no member of their
    // own, so AsInOneProcess compares them separately.
    bool operator==(const TPicture& other) const {
        return profile == other.profile && sensors.names == other.sensors.names &&
               sensors.scaleFactors == other.sensors.scaleFactors && fanNames == other.fanNames &&
               general.visualAlarm == other.general.visualAlarm &&
               general.audibleAlarm == other.general.audibleAlarm &&
               general.pwmFrequency == other.general.pwmFrequency &&
               general.loadHidden == other.general.loadHidden && effectKinds == other.effectKinds;
    }
};

// The picture is put together from five separate reads, so take it while no save is under way. The
// callers take it before a call or after its reply.
TPicture PictureOf(const TDeviceControl& control) {
    return {control.CaptureProfile(), control.Sensors().settings, control.Fans().setup.names,
            control.GeneralSettings(), control.EffectSettings().kinds};
}

// Gives a braced list its element type. Without it the tables could not say whether numbers go out
// signed or unsigned, and the service expects a fixed type for each argument.
QList<int> Ints(std::initializer_list<int> values) {
    return values;
}
QList<uint> Uints(std::initializer_list<uint> values) {
    return values;
}
// The three overloads wrap a list with its exact type, which decides what goes over the bus: int
// becomes the D-Bus type ai, uint becomes au and bool becomes ab.
QVariant List(QList<int> values) {
    return QVariant::fromValue(values);
}
QVariant List(QList<uint> values) {
    return QVariant::fromValue(values);
}
QVariant List(QList<bool> values) {
    return QVariant::fromValue(values);
}

// Eight names for the eight sensors, each within the limit of 16 characters, so that a refused
// case fails for the one thing it changes. SevenSensorNames drops the first, and SensorNameTooLong
// lengthens the last.
const QStringList SensorNames{"CPU", "GPU", "Case", "Disk", "PSU", "VRM", "Water in", "Water out"};
const QStringList FanNames{"Front", "Rear", "Top", "Radiator"};

// Holds two devices that start out equal. Calls over the bus reach the one behind the service,
// while the reference is changed by direct calls; if both end up the same, the bus added and lost
// nothing.
class WindowContract : public ::testing::Test {
protected:
    // Both devices are seeded before the service can take a call, and the service is registered
    // before it gets its target. A fatal failure here keeps gtest from running the test body.
    void SetUp() override {
        Seed(state);
        Seed(reference);
        ASSERT_TRUE(client.isConnected()) << "no session bus: run the test under dbus-run-session";
        // Anything but Registered, for example because the name is already taken on this bus, ends
        // the setup; otherwise the calls could reach some other program.
        ASSERT_EQ(service.Register(QDBusConnection::sessionBus()),
                  TControllerService::TRegistration::Registered);
        TControllerService::TTarget target;
        target.control = &control;
        // Stands in for writing the settings file. An empty optional means success, and a text is
        // the reason for failure, which the service hands on to the caller as the error message.
        target.keepSettings = [this](TSettingsPart part) -> std::optional<QString> {
            // The part is recorded before the failure is decided, so an attempt that fails is in
            // the list too. An empty list therefore means that no write was even tried.
            kept.push_back(part);
            keptSensorNames.push_back(control.Sensors().settings.names);
            if (keepFails) {
                return QStringLiteral("Unable to write to /nowhere/kovarin.ini");
            }
            return std::nullopt;
        };
        // Fixtures and tests that need other callbacks attach a target of their own later, which
        // takes the place of this one, including its keepSettings.
        service.Attach(std::move(target));
    }

    // Sends one call and hands back the reply, which may be an ordinary reply or an error. It does
    // not judge it, so each test has to check the type or the error name itself.
    QDBusMessage Call(const QString& method, const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, method);
        call.setArguments(arguments);
        return test::CallThroughBus(client, call);
    }

    // The order of these members matters: the control is built on the state and the queue, so both
    // must exist before it and outlive it.
    test::TReadDeviceState state;
    TCommandQueue queue;
    TDeviceControl control{state, queue};
    // The same device, changed in process as the dialogs change it.
    test::TReadDeviceState reference;
    TCommandQueue referenceQueue;
    TDeviceControl referenceControl{reference, referenceQueue};

    std::vector<TSettingsPart> kept; // the settings file's parts written, in order
    std::vector<std::array<std::string, SensorCount>> keptSensorNames; // the model's names at each write
    // The keepSettings callback reads this at the time of each write, so a test can set it after
    // SetUp and before its call.
    bool keepFails = false;
    QDBusConnection client = test::ClientConnection();
    // Declared last, so of these members it is destroyed first, while the control, the queue and
    // the state behind its target still exist.
    TControllerService service;
};

// ---- A good call does what the dialog's save does ---------------------------------------------------

struct TGoodCase {
    // Becomes part of the gtest name, so it may hold only letters and digits here and must be
    // unique within the table.
    const char* name;
    const char* method;
    // The arguments are taken by position and by type. For SaveChannelSettings they are channel,
    // curve temperatures, curve powers, full power temperature, alarm temperature, hysteresis and
    // sensor.
    QVariantList arguments;
    // The same change as the dialog makes it, on the reference device.
    std::function<void(TDeviceControl&)> inProcess;
    // Compared whole and in order, so an empty list states that the call must not write to the
    // settings file.
    std::vector<TSettingsPart> kept;
    // Worked out by hand, independently of the reference device. Limits go out doubled: an alarm
    // at 85 is sent as 170 and full power at 75 as 150. The monitoring mask has a bit set for each
    // fan that is off: with fans 2 and 4 off it is 2 + 8 = 10.
    std::vector<TCommandPair> amongQueued; // commands that must be queued, spelled out
};

const std::vector<TGoodCase>& GoodCases() {
    // Built on first use and then shared. SaveEffects has an empty in-process step because it
    // writes the effects to the file and must leave the model and queue alone. A case without
    // listed commands still has its whole queue compared with the reference.
    static const std::vector<TGoodCase> cases{
        {"ChannelSettings",
         "SaveChannelSettings",
         {2u, List(Ints({0, 25, 35, 45, 55, 65})), List(Ints({0, 15, 25, 35, 45, 60})), 75, 85, 4, 3u},
         [](TDeviceControl& c) {
             // Channels count from 1 over the bus and from 0 in process, so the 2u of the call is
             // index 1 here. ChannelSave has to hold the same values as the arguments above.
             c.SaveChannelSettings(1, test::ChannelSave());
             c.RestoreChannelSetup(); // what the main window does after the dialog's save
         },
         {},
         {{static_cast<int16_t>(TempWarnCommand(2)), 170},
          {static_cast<int16_t>(TempMaxCommand(2)), 150},
          {static_cast<int16_t>(PowerCommand(2)), 55}}},
        {"Sensors",
         "SaveSensors",
         {SensorNames, List(Uints({90, 91, 92, 93, 94, 95, 96, 255}))},
         [](TDeviceControl& c) { c.SaveSensors(test::SensorSave(), {}); },
         {TSettingsPart::SensorNames},
         {{static_cast<int16_t>(ScaleFactorCommand(8)), 255}}},
        {"FanSetup",
         "SaveFanSetup",
         {FanNames, List(QList<bool>{true, false, true, false}), 40u, 9u, 2u},
         [](TDeviceControl& c) { c.SaveFanSetup(test::FanSave(40, 9, 2), {}); },
         {TSettingsPart::FanNames},
         {{cmdSetMonitoringOffMask, 10}, {cmdSetStepLimit, 40}}},
        // Values below the minimum fall back as the dialog's fields do: 30, 8 and 1.
        {"FanSetupFallsBack",
         "SaveFanSetup",
         {FanNames, List(QList<bool>{true, false, true, false}), 9u, 0u, 0u},
         [](TDeviceControl& c) { c.SaveFanSetup(test::FanSave(9, 0, 0), {}); },
         {TSettingsPart::FanNames},
         {{cmdSetStepLimit, 30}, {cmdSetStepUp, 8}, {cmdSetStepDown, 1}}},
        {"GeneralSettings",
         "SaveGeneralSettings",
         {true, false, 250u, true},
         [](TDeviceControl& c) {
             // The fields follow the order of the bus arguments: visual alarm, audible alarm, PWM
             // frequency, load hidden. The two alarms get different values, so swapping them would
             // queue the wrong commands.
             c.SaveGeneralSettings({true, false, 250, true}, {});
         },
         {TSettingsPart::LoadHidden},
         {{cmdVisualAlarmOn, NoArgument}, {cmdAudibleAlarmOff, NoArgument}, {cmdSetPwmFrequency, 250}}},
        {"EffectKinds",
         "ChooseEffectKinds",
         {List(Ints({2, -1, 1, 0}))},
         [](TDeviceControl& c) {
             // Covers the whole accepted range of kinds, from -1 to 2, with a different kind on
             // each channel, so a shifted or reordered list is noticed.
             c.ChooseEffectKinds({2, -1, 1, 0});
         },
         {},
         {}},
        {"EffectRandomness",
         "SetEffectRandomness",
         {3u, 50u},
         [](TDeviceControl& c) { c.SetEffectRandomness(2, 50); },
         {},
         {}},
        {"EffectSetting",
         "SetEffectSetting",
         {QStringLiteral("ticksPerDecrement"), List(Uints({1, 100, 7, 8}))},
         [](TDeviceControl& c) {
             // The bus names the setting by text, while the process uses a pointer to the member.
             // The values include 1 and 100, the ends of the accepted range; BadCases has 0 and
             // 101 just outside it.
             c.SetEffectSetting(&TEffectData::ticksPerDecrement, {1, 100, 7, 8});
         },
         {},
         {}},
        {"SaveEffects", "SaveEffects", {}, [](TDeviceControl&) {}, {TSettingsPart::Effects}, {}},
        // Without profiles there is no backup to keep; the reset goes out all the same.
        {"ResetHardware",
         "ResetHardware",
         {},
         [](TDeviceControl& c) { c.ResetHardware(); },
         {},
         {{cmdResetHardware, NoArgument}}},
    };
    return cases;
}

// Each row of the table runs as a test with a fixture of its own, so no case sees what another one
// saved.
class WindowContractSaves : public WindowContract, public ::testing::WithParamInterface<TGoodCase> {};

TEST_P(WindowContractSaves, AsInOneProcess) {
    const TGoodCase& c = GetParam();
    // The reply has arrived before anything is compared. The assertion prints the error message,
    // since a refused call would otherwise show up only as a difference between the models.
    const QDBusMessage reply = Call(QString::fromLatin1(c.method), c.arguments);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    c.inProcess(referenceControl);

    // Compares the complete queues, order included, so a command too many fails as much as a
    // missing one.
    EXPECT_EQ(queue.Contents(), referenceQueue.Contents());
    EXPECT_TRUE(PictureOf(control) == PictureOf(referenceControl)) << "the model differs";
    // Index 2 is the channel 3 that the EffectRandomness case changes, and index 1 is where the
    // EffectSetting case sends 100. In the other cases both devices should still hold the seeded
    // values.
    EXPECT_EQ(control.EffectSettings().effects[2].randomness,
              referenceControl.EffectSettings().effects[2].randomness);
    EXPECT_EQ(control.EffectSettings().effects[1].ticksPerDecrement,
              referenceControl.EffectSettings().effects[1].ticksPerDecrement);
    EXPECT_EQ(kept, c.kept);
    const std::vector<TCommandPair> queued = queue.Contents();
    // The comparison above would pass if the shared code went wrong in the same way on both
    // devices. These commands are given as plain numbers, so they catch that.
    for (const TCommandPair& command : c.amongQueued) {
        EXPECT_NE(std::find(queued.begin(), queued.end(), command), queued.end())
            << "command " << command.command << " with " << command.argument << " not queued";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WindowContractSaves, ::testing::ValuesIn(GoodCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The readers give what the dialogs show, under the names of the saves' arguments.
TEST_F(WindowContract, ReadersGiveWhatTheDialogsShow) {
    // Channel 2 has sensor 2, while channel 1 has sensor 1, so an answer for the wrong channel is
    // noticed at the sensor below.
    const QDBusMessage channel = Call(QStringLiteral("ChannelSettings"), {2u});
    ASSERT_EQ(channel.type(), QDBusMessage::ReplyMessage) << channel.errorMessage().toStdString();
    // A map inside a reply arrives still packed as a QDBusArgument, and qdbus_cast unpacks it.
    // value(0) gives an invalid QVariant rather than reading past the end if the reply has no
    // argument.
    const QVariantMap settings = qdbus_cast<QVariantMap>(channel.arguments().value(0));
    // A list of numbers inside the map is packed once more and needs its own cast with the exact
    // element type. Plain numbers and string lists are unpacked by QtDBus itself, so toInt and
    // toStringList are enough for them.
    EXPECT_EQ(qdbus_cast<QList<int>>(settings.value("curveTemperatures")), Ints({0, 20, 30, 40, 50, 60}));
    EXPECT_EQ(settings.value("fullPowerTemperature").toInt(), 70);
    EXPECT_EQ(settings.value("alarmTemperature").toInt(), 80);
    EXPECT_EQ(settings.value("sensor").toUInt(), 2u);

    const QDBusMessage fans = Call(QStringLiteral("FanSetup"), {});
    ASSERT_EQ(fans.type(), QDBusMessage::ReplyMessage) << fans.errorMessage().toStdString();
    const QVariantMap setup = qdbus_cast<QVariantMap>(fans.arguments().value(0));
    // The names come from the seeded model and are in channel order.
    EXPECT_EQ(setup.value("names").toStringList(), (QStringList{"Fan 1", "Fan 2", "Fan 3", "Fan 4"}));
    EXPECT_EQ(setup.value("stepLimit").toUInt(), 30u);

    const QDBusMessage effects = Call(QStringLiteral("EffectSettings"), {});
    ASSERT_EQ(effects.type(), QDBusMessage::ReplyMessage) << effects.errorMessage().toStdString();
    const QVariantMap values = qdbus_cast<QVariantMap>(effects.arguments().value(0));
    EXPECT_EQ(qdbus_cast<QList<int>>(values.value("ticksHigh")), Ints({5, 5, 5, 5}));
    EXPECT_EQ(qdbus_cast<QList<int>>(values.value("randomness")), Ints({10, 10, 10, 10}));

    EXPECT_EQ(test::ProgramProperty<uint>(QStringLiteral("InterfaceVersion")), ControllerInterfaceVersion);
    EXPECT_EQ(test::ProgramProperty<QString>(QStringLiteral("ChangeRefusal")), QString());
}

// The history's three lists arrive in their order, for the range asked.
TEST_F(WindowContract, HistorySamplesForARange) {
    // This target takes the place of the one from SetUp and has only what the test needs: the
    // control and the two history callbacks.
    TControllerService::TTarget target;
    target.control = &control;
    std::vector<std::pair<qint64, qint64>> asked;
    // The answer is derived from the range asked for: 5000 gives the times 5000 and 6000. A range
    // that was altered on its way would therefore show in the reply as well as in the recorded
    // calls. The callback refers to a local list, so no such call may come after this test.
    target.historySamples = [&](qint64 fromMs, qint64 toMs) {
        asked.emplace_back(fromMs, toMs);
        THistoryAnswer answer;
        answer.timesMs = {fromMs, fromMs + 1000};
        answer.gaps = {false, true};
        answer.values = QList<double>(24, 21.5);
        return answer;
    };
    target.historyNewest = [] { return qint64(86'400'000); };
    service.Attach(std::move(target));

    // The casts fix the D-Bus type to a 64-bit integer. A plain int literal would go out as a
    // 32-bit one and would not match the method's arguments.
    const QDBusMessage reply = Call(QStringLiteral("HistorySamples"), {qlonglong(5000), qlonglong(7000)});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // Must be fatal, because the lines below index the arguments directly.
    ASSERT_EQ(reply.arguments().size(), 3);
    EXPECT_EQ(qdbus_cast<QList<qlonglong>>(reply.arguments()[0]), (QList<qlonglong>{5000, 6000}));
    EXPECT_EQ(qdbus_cast<QList<bool>>(reply.arguments()[1]), (QList<bool>{false, true}));
    EXPECT_EQ(qdbus_cast<QList<double>>(reply.arguments()[2]).size(), 24);
    // One entry means that the program was asked once, with both ends of the range unchanged.
    EXPECT_EQ(asked, (std::vector<std::pair<qint64, qint64>>{{5000, 7000}}));
    EXPECT_EQ(test::ProgramProperty<qlonglong>(QStringLiteral("HistoryNewest")), 86'400'000);
}

// ---- A value out of range is refused by name, and nothing changes ---------------------------------

struct TBadCase {
    const char* name;
    const char* method;
    QVariantList arguments;
    // The complete text, compared exactly. It names the argument, the accepted range and the value
    // received, so a change of wording in the service has to be made here too.
    const char* message;
};

// Values that pass each check, so a row can swap one of them for a bad one and be sure which rule
// refuses it. The curve ends at 65 degrees and 60 percent, below the full power temperature of 75
// that most rows use.
const QVariant GoodTemps = List(Ints({0, 25, 35, 45, 55, 65}));
const QVariant GoodPowers = List(Ints({0, 15, 25, 35, 45, 60}));
const QVariant GoodFactors = List(Uints({1, 2, 3, 4, 5, 6, 7, 8}));
const QVariant GoodMonitoring = List(QList<bool>{true, true, true, true});

const std::vector<TBadCase>& BadCases() {
    // Bad numbers sit mostly just outside their range, such as 128 for a limit of 127. Positions
    // in lists count from 0 in the messages, but channels count from 1. Some rows have values that
    // are each in range and break a rule between them: an alarm at 70 under full power at 75, a
    // hysteresis of 90 over an alarm at 85, or a curve that goes from 45 back to 35.
    static const std::vector<TBadCase> cases{
        {"ChannelZero",
         "SaveChannelSettings",
         {0u, GoodTemps, GoodPowers, 75, 85, 4, 3u},
         "channel must be 1 to 4, not 0"},
        {"CurveTempTooHigh",
         "SaveChannelSettings",
         {1u, List(Ints({0, 25, 35, 45, 55, 128})), GoodPowers, 75, 85, 4, 3u},
         "curveTemperatures[5] must be 0 to 127, not 128"},
        {"CurvePointZeroMoved",
         "SaveChannelSettings",
         {1u, List(Ints({5, 25, 35, 45, 55, 65})), GoodPowers, 75, 85, 4, 3u},
         "curveTemperatures[0] must be 0, not 5"},
        {"CurveTooShort",
         "SaveChannelSettings",
         {1u, List(Ints({0, 25, 35})), GoodPowers, 75, 85, 4, 3u},
         "curveTemperatures must hold 6 values, not 3"},
        {"CurvePowerTooHigh",
         "SaveChannelSettings",
         {1u, GoodTemps, List(Ints({0, 15, 25, 35, 45, 101})), 75, 85, 4, 3u},
         "curvePowers[5] must be 0 to 100, not 101"},
        {"CurvePowerNegative",
         "SaveChannelSettings",
         {1u, GoodTemps, List(Ints({0, -1, 25, 35, 45, 60})), 75, 85, 4, 3u},
         "curvePowers[1] must be 0 to 100, not -1"},
        {"FullPowerTooHigh",
         "SaveChannelSettings",
         {1u, GoodTemps, GoodPowers, 128, 85, 4, 3u},
         "fullPowerTemperature must be 0 to 127, not 128"},
        {"AlarmNegative",
         "SaveChannelSettings",
         {1u, GoodTemps, GoodPowers, 75, -3, 4, 3u},
         "alarmTemperature must be 0 to 127, not -3"},
        {"HysteresisTooHigh",
         "SaveChannelSettings",
         {1u, GoodTemps, GoodPowers, 75, 85, 200, 3u},
         "hysteresis must be 0 to 127, not 200"},
        {"SensorNine",
         "SaveChannelSettings",
         {1u, GoodTemps, GoodPowers, 75, 85, 4, 9u},
         "sensor must be 0 to 8, not 9"},
        {"AlarmBelowFullPower",
         "SaveChannelSettings",
         {1u, GoodTemps, GoodPowers, 75, 70, 4, 3u},
         "alarmTemperature must be above fullPowerTemperature"},
        {"HysteresisAboveAlarm",
         "SaveChannelSettings",
         {1u, GoodTemps, GoodPowers, 75, 85, 90, 3u},
         "hysteresis must not be above alarmTemperature"},
        {"CurveFalls",
         "SaveChannelSettings",
         {1u, List(Ints({0, 45, 35, 45, 55, 65})), GoodPowers, 75, 85, 4, 3u},
         "curveTemperatures and curvePowers must not fall, up to fullPowerTemperature at 100"},
        {"ScaleFactorTooHigh",
         "SaveSensors",
         {SensorNames, List(Uints({1, 2, 256, 4, 5, 6, 7, 8}))},
         "scaleFactors[2] must be 0 to 255, not 256"},
        {"SevenSensorNames",
         "SaveSensors",
         {SensorNames.mid(1), GoodFactors},
         "names must hold 8 values, not 7"},
        {"SensorNameTooLong",
         "SaveSensors",
         {QStringList(SensorNames).replaceInStrings("Water out", "Water out of loop 2"), GoodFactors},
         "names[7] must be at most 16 characters, not 19"},
        {"StepLimitThreeDigits",
         "SaveFanSetup",
         {FanNames, GoodMonitoring, 100u, 8u, 1u},
         "stepLimit must be 0 to 99, not 100"},
        {"StepUpThreeDigits",
         "SaveFanSetup",
         {FanNames, GoodMonitoring, 30u, 300u, 1u},
         "stepUp must be 0 to 99, not 300"},
        {"StepDownThreeDigits",
         "SaveFanSetup",
         {FanNames, GoodMonitoring, 30u, 8u, 999u},
         "stepDown must be 0 to 99, not 999"},
        {"ThreeMonitoringFlags",
         "SaveFanSetup",
         {FanNames, List(QList<bool>{true, true, true}), 30u, 8u, 1u},
         "monitorRpm must hold 4 values, not 3"},
        {"FanNameTooLong",
         "SaveFanSetup",
         {QStringList{"Front", "A rear fan far too long", "Top", "Radiator"}, GoodMonitoring, 30u, 8u, 1u},
         "names[1] must be at most 16 characters, not 23"},
        {"PwmBelow100",
         "SaveGeneralSettings",
         {true, true, 99u, false},
         "pwmFrequency must be 100 to 250, not 99"},
        {"PwmAbove250",
         "SaveGeneralSettings",
         {true, true, 251u, false},
         "pwmFrequency must be 100 to 250, not 251"},
        {"EffectKindThree",
         "ChooseEffectKinds",
         {List(Ints({0, 1, 3, 2}))},
         "kinds[2] must be -1 to 2, not 3"},
        {"EffectKindsFive",
         "ChooseEffectKinds",
         {List(Ints({0, 1, 2, 2, 1}))},
         "kinds must hold 4 values, not 5"},
        {"RandomnessAbove50", "SetEffectRandomness", {1u, 51u}, "randomness must be 0 to 50, not 51"},
        {"RandomnessChannel5", "SetEffectRandomness", {5u, 10u}, "channel must be 1 to 4, not 5"},
        {"TicksZero",
         "SetEffectSetting",
         {QStringLiteral("ticksHigh"), List(Uints({1, 0, 1, 1}))},
         "values[1] must be 1 to 100, not 0"},
        {"TicksAbove100",
         "SetEffectSetting",
         {QStringLiteral("increment"), List(Uints({1, 1, 1, 101}))},
         "values[3] must be 1 to 100, not 101"},
        {"UnknownEffectSetting",
         "SetEffectSetting",
         {QStringLiteral("randomness"), List(Uints({1, 1, 1, 1}))},
         "setting must be ticksHigh, ticksLow, increment, decrement, ticksPerIncrement or ticksPerDecrement, "
         "not \"randomness\""},
        {"ChannelSettingsOfChannel5", "ChannelSettings", {5u}, "channel must be 1 to 4, not 5"},
        {"HistoryRangeBackwards",
         "HistorySamples",
         {qlonglong(9000), qlonglong(2000)},
         "fromMs must not be after toMs, not 9000 after 2000"},
    };
    return cases;
}

// A fixture for each row, as above, so a case that changes something by mistake cannot affect the
// next one.
class WindowContractRefuses : public WindowContract, public ::testing::WithParamInterface<TBadCase> {};

TEST_P(WindowContractRefuses, NamingTheValue) {
    const TBadCase& c = GetParam();
    // Taken before the call, as the seeded setup is what the refused call must leave in place.
    const TPicture before = PictureOf(control);
    const QDBusMessage reply = Call(QString::fromLatin1(c.method), c.arguments);
    ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName(), InvalidArgs);
    EXPECT_EQ(reply.errorMessage(), c.message);
    // Seeding does not queue anything, so a command found here could only come from the refused
    // call.
    EXPECT_TRUE(queue.Contents().empty());
    EXPECT_TRUE(PictureOf(control) == before) << "the model changed";
    // The callback records attempts as well, so this also rules out a write that was tried and
    // failed.
    EXPECT_TRUE(kept.empty()) << "the settings file was written";
}

INSTANTIATE_TEST_SUITE_P(Table, WindowContractRefuses, ::testing::ValuesIn(BadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// While the device takes no change, the saves and the reset are refused as the dialogs' buttons
// are greyed; the effects, which the program plays, are still edited.
TEST_F(WindowContract, SavesWaitForTheDevice) {
    // The temporary lock ends with this statement and is not held while the calls below are
    // answered.
    TDeviceState::TLocked(state)->linkState = TLinkState::Lost;
    const TPicture before = PictureOf(control);
    // The arguments are valid throughout, so the state of the link is the one reason left for a
    // refusal.
    const std::pair<QString, QVariantList> saves[] = {
        {"SaveChannelSettings", {1u, GoodTemps, GoodPowers, 75, 85, 4, 3u}},
        {"SaveSensors", {SensorNames, GoodFactors}},
        {"SaveFanSetup", {FanNames, GoodMonitoring, 30u, 8u, 1u}},
        {"SaveGeneralSettings", {true, true, 150u, false}},
        {"ResetHardware", {}},
    };
    for (const auto& [method, arguments] : saves) {
        const QDBusMessage reply = Call(method, arguments);
        // The error has a name of its own, so a caller can tell "try again later" from a wrong
        // argument, which would be InvalidArgs.
        EXPECT_EQ(reply.errorName(), "org.kovarin.Controller1.Error.DeviceNotReady") << method.toStdString();
        EXPECT_EQ(reply.errorMessage(), "the device is disconnected") << method.toStdString();
    }
    // The property carries the same text as the refusals, so a window can show the reason before
    // the user tries to save.
    EXPECT_EQ(test::ProgramProperty<QString>(QStringLiteral("ChangeRefusal")), "the device is disconnected");
    EXPECT_TRUE(queue.Contents().empty());
    EXPECT_TRUE(PictureOf(control) == before);
    EXPECT_TRUE(kept.empty());

    // The link is still lost at this point. Channel 1 over the bus is index 0 in the effects, and
    // 20 replaces the seeded 10.
    EXPECT_EQ(Call(QStringLiteral("SetEffectRandomness"), {1u, 20u}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(control.EffectSettings().effects[0].randomness, 20);
}

// A settings file that cannot be written stops the save where the dialog's stops: the model has the
// names, the device gets none of the scale factors, and the caller learns why.
TEST_F(WindowContract, AFailedSettingsWriteStopsTheSave) {
    // Set after SetUp, so the service is already attached; the callback reads the flag when the
    // save reaches it.
    keepFails = true;
    const QDBusMessage reply = Call(QStringLiteral("SaveSensors"), {SensorNames, GoodFactors});
    EXPECT_EQ(reply.errorName(), "org.kovarin.Controller1.Error.Failed");
    EXPECT_EQ(reply.errorMessage(), "Unable to write to /nowhere/kovarin.ini");
    // An empty queue together with the new name below shows the order of the save: names into the
    // model, then the file, then the commands. The write fails in the middle, and the names are
    // not rolled back.
    EXPECT_TRUE(queue.Contents().empty());
    EXPECT_EQ(control.Sensors().settings.names[0], "CPU");
}

// Two clients save at once: each save is taken whole, one after the other in the order they
// arrive, so the settings file never sees names from two saves, and the device ends with the
// scale factors of the save that came last.
TEST_F(WindowContract, SavesFromTwoClientsAreEachAppliedWhole) {
    // A connection under its own name is a second client on the bus. Asking for an existing name
    // would return that same connection, and the two saves would not compete.
    QDBusConnection other =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("test-other"));
    ASSERT_TRUE(other.isConnected());
    // Marks each save in two ways: its names start with the client's letter, as in "A 1" to "A 8",
    // and its eight scale factors are equal. A mixture of two saves can then be seen in the names
    // as well as in the factors.
    const auto saveCall = [](const QString& prefix, uint factor) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("SaveSensors"));
        QStringList names;
        for (int s = 0; s < SensorCount; ++s) {
            names.append(QStringLiteral("%1 %2").arg(prefix).arg(s + 1));
        }
        call.setArguments({names, List(QList<uint>(SensorCount, factor))});
        return call;
    };
    // Each client waits for its save's reply before it sends the next, as a window does; the two
    // clients' saves of a round are under way at once. (QtDBus does not keep the order of calls
    // that one connection sends without waiting for their replies.)
    std::vector<QDBusPendingCall> pending;
    constexpr int Rounds = 20;
    for (int round = 0; round < Rounds; ++round) {
        // A sends 10 to 29 and B sends 100 to 119. The ranges do not overlap and stay below 255,
        // so a factor identifies both the client and the round.
        pending.push_back(client.asyncCall(saveCall(QStringLiteral("A"), 10 + round)));
        pending.push_back(other.asyncCall(saveCall(QStringLiteral("B"), 100 + round)));
        ASSERT_TRUE(test::WaitUntil([&] {
            // The last two entries are the saves of this round; the earlier ones were waited for
            // in their own rounds.
            return std::all_of(pending.end() - 2, pending.end(),
                               [](const QDBusPendingCall& call) { return call.isFinished(); });
        }));
    }
    for (const QDBusPendingCall& call : pending) {
        EXPECT_FALSE(call.isError()) << call.error().message().toStdString();
    }
    // Two saves in each of 20 rounds make 40, and each must have written its names exactly once.
    // The check also keeps the loop below from passing on an empty list.
    ASSERT_EQ(keptSensorNames.size(), pending.size());
    for (const auto& names : keptSensorNames) {
        // The first letter of the first name tells whose save it is. If the other client's names
        // had come in between, some later name would start with the other letter.
        const char writer = names[0][0];
        EXPECT_TRUE(std::all_of(names.begin(), names.end(), [&](const std::string& name) {
            return name[0] == writer;
        })) << "names of two saves at once";
    }
    // Each client's saves keep their order: the last one of each is the last of its kind.
    const TSensorView last = control.Sensors();
    // With 20 rounds the last factor is 29 for A and 119 for B. An earlier factor would mean that
    // an older save overtook a newer one.
    const int expectedFactor = last.settings.names[0][0] == 'A' ? 10 + Rounds - 1 : 100 + Rounds - 1;
    EXPECT_TRUE(std::all_of(last.settings.scaleFactors.begin(), last.settings.scaleFactors.end(),
                            [&](int factor) { return factor == expectedFactor; }));
    // Nothing takes commands out of the queue in this test, so what is left must come from the
    // last save.
    for (const TCommandPair& command : queue.Contents()) {
        EXPECT_EQ(command.argument, expectedFactor) << "command " << command.command;
    }
    // Forty saves of eight factors leave eight commands, one for each sensor: a newer factor
    // replaces the one still waiting instead of queuing behind it.
    EXPECT_EQ(queue.Contents().size(), static_cast<std::size_t>(SensorCount));
}

// ---- The software curves ---------------------------------------------------------------------------

// The curve a script saves: a host input and a probe, three points, a fixed failsafe.
QVariantMap CurveMap() {
    // The types count as much as the values: the hysteresis is a double, and the failsafe is text
    // even when it is a number, because it may also be "auto". The refused cases start from this
    // map and change it.
    return {
        {"inputs", QStringList{"hwmon:k10temp/Tctl", "probe:3"}},
        {"mix", QStringLiteral("average")},
        {"pointTemperatures", List(Ints({30, 50, 75}))},
        {"pointPowers", List(Ints({20, 40, 100}))},
        {"hysteresis", 2.5},
        {"failsafe", QStringLiteral("85")},
    };
}

TSoftwareCurve CurveOfMap() {
    // The same curve as CurveMap, written by hand so that the conversion is not tested against
    // itself. The two lists are paired by position: 30, 50, 75 and 20, 40, 100 become the points
    // {30, 20}, {50, 40} and {75, 100}. Change both functions together.
    TSoftwareCurve curve;
    curve.inputs = {"hwmon:k10temp/Tctl", "probe:3"};
    curve.mix = TCurveMix::Average;
    curve.points = {{30, 20}, {50, 40}, {75, 100}};
    curve.hysteresis = 2.5;
    curve.failsafe = {false, 85};
    return curve;
}

QVariantMap With(QVariantMap map, const QString& key, const QVariant& value) {
    // The map is a copy, so the caller's stays as it was. An existing key gets the new value and
    // an unknown one is added, which is how the UnknownKey case gets its "speed".
    map.insert(key, value);
    return map;
}

QVariantMap Without(QVariantMap map, const QString& key) {
    // Works on a copy as well. The key is gone altogether, which the service reports differently
    // from a key with a bad value.
    map.remove(key);
    return map;
}

std::string FileText(const std::string& path) {
    // Binary mode keeps the bytes as they are, line ends included. A file that cannot be opened
    // gives an empty text, so two missing files would compare equal; check the content as well.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The service saves through the same operation as the window, on its own device, curves and file;
// the reference makes the same save in process.
class WindowContractCurves : public WindowContract {
protected:
    void SetUp() override {
        // The base setup comes first, since it seeds the devices and registers the service. The
        // target below then takes the place of the base one.
        WindowContract::SetUp();
        TControllerService::TTarget target;
        target.control = &control;
        target.softwareCurve = [this](int channelIndex) { return curves.Curve(channelIndex); };
        // Writes to this fixture's own settings file through the given operation, not through
        // keepSettings, so the list of kept parts plays no role in the curve tests.
        target.saveSoftwareCurve = [this](int channelIndex, const TSoftwareCurve& curve) {
            return SaveSoftwareCurve(curves, control, settings, channelIndex, curve);
        };
        // Records the zero-based channel of each curve that was saved over the bus, so a test can
        // see how often and for which channel the program was told.
        target.changedByScript = [this](int channelIndex) { changedByScript.push_back(channelIndex); };
        service.Attach(std::move(target));
    }

    // Must be declared before the two settings files, whose paths lie in it. The files do not
    // exist until something is written, which the refused cases rely on.
    test::TTempDir dir;
    TIniFile settings{dir.Path("over-the-bus.INI")};
    TIniFile referenceSettings{dir.Path("in-process.INI")};
    // Each set of curves works on its own control, so the save over the bus and the one in process
    // share neither model nor queue.
    test::TFakeProfileCurves curves{control};
    test::TFakeProfileCurves referenceCurves{referenceControl};
    std::vector<int> changedByScript;
};

TEST_F(WindowContractCurves, ASaveOverTheBusIsTheSaveInOneProcess) {
    // Channel 3 over the bus is index 2 in the direct call and in the checks below.
    const QDBusMessage reply = Call(QStringLiteral("SaveSoftwareCurve"), {3u, CurveMap()});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    ASSERT_TRUE(
        SaveSoftwareCurve(referenceCurves, referenceControl, referenceSettings, 2, CurveOfMap()).Ok());

    EXPECT_EQ(curves.curves[2], CurveOfMap());
    EXPECT_EQ(queue.Contents(), referenceQueue.Contents());
    // Two empty queues would also be equal, so this makes sure that there was something to
    // compare.
    EXPECT_FALSE(queue.Contents().empty()) << "the switch to Curve goes to the device";
    EXPECT_TRUE(PictureOf(control) == PictureOf(referenceControl)) << "the model differs";
    EXPECT_EQ(control.Overview().readings.modes[2], cmCurve);
    const std::string written = FileText(settings.Path());
    // The two files are compared byte for byte. The section name is checked as well, because two
    // empty files would pass; it counts the channel from 1, as the bus does.
    EXPECT_EQ(written, FileText(referenceSettings.Path()));
    EXPECT_NE(written.find("[Software curve 3]"), std::string::npos) << written;
    // One entry: the program is told once about the save, with the index counted from 0.
    EXPECT_EQ(changedByScript, std::vector<int>{2});

    // Read back, the map is the one sent; a channel without a curve gives an empty one.
    const QDBusMessage read = Call(QStringLiteral("SoftwareCurve"), {3u});
    ASSERT_EQ(read.type(), QDBusMessage::ReplyMessage) << read.errorMessage().toStdString();
    const QVariantMap map = qdbus_cast<QVariantMap>(read.arguments().value(0));
    EXPECT_EQ(map.value("inputs").toStringList(), (QStringList{"hwmon:k10temp/Tctl", "probe:3"}));
    EXPECT_EQ(map.value("mix").toString(), "average");
    EXPECT_EQ(qdbus_cast<QList<int>>(map.value("pointTemperatures")), Ints({30, 50, 75}));
    EXPECT_EQ(qdbus_cast<QList<int>>(map.value("pointPowers")), Ints({20, 40, 100}));
    EXPECT_EQ(map.value("hysteresis").toDouble(), 2.5);
    EXPECT_EQ(map.value("failsafe").toString(), "85");
    // Takes the answer through the conversion that a client would use, so reading a curve and
    // saving it again does not alter it.
    EXPECT_EQ(CurveFromMap(map).curve, CurveOfMap()) << "a client reads the answer back as the curve";
    // Channel 1 was never given a curve. The answer is an ordinary reply with an empty map, not an
    // error.
    const QDBusMessage none = Call(QStringLiteral("SoftwareCurve"), {1u});
    ASSERT_EQ(none.type(), QDBusMessage::ReplyMessage) << none.errorMessage().toStdString();
    EXPECT_TRUE(qdbus_cast<QVariantMap>(none.arguments().value(0)).isEmpty());
}

struct TBadCurveCase {
    const char* name;
    // Counted from 1 as on the bus. Most rows use the valid channel 1, so that the curve is what
    // gets refused.
    uint channel;
    // A value of the wrong type is refused with the D-Bus type it should have had: as for a list
    // of strings, ai for a list of integers, d for a double and s for a string.
    QVariantMap curve;
    const char* message;
};

const std::vector<TBadCurveCase>& BadCurveCases() {
    // OnePoint shortens both lists, or the differing lengths would be refused instead.
    // Temperatures must rise from point to point, while powers may stay level but not fall. A
    // hysteresis of 2.25 is in range but not a half degree, and 20.5 is a half degree but out of
    // range. "+5" is refused although it could be read as a number.
    static const std::vector<TBadCurveCase> cases{
        {"ChannelFive", 5u, CurveMap(), "channel must be 1 to 4, not 5"},
        {"InputsMissing", 1u, Without(CurveMap(), "inputs"), "inputs is missing"},
        {"UnknownKey", 1u, With(CurveMap(), "speed", 3), "a curve has no key \"speed\""},
        {"NoInput", 1u, With(CurveMap(), "inputs", QStringList{}), "inputs must hold 1 to 8 values, not 0"},
        {"InputNotAnId", 1u, With(CurveMap(), "inputs", QStringList{"probe:1", "k10temp"}),
         "inputs[1] must be probe:1 to probe:8 or hwmon:CHIP/LABEL, not \"k10temp\""},
        {"ProbeNine", 1u, With(CurveMap(), "inputs", QStringList{"probe:9"}),
         "inputs[0] must be probe:1 to probe:8 or hwmon:CHIP/LABEL, not \"probe:9\""},
        {"InputsAString", 1u, With(CurveMap(), "inputs", QStringLiteral("probe:1")),
         "inputs must be of type as"},
        {"MixMedian", 1u, With(CurveMap(), "mix", QStringLiteral("median")),
         "mix must be max, average or min, not \"median\""},
        {"OnePoint", 1u,
         With(With(CurveMap(), "pointTemperatures", List(Ints({30}))), "pointPowers", List(Ints({20}))),
         "pointTemperatures must hold 2 to 8 values, not 1"},
        {"PowersShort", 1u, With(CurveMap(), "pointPowers", List(Ints({20, 40}))),
         "pointPowers must hold 3 values, as pointTemperatures does, not 2"},
        {"TemperatureAbove125", 1u, With(CurveMap(), "pointTemperatures", List(Ints({30, 50, 126}))),
         "pointTemperatures[2] must be 0 to 125, not 126"},
        {"PowerAbove100", 1u, With(CurveMap(), "pointPowers", List(Ints({20, 40, 120}))),
         "pointPowers[2] must be 0 to 100, not 120"},
        {"TemperaturesFall", 1u, With(CurveMap(), "pointTemperatures", List(Ints({30, 50, 45}))),
         "pointTemperatures[2] must be above 50, not 45"},
        {"PowersFall", 1u, With(CurveMap(), "pointPowers", List(Ints({20, 40, 35}))),
         "pointPowers[2] must not be below 40, not 35"},
        {"PointsAsText", 1u, With(CurveMap(), "pointPowers", QStringList{"20", "40", "100"}),
         "pointPowers must be of type ai"},
        {"QuarterDegrees", 1u, With(CurveMap(), "hysteresis", 2.25),
         "hysteresis must be 0 to 20 in half degrees, not 2.25"},
        {"HysteresisAbove20", 1u, With(CurveMap(), "hysteresis", 20.5),
         "hysteresis must be 0 to 20 in half degrees, not 20.5"},
        {"HysteresisAString", 1u, With(CurveMap(), "hysteresis", QStringLiteral("2")),
         "hysteresis must be of type d"},
        {"Failsafe101", 1u, With(CurveMap(), "failsafe", QStringLiteral("101")),
         "failsafe must be auto or 0 to 100, not \"101\""},
        {"FailsafeSigned", 1u, With(CurveMap(), "failsafe", QStringLiteral("+5")),
         "failsafe must be auto or 0 to 100, not \"+5\""},
        {"FailsafeANumber", 1u, With(CurveMap(), "failsafe", 50), "failsafe must be of type s"},
    };
    return cases;
}

// Builds on the curve fixture rather than the plain one, so a refusal comes from checking the
// curve and not from curves being unavailable.
class WindowContractCurveRefuses : public WindowContractCurves,
                                   public ::testing::WithParamInterface<TBadCurveCase> {};

TEST_P(WindowContractCurveRefuses, NamingTheKeyAndChangingNothing) {
    const TBadCurveCase& c = GetParam();
    const TPicture before = PictureOf(control);
    const QDBusMessage reply = Call(QStringLiteral("SaveSoftwareCurve"), {c.channel, c.curve});
    ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName(), InvalidArgs);
    EXPECT_EQ(reply.errorMessage(), c.message);
    EXPECT_TRUE(queue.Contents().empty());
    EXPECT_TRUE(PictureOf(control) == before) << "the model changed";
    // Counts how often a curve was set, so it also notices one that was set and then taken back.
    EXPECT_EQ(curves.sets, 0) << "a curve was set";
    // The folder is new for each test, so the file can exist only if this call wrote it.
    EXPECT_FALSE(std::filesystem::exists(settings.Path())) << "the settings file was written";
    EXPECT_TRUE(changedByScript.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, WindowContractCurveRefuses, ::testing::ValuesIn(BadCurveCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowContractCurves, ASaveWaitsForTheDevice) {
    // Locked for this statement alone, as the call below is answered from the same state.
    TDeviceState::TLocked(state)->linkState = TLinkState::Lost;
    const TPicture before = PictureOf(control);
    // Both the channel and the curve are valid, so the lost link is what refuses the save.
    const QDBusMessage reply = Call(QStringLiteral("SaveSoftwareCurve"), {2u, CurveMap()});
    EXPECT_EQ(reply.errorName(), "org.kovarin.Controller1.Error.DeviceNotReady");
    EXPECT_EQ(reply.errorMessage(), "the device is disconnected");
    EXPECT_TRUE(queue.Contents().empty());
    EXPECT_TRUE(PictureOf(control) == before);
    EXPECT_EQ(curves.sets, 0);
    EXPECT_FALSE(std::filesystem::exists(settings.Path()));
}

// As the other saves: the channel has taken the curve when the file refuses it, and the caller
// learns why.
TEST_F(WindowContractCurves, AFileThatCannotBeWrittenIsReportedAfterTheChannelTookTheCurve) {
    // The folder in this path is never created. Setting up the file object does not fail; the
    // write during the save does.
    TIniFile unwritable{dir.Path("missing-folder/kovarin-controller.INI")};
    TControllerService::TTarget target;
    target.control = &control;
    target.softwareCurve = [this](int channelIndex) { return curves.Curve(channelIndex); };
    target.saveSoftwareCurve = [&](int channelIndex, const TSoftwareCurve& curve) {
        return SaveSoftwareCurve(curves, control, unwritable, channelIndex, curve);
    };
    // Replaces the fixture's target so that the save uses the file above, while the curves and the
    // control stay those of the fixture.
    service.Attach(std::move(target));
    const QDBusMessage reply = Call(QStringLiteral("SaveSoftwareCurve"), {2u, CurveMap()});
    EXPECT_EQ(reply.errorName(), "org.kovarin.Controller1.Error.Failed");
    // The message has to name the path, so that the user can see which file was refused.
    EXPECT_NE(reply.errorMessage().indexOf("missing-folder"), -1) << reply.errorMessage().toStdString();
    // The curve and the mode stay in place after the failed write. The error therefore does not
    // mean that nothing changed: the channel runs the curve, but the file does not have it.
    EXPECT_EQ(curves.curves[1], CurveOfMap());
    EXPECT_EQ(control.Overview().readings.modes[1], cmCurve);
}

// Without curves behind it (a service attached without them) the methods say so.
TEST_F(WindowContract, CurveMethodsWithoutCurvesAreUnavailable) {
    // Runs on the plain fixture, whose target has neither of the curve callbacks. Both calls have
    // valid arguments, so the missing curves are the reason for the error.
    for (const auto& [method, arguments] :
         {std::pair<QString, QVariantList>{"SoftwareCurve", {1u}},
          std::pair<QString, QVariantList>{"SaveSoftwareCurve", {1u, CurveMap()}}}) {
        const QDBusMessage reply = Call(method, arguments);
        EXPECT_EQ(reply.errorName(), "org.kovarin.Controller1.Error.Unavailable") << method.toStdString();
        EXPECT_EQ(reply.errorMessage(), "software curves are unavailable") << method.toStdString();
    }
    EXPECT_TRUE(queue.Contents().empty());
}

// ---- Reset hardware keeps the setup as a profile first --------------------------------------------

class WindowContractReset : public WindowContract {
protected:
    void SetUp() override {
        // The base setup seeds and registers; the target attached afterwards adds the profiles,
        // which the ResetHardware row of GoodCases does without.
        WindowContract::SetUp();
        TControllerService::TTarget target;
        target.control = &control;
        target.profiles = &profiles;
        target.profilesChanged = [this] { ++profilesChanged; };
        // A fixed time gives the backup a name that is known beforehand, and puts both resets of
        // the first test in the same minute.
        target.now = test::ResetMoment;
        service.Attach(std::move(target));
    }

    test::TTempDir dir;
    TIniFile settings{dir.Path("kovarin-controller.INI")};
    test::TVirtualClock clock;
    // Comes after the control, state, settings and clock that it is built on, so these exist
    // before it and are destroyed after it.
    TProfileOperations profiles{control, state, settings, TProfileStore(dir.Path("profiles")), clock};
    int profilesChanged = 0;
};

// A second reset within the same minute keeps the first backup, which holds the setup from before
// both; each reset goes out.
TEST_F(WindowContractReset, KeepsTheSetupAsAProfileBeforeTheReset) {
    // Taken before the first reset, for comparison with the stored backup at the end.
    const TProfile before = control.CaptureProfile();
    const QDBusMessage reply = Call(QStringLiteral("ResetHardware"), {});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // The reply carries the name of the backup, so the caller can tell the user where the old
    // setup went. The time has a hyphen in place of the colon.
    EXPECT_EQ(reply.arguments().value(0).toString(), "Before reset 2027-01-04 03-41");
    EXPECT_EQ(queue.Contents(), (std::vector<TCommandPair>{{cmdResetHardware, NoArgument}}));
    EXPECT_EQ(profilesChanged, 1);

    {
        // The device has been read again after the reset (changes wait until then), and says
        // what a device after its reset might say.
        TDeviceState::TLocked model(state);
        model->resetting = false;
        // The seeded value was 200, so a backup taken now would differ from the first one. Without
        // this change the test could not tell whether the first backup had been overwritten.
        model->pwmFrequency = 100;
    }
    // Removes the first reset command, so the check below counts the second one alone.
    queue.Clear();
    const QDBusMessage again = Call(QStringLiteral("ResetHardware"), {});
    ASSERT_EQ(again.type(), QDBusMessage::ReplyMessage) << again.errorMessage().toStdString();
    EXPECT_EQ(again.arguments().value(0).toString(), "Before reset 2027-01-04 03-41");
    EXPECT_EQ(queue.Contents(), (std::vector<TCommandPair>{{cmdResetHardware, NoArgument}}));

    // Reads the backup back from the folder. It must still equal the setup from before the first
    // reset, even though the second call gave the same name.
    const TProfileLoad kept = profiles.Store().Load("Before reset 2027-01-04 03-41");
    ASSERT_TRUE(kept.Ok()) << kept.reason;
    EXPECT_EQ(kept.profile, before);
}

// A backup that cannot be written stops the reset: the device keeps its setup.
TEST_F(WindowContractReset, IsNotSentWhenTheBackupCannotBeSaved) {
    // A plain file under the folder's name keeps the profile from being stored. The stream is a
    // temporary and closes at the end of the statement, so the file is on disk before the call.
    std::ofstream(dir.Path("profiles")) << "a file where the folder should be";
    const QDBusMessage reply = Call(QStringLiteral("ResetHardware"), {});
    EXPECT_EQ(reply.errorName(), "org.kovarin.Controller1.Error.Failed");
    // Only the start is compared, since the rest gives the reason for the failed write.
    EXPECT_TRUE(reply.errorMessage().startsWith(
        "the current setup could not be saved as a profile, so the hardware was not reset: "))
        << reply.errorMessage().toStdString();
    // No reset command may be waiting: the backup comes first, and its failure ends the call.
    EXPECT_TRUE(queue.Contents().empty());
}

} // namespace
} // namespace kovarin
