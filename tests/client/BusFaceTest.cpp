// SPDX-License-Identifier: GPL-3.0-or-later
// The controller's face over the bus against a real service on the test's private session bus:
// each change reaches the service's model, queue and settings file exactly as the same change
// through the in-process face reaches its own; refusals come back as the in-process face gives them;
// beats arrive once per heartbeat and only while the face is subscribed; and the face follows the
// service as it goes, comes back, or speaks another version.

#include "client/BusFace.h"
#include "ServiceSide.h"
#include "SnapshotSupport.h"
#include "client/ServiceLink.h"
#include "core/Controller.h"
#include "core/InProcessFace.h"
#include "remote/ControllerService.h"
#include "remote/FaceSnapshotCodec.h"
#include "remote/Status.h"
#include "settings/ProfileOperations.h"
#include "settings/ProgramSettings.h"
#include "tests/remote/BusTestSupport.h"
#include "tests/support/DialogSaves.h"
#include "tests/support/ReadDevice.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualClock.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kovarin {
namespace {

const QString ClientName = QStringLiteral("test-client");

// A device read in full with a setup of its own, so that each change changes something.
void Seed(TDeviceState& state) {
    TDeviceState::TLocked model(state);
    model->portPath = "/dev/ttyUSB4";
    for (int s = 0; s < SensorCount; ++s) {
        model->sensors[s].name.Set("Sensor " + std::to_string(s + 1));
        model->sensors[s].scaleFactor = 100.0f;
        model->sensors[s].scaledTemp = 25.5f + static_cast<float>(s);
    }
    for (int c = 0; c < ChannelCount; ++c) {
        TChannelData& channel = model->channels[c];
        channel.name.Set("Fan " + std::to_string(c + 1));
        channel.curveTemp = {0, 20, 30, 40, 50, 60};
        channel.curvePower = {0, 10, 20, 30, 40, 50};
        channel.tempMax = 70.0f;
        channel.tempWarn = 80.0f;
        channel.hysteresis = 5.0f;
        channel.sensorIndex = static_cast<int16_t>(c + 1);
        channel.outputLevel = static_cast<int16_t>(30 + c);
        channel.rpm = 1000 + c;
        TEffectData& effect = model->effects[c];
        effect.randomness = 10;
        effect.ticksHigh = effect.ticksLow = effect.increment = effect.decrement = 5;
        effect.ticksPerIncrement = effect.ticksPerDecrement = 5;
    }
    model->channels[1].mode = cmManual;
    model->channels[1].manualPower = 40;
    model->channels[1].outputLevel = 55; // a channel save moves its control there and sends it
    model->stepLimit = 30;
    model->stepUp = 8;
    model->stepDown = 1;
    model->pwmFrequency = 200;
}

// What a change may alter in a model, for comparing two models.
std::string PictureOf(const TDeviceControl& control) {
    const TProfile profile = control.CaptureProfile();
    const TSensorView sensors = control.Sensors();
    const TFanView fans = control.Fans();
    const TGeneralSettings general = control.GeneralSettings();
    const TEffectSettings effects = control.EffectSettings();
    const TDeviceOverview overview = control.Overview();
    std::string picture;
    const auto add = [&picture](const auto& value) { picture += std::to_string(value) + ' '; };
    for (int c = 0; c < ChannelCount; ++c) {
        const TProfileChannel& channel = profile.channels[c];
        add(channel.mode);
        add(channel.manualPower);
        add(channel.monitorRpm);
        add(channel.effectKind);
        add(channel.randomness);
        add(channel.ticksHigh);
        add(effects.effects[c].ticksLow);
        add(effects.effects[c].increment);
        add(effects.effects[c].decrement);
        add(effects.effects[c].ticksPerIncrement);
        add(effects.effects[c].ticksPerDecrement);
        add(overview.readings.shownPower[c]);
        add(overview.sensorIndex[c]);
        picture += fans.setup.names[c] + ' ';
        const std::optional<TChannelSettings> settings = control.ChannelSettings(c);
        for (int p = 0; p < CurvePointCount; ++p) {
            add(settings->curveTemp[p]);
            add(settings->curvePower[p]);
        }
        add(settings->fullPowerTemp);
        add(settings->alarmTemp);
        add(settings->hysteresis);
    }
    for (int s = 0; s < SensorCount; ++s) {
        picture += sensors.settings.names[s] + ' ';
        add(sensors.settings.scaleFactors[s]);
    }
    add(fans.setup.stepLimit.value_or(-1));
    add(fans.setup.stepUp.value_or(-1));
    add(fans.setup.stepDown.value_or(-1));
    add(general.visualAlarm);
    add(general.audibleAlarm);
    add(general.pwmFrequency);
    add(general.loadHidden);
    add(overview.resetting);
    return picture;
}

std::string FileText(const std::string& path) {
    return std::filesystem::exists(path) ? test::ReadFile(path) : std::string("(none)");
}

// The service's side: its model, queue and settings file, and the service itself on its thread.
class TServiceSide {
public:
    explicit TServiceSide(const std::string& settingsPath) : settings(settingsPath) { Seed(state); }
    ~TServiceSide() { Stop(); }

    void Start() {
        thread.Run([this] {
            connection.emplace(
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("test-service")));
            service = std::make_unique<TControllerService>();
            registration = service->Register(*connection);
            service->Attach(Target());
        });
    }

    // The service ends: its object and its name leave the bus.
    void Stop() {
        thread.Run([this] { service.reset(); });
    }

    // One heartbeat of the controller: one copy of the model for the service to publish.
    void Beat(const QStringList& alarmWords = {}, bool alarmsChanged = false) {
        thread.Run([&] { service->PublishChanges(control.TakeSnapshot(), alarmWords, alarmsChanged); });
    }

    void Run(const std::function<void(TControllerService&)>& work) {
        thread.Run([&] { work(*service); });
    }

    std::size_t Subscribers() {
        std::size_t count = 0;
        thread.Run([&] { count = service->SubscriberCount(); });
        return count;
    }

    // Sends `member` from the service's own connection, as the service would.
    void Signal(const char* member, const QVariantList& arguments) {
        thread.Run([&] {
            QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(bus::ObjectPath),
                                                             QString::fromLatin1(bus::InterfaceName),
                                                             QString::fromLatin1(member));
            signal.setArguments(arguments);
            connection->send(signal);
        });
    }

    test::TServiceThread& Thread() { return thread; }

    test::TReadDeviceState state;
    TCommandQueue queue;
    TDeviceControl control{state, queue};
    TIniFile settings;
    std::optional<TControllerService::TRegistration> registration;
    std::vector<bool> notificationsSet;     // what SetNotificationsOn handed to the alarms
    TProfileOperations* profiles = nullptr; // set before Start

private:
    TControllerService::TTarget Target() {
        TControllerService::TTarget target;
        target.control = &control;
        target.profiles = profiles;
        target.keepSettings = [this](TSettingsPart part) { return KeepSettingsPart(part, state, settings); };
        target.notificationsOn = [this] { return ReadDesktopNotifications(settings); };
        target.setNotificationsOn = [this](bool on) -> std::optional<QString> {
            notificationsSet.push_back(on);
            try {
                SaveDesktopNotifications(on, settings);
            } catch (const TSettingsWriteError& error) {
                return QString::fromStdString(error.what());
            }
            return std::nullopt;
        };
        target.settingsPath = QString::fromStdString(settings.Path());
        return target;
    }

    test::TServiceThread thread;
    std::optional<QDBusConnection> connection;
    std::unique_ptr<TControllerService> service;
};

// A window's face over the bus, and what it heard.
struct TClientSide {
    explicit TClientSide(const QDBusConnection& connection) : link(connection), face(link) {
        QObject::connect(&face.Signals(), &TControllerFaceSignals::heartbeat, &face.Signals(),
                         [this](const TFaceSnapshot& snapshot, bool changed) {
                             beats.push_back(snapshot);
                             alarmsChanged.push_back(changed);
                         });
        QObject::connect(&face.Signals(), &TControllerFaceSignals::reachChanged, &face.Signals(),
                         [this] { reaches.push_back(face.Reach()); });
        QObject::connect(&face.Signals(), &TControllerFaceSignals::linkChanged, &face.Signals(),
                         [this] { ++linkChanges; });
        QObject::connect(&face.Signals(), &TControllerFaceSignals::started, &face.Signals(),
                         [this] { ++starts; });
        QObject::connect(&face.Signals(), &TControllerFaceSignals::profilesChanged, &face.Signals(),
                         [this] { ++profileChanges; });
        QObject::connect(&face.Signals(), &TControllerFaceSignals::refreshCompleted, &face.Signals(),
                         [this](const TChannelSetup& setup, bool) { refreshes.push_back(setup); });
        link.Probe();
    }

    TServiceLink link;
    TBusFace face;
    std::vector<TFaceSnapshot> beats;
    std::vector<bool> alarmsChanged;
    std::vector<TFaceReach> reaches;
    std::vector<TChannelSetup> refreshes;
    int linkChanges = 0;
    int starts = 0;
    int profileChanges = 0;
};

class BusFace : public ::testing::Test {
protected:
    void SetUp() override {
        Seed(reference);
        service.Start();
        ASSERT_EQ(service.registration, TControllerService::TRegistration::Registered);
        Connect();
        ASSERT_EQ(client->face.Reach(), TFaceReach::Present);
        ASSERT_EQ(service.Subscribers(), 1u);
        // The subscription's copy of the model takes the heartbeat's step (Auto channels' controls
        // follow their levels); the window's own process takes the same at its beats.
        inProcess.TakeSnapshot();
    }

    void TearDown() override { Disconnect(); }

    void Connect() { client.emplace(test::ClientConnection()); }

    // The client's connection closes, as when its window ends.
    void Disconnect() {
        client.reset();
        QDBusConnection::disconnectFromBus(ClientName);
    }

    // One heartbeat, and its arrival at the face.
    bool BeatArrives() {
        const std::size_t before = client->beats.size();
        service.Beat();
        return test::WaitUntil([&] { return client->beats.size() > before; });
    }

    test::TTempDir dir;
    TServiceSide service{dir.Path("service.ini")};
    std::optional<TClientSide> client;

    // The window's own process, changed through the in-process face as the window changes it.
    test::TReadDeviceState reference;
    TCommandQueue referenceQueue;
    TDeviceControl referenceControl{reference, referenceQueue};
    TIniFile referenceSettings{dir.Path("window.ini")};
    TInProcessFace inProcess{TInProcessParts{reference, referenceControl, referenceSettings}};
};

// ---- Each change as in one process ------------------------------------------------------------------

struct TChange {
    const char* name;
    std::function<bool(IControllerFace&)> make;
    // The member returns whether the change was taken; a void one's lambda says true.
    bool tells = true;
};

const std::vector<TChange>& Changes() {
    static const std::vector<TChange> changes{
        {"ChannelSettings",
         [](IControllerFace& f) {
             const bool saved = f.SaveChannelSettings(1, test::ChannelSave());
             f.RestoreChannelSetup(); // what the main window does after the dialog's save
             return saved;
         }},
        {"Sensors", [](IControllerFace& f) { return f.SaveSensors(test::SensorSave(), {}); }},
        {"FanSetup", [](IControllerFace& f) { return f.SaveFanSetup(test::FanSave(40, 9, 2), {}); }},
        // Empty fields and values below the minimum fall back as the dialog's fields do.
        {"FanSetupFallsBack",
         [](IControllerFace& f) { return f.SaveFanSetup(test::FanSave(std::nullopt, 0, std::nullopt), {}); }},
        {"GeneralSettings",
         [](IControllerFace& f) {
             return f.SaveGeneralSettings({true, false, 250, true}, {});
         }},
        {"EffectKinds",
         [](IControllerFace& f) {
             f.ChooseEffectKinds({2, -1, 1, 0});
             return true;
         },
         false},
        {"EffectRandomness", [](IControllerFace& f) { return f.SetEffectRandomness(2, 50); }},
        {"EffectSetting",
         [](IControllerFace& f) {
             return f.SetEffectSetting(&TEffectData::ticksPerDecrement, {1, 100, 7, 8});
         }},
        {"SaveEffects",
         [](IControllerFace& f) {
             return f.SetEffectSetting(&TEffectData::ticksHigh, {9, 8, 7, 6}) && f.SaveEffects({});
         }},
        {"SetModeManual", [](IControllerFace& f) { return f.SetMode(0, cmManual); }},
        {"SetModeEffect", [](IControllerFace& f) { return f.SetMode(2, cmEffect); }},
        {"SetModeAuto", [](IControllerFace& f) { return f.SetMode(1, cmAuto); }},
        {"MovePowerControl", [](IControllerFace& f) { return f.MovePowerControl(1, 77); }},
        // The power control of a channel put in Manual a moment ago, before the next beat.
        {"ModeThenPower",
         [](IControllerFace& f) { return f.SetMode(0, cmManual) && f.MovePowerControl(0, 66); }},
        {"ResetHardware",
         [](IControllerFace& f) {
             f.ResetHardware();
             return true;
         },
         false},
        {"RequestRawTemperatures",
         [](IControllerFace& f) {
             f.RequestRawTemperatures();
             return true;
         },
         false},
        {"RequestFanFeedback",
         [](IControllerFace& f) {
             f.RequestFanFeedback();
             return true;
         },
         false},
        {"NotificationsOn",
         [](IControllerFace& f) {
             f.SaveNotificationsOn(true);
             return f.NotificationsOn();
         }},
    };
    return changes;
}

class BusFaceChanges : public BusFace, public ::testing::WithParamInterface<TChange> {};

TEST_P(BusFaceChanges, AsThroughTheInProcessFace) {
    const bool overTheBus = GetParam().make(client->face);
    const bool inOneProcess = GetParam().make(inProcess);
    EXPECT_TRUE(inOneProcess) << "the change itself is refused";
    EXPECT_EQ(overTheBus, inOneProcess);
    EXPECT_EQ(service.queue.Contents(), referenceQueue.Contents());
    EXPECT_EQ(PictureOf(service.control), PictureOf(referenceControl));
    EXPECT_EQ(FileText(service.settings.Path()), FileText(referenceSettings.Path()));
}

INSTANTIATE_TEST_SUITE_P(Table, BusFaceChanges, ::testing::ValuesIn(Changes()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Refusals as in one process ----------------------------------------------------------------------

const std::vector<TChange>& Refusals() {
    static const std::vector<TChange> refusals{
        {"CurveWithoutACurve", [](IControllerFace& f) { return f.SetMode(0, cmCurve); }},
        {"ModeOfChannel5", [](IControllerFace& f) { return f.SetMode(4, cmAuto); }},
        {"ModeOfChannelMinus1", [](IControllerFace& f) { return f.SetMode(-1, cmAuto); }},
        {"UnknownMode", [](IControllerFace& f) { return f.SetMode(0, static_cast<TChannelMode>(9)); }},
        // An Auto channel's control only shows where it was moved; nothing goes to the device.
        {"PowerOfAnAutoChannel", [](IControllerFace& f) { return f.MovePowerControl(0, 50); }},
        {"PowerAbove100", [](IControllerFace& f) { return f.MovePowerControl(1, 101); }},
        {"PowerOfChannel5", [](IControllerFace& f) { return f.MovePowerControl(4, 50); }},
        {"AlarmBelowFullPower",
         [](IControllerFace& f) {
             TChannelSettings settings = test::ChannelSave();
             settings.alarmTemp = 60;
             return f.SaveChannelSettings(0, settings);
         }},
        {"ChannelSettingsOfChannelMinus1",
         [](IControllerFace& f) { return f.SaveChannelSettings(-1, test::ChannelSave()); }},
        {"SensorNine",
         [](IControllerFace& f) {
             TChannelSettings settings = test::ChannelSave();
             settings.sensorIndex = 9;
             return f.SaveChannelSettings(0, settings);
         }},
        {"ScaleFactor256",
         [](IControllerFace& f) {
             TSensorSettings settings = test::SensorSave();
             settings.scaleFactors[2] = 256;
             return f.SaveSensors(settings, {});
         }},
        {"ScaleFactorNegative",
         [](IControllerFace& f) {
             TSensorSettings settings = test::SensorSave();
             settings.scaleFactors[0] = -1;
             return f.SaveSensors(settings, {});
         }},
        {"PwmBelow100",
         [](IControllerFace& f) {
             return f.SaveGeneralSettings({true, true, 99, false}, {});
         }},
        {"RandomnessOfChannel5", [](IControllerFace& f) { return f.SetEffectRandomness(4, 10); }},
        {"NotATickSetting",
         [](IControllerFace& f) {
             return f.SetEffectSetting(&TEffectData::randomness, {1, 1, 1, 1});
         }},
    };
    return refusals;
}

class BusFaceRefusals : public BusFace, public ::testing::WithParamInterface<TChange> {};

TEST_P(BusFaceRefusals, AsThroughTheInProcessFace) {
    const std::string before = PictureOf(service.control);
    EXPECT_FALSE(GetParam().make(inProcess)) << "the in-process face takes it";
    EXPECT_FALSE(GetParam().make(client->face));
    EXPECT_TRUE(service.queue.Contents().empty());
    EXPECT_TRUE(referenceQueue.Contents().empty());
    EXPECT_EQ(PictureOf(service.control), before);
    EXPECT_EQ(FileText(service.settings.Path()), "(none)");
    EXPECT_EQ(client->face.ChangeRefusal(), TChangeRefusal::None);
}

INSTANTIATE_TEST_SUITE_P(Table, BusFaceRefusals, ::testing::ValuesIn(Refusals()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- While the device takes no change --------------------------------------------------------------

struct TNotReady {
    const char* name;
    std::function<void(TDeviceModel&)> make;
    TChangeRefusal refusal;
};

class BusFaceNotReady : public BusFace, public ::testing::WithParamInterface<TNotReady> {};

// The service refuses the save; the face says why as the in-process face does, at once from the
// refusal and from the next beat on, so that the window shows the same text.
TEST_P(BusFaceNotReady, RefusesWithTheInProcessReason) {
    GetParam().make(*TDeviceState::TLocked(service.state));
    GetParam().make(*TDeviceState::TLocked(reference));
    ASSERT_EQ(inProcess.ChangeRefusal(), GetParam().refusal);
    EXPECT_FALSE(client->face.SaveSensors(test::SensorSave(), {}));
    EXPECT_EQ(client->face.ChangeRefusal(), GetParam().refusal) << "at the refusal";
    EXPECT_TRUE(service.queue.Contents().empty());
    EXPECT_EQ(FileText(service.settings.Path()), "(none)");
    ASSERT_TRUE(BeatArrives());
    EXPECT_EQ(client->face.ChangeRefusal(), GetParam().refusal) << "from the beat";
    EXPECT_EQ(client->face.RefreshDone(), inProcess.RefreshDone());
}

INSTANTIATE_TEST_SUITE_P(
    Table, BusFaceNotReady,
    ::testing::Values(
        TNotReady{"Disconnected", [](TDeviceModel& m) { m.linkState = TLinkState::Lost; },
                  TChangeRefusal::Disconnected},
        TNotReady{"NotResponding", [](TDeviceModel& m) { m.linkState = TLinkState::NotResponding; },
                  TChangeRefusal::NotResponding},
        TNotReady{"Refreshing", [](TDeviceModel& m) { m.refreshStage = TRefreshStage::Reading; },
                  TChangeRefusal::NotReady},
        TNotReady{"Resetting", [](TDeviceModel& m) { m.resetting = true; }, TChangeRefusal::NotReady}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The settings file cannot be written ----------------------------------------------------------

// The save stops where the in-process save stops, and `failed` hears the same path.
TEST(BusFaceFailedWrite, NamesTheFileAsInOneProcess) {
    test::TTempDir dir;
    const std::string unwritable = dir.Path("missing/kovarin.ini");
    TServiceSide service(unwritable);
    service.Start();
    ASSERT_EQ(service.registration, TControllerService::TRegistration::Registered);
    std::optional<TClientSide> client(std::in_place, test::ClientConnection());
    ASSERT_EQ(client->face.Reach(), TFaceReach::Present);

    test::TReadDeviceState reference;
    Seed(reference);
    TCommandQueue referenceQueue;
    TDeviceControl referenceControl{reference, referenceQueue};
    TIniFile referenceSettings{unwritable};
    TInProcessFace inProcess{TInProcessParts{reference, referenceControl, referenceSettings}};
    inProcess.TakeSnapshot(); // the heartbeat's step, as the subscription took it

    std::vector<std::string> overTheBus;
    std::vector<std::string> inOneProcess;
    const auto save = [](IControllerFace& face, std::vector<std::string>& paths) {
        const TSettingsFailure failed = [&paths](const TSettingsWriteError& error) {
            paths.push_back(error.Path());
        };
        return std::vector<bool>{
            face.SaveSensors(test::SensorSave(), failed), face.SaveFanSetup(test::FanSave(40, 9, 2), failed),
            face.SaveGeneralSettings({true, true, 150, true}, failed), face.SaveEffects(failed)};
    };
    EXPECT_EQ(save(client->face, overTheBus), save(inProcess, inOneProcess));
    EXPECT_EQ(overTheBus, inOneProcess);
    ASSERT_EQ(overTheBus.size(), 4u);
    EXPECT_EQ(service.queue.Contents(), referenceQueue.Contents());
    EXPECT_EQ(PictureOf(service.control), PictureOf(referenceControl));

    // The tray's switch: the alarms take it, and the window hears why the file kept nothing.
    std::optional<std::string> thrown;
    try {
        client->face.SaveNotificationsOn(true);
    } catch (const TSettingsWriteError& error) {
        thrown = error.Path();
    }
    std::optional<std::string> thrownInOneProcess;
    try {
        inProcess.SaveNotificationsOn(true);
    } catch (const TSettingsWriteError& error) {
        thrownInOneProcess = error.Path();
    }
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown, thrownInOneProcess);
    EXPECT_EQ(service.notificationsSet, std::vector<bool>{true});
    client.reset();
    QDBusConnection::disconnectFromBus(ClientName);
}

// ---- What the face reads ----------------------------------------------------------------------------

// The dialogs' readers ask the service once each, and answer what the in-process face answers.
TEST_F(BusFace, ReadersAnswerAsInOneProcess) {
    TDeviceState::TLocked(service.state)->sensors[3].rawTemp = 41.5f;
    TDeviceState::TLocked(reference)->sensors[3].rawTemp = 41.5f;
    const TSensorView sensors = client->face.Sensors();
    const TSensorView expected = inProcess.Sensors();
    EXPECT_EQ(sensors.settings.names, expected.settings.names);
    EXPECT_EQ(sensors.settings.scaleFactors, expected.settings.scaleFactors);
    EXPECT_EQ(sensors.rawTemps, expected.rawTemps);
    for (int c = 0; c < ChannelCount; ++c) {
        const std::optional<TChannelSettings> channel = client->face.ChannelSettings(c);
        const std::optional<TChannelSettings> expectedChannel = inProcess.ChannelSettings(c);
        ASSERT_TRUE(channel);
        EXPECT_EQ(channel->curveTemp, expectedChannel->curveTemp);
        EXPECT_EQ(channel->curvePower, expectedChannel->curvePower);
        EXPECT_EQ(channel->fullPowerTemp, expectedChannel->fullPowerTemp);
        EXPECT_EQ(channel->alarmTemp, expectedChannel->alarmTemp);
        EXPECT_EQ(channel->hysteresis, expectedChannel->hysteresis);
        EXPECT_EQ(channel->sensorIndex, expectedChannel->sensorIndex);
    }
    EXPECT_EQ(client->face.ChannelSettings(4), std::nullopt);
    const TEffectSettings effects = client->face.EffectSettings();
    const TEffectSettings expectedEffects = inProcess.EffectSettings();
    EXPECT_EQ(effects.kinds, expectedEffects.kinds);
    for (int c = 0; c < ChannelCount; ++c) {
        EXPECT_EQ(effects.effects[c].randomness, expectedEffects.effects[c].randomness);
        EXPECT_EQ(effects.effects[c].ticksPerIncrement, expectedEffects.effects[c].ticksPerIncrement);
    }
    EXPECT_EQ(client->face.SettingsPath(), service.settings.Path());
    EXPECT_EQ(client->face.NotificationsOn(), inProcess.NotificationsOn());
    EXPECT_EQ(client->face.StartsOnLogin(), std::nullopt);
    EXPECT_TRUE(client->face.OverTheBus());
    ASSERT_NE(client->face.Profiles(), nullptr);
    EXPECT_EQ(client->face.Profiles()->List(), std::vector<std::string>{});
    ASSERT_NE(client->face.Alarms(), nullptr);
    EXPECT_TRUE(client->face.Alarms()->Active().empty());
}

// The snapshot taken at the subscription is the service's model as the in-process face reads it.
TEST_F(BusFace, TheSnapshotIsTheModelsAsInOneProcess) {
    ASSERT_TRUE(BeatArrives());
    EXPECT_EQ(test::Differences(client->face.TakeSnapshot(), inProcess.TakeSnapshot()), "");
    EXPECT_EQ(test::Differences(client->beats.back(), inProcess.TakeSnapshot()), "");
}

// Every field of a beat crosses the bus; a beat that cannot be read is left out whole.
TEST_F(BusFace, EveryFieldOfABeatCrossesTheBus) {
    const TFaceSnapshot full = test::FullSnapshot();
    service.Signal("Beat", {EncodeFaceSnapshot(full), QStringList{"stall:2"}, true});
    ASSERT_TRUE(test::WaitUntil([&] { return client->beats.size() == 1; }));
    EXPECT_EQ(test::Differences(client->face.TakeSnapshot(), full), "");
    EXPECT_EQ(client->alarmsChanged, std::vector<bool>{true});

    QVariantMap spoiled = EncodeFaceSnapshot(TFaceSnapshot{});
    spoiled["overview.rpm"] = QVariant::fromValue(QList<double>{1, 2, 3, 4}); // "ad" for "ai"
    service.Signal("Beat", {spoiled, QStringList{}, false});
    service.Signal("Beat", {EncodeFaceSnapshot(full), QStringList{}, false});
    ASSERT_TRUE(test::WaitUntil([&] { return client->beats.size() >= 2; }));
    EXPECT_EQ(client->beats.size(), 2u);
    EXPECT_EQ(test::Differences(client->face.TakeSnapshot(), full), "");
}

// ---- One Beat per heartbeat, only while subscribed --------------------------------------------------

class BusFaceBeats : public BusFace {
protected:
    void SetUp() override {
        BusFace::SetUp();
        ASSERT_TRUE(listener.isConnected());
        ASSERT_TRUE(listener.connect(QString(), QString::fromLatin1(bus::ObjectPath),
                                     QString::fromLatin1(bus::InterfaceName), QStringLiteral("Beat"), &heard,
                                     SLOT(Receive(QDBusMessage))));
    }

    void TearDown() override {
        BusFace::TearDown();
        QDBusConnection::disconnectFromBus(QStringLiteral("test-listener"));
    }

    // Every Beat the service has sent so far has reached the listener: the service answers this
    // call after them, on the same connection, and the bus keeps their order.
    std::size_t BeatsHeard() {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(bus::ServiceName), QString::fromLatin1(bus::ObjectPath),
            QString::fromLatin1(bus::PropertiesInterface), QStringLiteral("Get"));
        call << QString::fromLatin1(bus::InterfaceName) << QStringLiteral("InterfaceVersion");
        EXPECT_EQ(listener.call(call).type(), QDBusMessage::ReplyMessage);
        QCoreApplication::processEvents();
        return heard.received.size();
    }

    QDBusConnection listener =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("test-listener"));
    test::TSignalRecorder heard;
};

TEST_F(BusFaceBeats, OnePerHeartbeatWhileSubscribed) {
    constexpr std::size_t Heartbeats = 3;
    for (std::size_t beat = 0; beat < Heartbeats; ++beat) {
        service.Beat({QStringLiteral("overtemp:1")}, beat == 1);
    }
    ASSERT_TRUE(test::WaitUntil([&] { return client->beats.size() == Heartbeats; }));
    EXPECT_EQ(BeatsHeard(), Heartbeats);
    // The first beat brings the client its first alarm, the second one the service's own word that
    // the alarms may have changed; the third changes nothing.
    EXPECT_EQ(client->alarmsChanged, (std::vector<bool>{true, true, false}));
    ASSERT_EQ(heard.received.size(), Heartbeats);
    EXPECT_EQ(heard.received[0].arguments().value(1).toStringList(), QStringList{"overtemp:1"});

    // The window ends: its connection closes, and the service stops beating for it.
    Disconnect();
    ASSERT_TRUE(test::WaitUntil([&] { return service.Subscribers() == 0; }));
    for (std::size_t beat = 0; beat < Heartbeats; ++beat) {
        service.Beat();
    }
    EXPECT_EQ(BeatsHeard(), Heartbeats);
}

// A service nobody has subscribed to sends no Beat at all.
TEST_F(BusFaceBeats, NoneBeforeAnyoneSubscribes) {
    Disconnect();
    ASSERT_TRUE(test::WaitUntil([&] { return service.Subscribers() == 0; }));
    const std::size_t before = BeatsHeard();
    service.Beat();
    service.Beat();
    EXPECT_EQ(BeatsHeard(), before);
    Connect();
    service.Beat();
    EXPECT_EQ(BeatsHeard(), before + 1);
}

// The events between the beats: the start-up done, a full refresh taken in.
TEST_F(BusFace, StartAndRefreshReachTheWindow) {
    service.Run([](TControllerService& s) { s.AnnounceStarted(); });
    ASSERT_TRUE(test::WaitUntil([&] { return client->starts == 2; }))
        << "the subscription's start, then this one";
    {
        TDeviceState::TLocked model(service.state);
        model->channels[3].mode = cmManual;
        model->channels[3].shownPower = 64;
        model->channels[3].sensorIndex = 7;
    }
    service.Run([](TControllerService& s) { s.AnnounceRefreshCompleted({}, true); });
    ASSERT_TRUE(test::WaitUntil([&] { return client->refreshes.size() == 2; }))
        << "the subscription's, for a device read already, then this one";
    EXPECT_EQ(client->refreshes[0].modes[3], cmAuto);
    EXPECT_EQ(client->refreshes[1].modes[3], cmManual);
    EXPECT_EQ(client->refreshes[1].shownPower[3], 64);
    EXPECT_EQ(client->refreshes[1].sensorIndex[3], 7);
    EXPECT_EQ(client->face.Overview().readings.modes[3], cmManual);
}

// A service found in the middle of its full refresh: the window waits for the refresh's end.
TEST_F(BusFace, ASubscriptionDuringARefreshWaitsForItsEnd) {
    ASSERT_EQ(client->refreshes.size(), 1u);
    service.Stop();
    ASSERT_TRUE(test::WaitUntil([&] { return client->face.Reach() == TFaceReach::Stopped; }));
    TDeviceState::TLocked(service.state)->refreshStage = TRefreshStage::Reading;
    service.Start();
    ASSERT_TRUE(test::WaitUntil([&] { return client->face.Reach() == TFaceReach::Present; }));
    EXPECT_FALSE(client->face.RefreshDone());
    EXPECT_EQ(client->refreshes.size(), 1u);
    TDeviceState::TLocked(service.state)->refreshStage = TRefreshStage::Done;
    service.Run([](TControllerService& s) { s.AnnounceRefreshCompleted({}, false); });
    ASSERT_TRUE(test::WaitUntil([&] { return client->refreshes.size() == 2; }));
    EXPECT_TRUE(client->face.RefreshDone());
}

TEST_F(BusFace, ALinkChangeInABeatIsALinkChange) {
    ASSERT_TRUE(BeatArrives());
    const int before = client->linkChanges;
    TDeviceState::TLocked(service.state)->linkState = TLinkState::NotResponding;
    ASSERT_TRUE(BeatArrives());
    EXPECT_EQ(client->linkChanges, before + 1);
    ASSERT_TRUE(BeatArrives());
    EXPECT_EQ(client->linkChanges, before + 1) << "a beat that changes nothing of the link";
    EXPECT_EQ(client->face.Overview().linkState, TLinkState::NotResponding);
}

// A profile that a script saves or deletes through the service reaches the window's tray.
TEST(BusFaceProfiles, ChangesByAScriptReachTheWindow) {
    test::TTempDir dir;
    TServiceSide service(dir.Path("service.ini"));
    test::TVirtualClock clock;
    TProfileOperations profiles{service.control, service.state, service.settings,
                                TProfileStore(dir.Path("profiles")), clock};
    service.profiles = &profiles;
    service.Start();
    std::optional<TClientSide> client(std::in_place, test::ClientConnection());
    ASSERT_EQ(client->face.Reach(), TFaceReach::Present);

    QDBusConnection script =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("test-script"));
    const auto call = [&](const char* method) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QString::fromLatin1(bus::ServiceName), QString::fromLatin1(bus::ObjectPath),
            QString::fromLatin1(bus::InterfaceName), QString::fromLatin1(method));
        message << QStringLiteral("Quiet");
        return script.call(message);
    };
    EXPECT_EQ(call("SaveProfile").type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(test::WaitUntil([&] { return client->profileChanges == 1; }));
    EXPECT_EQ(call("DeleteProfile").type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(test::WaitUntil([&] { return client->profileChanges == 2; }));
    service.Stop();
    client.reset();
    QDBusConnection::disconnectFromBus(ClientName);
    QDBusConnection::disconnectFromBus(QStringLiteral("test-script"));
}

// ---- The service goes and comes back -----------------------------------------------------------------

// The changes of the table above, none of which may leave the face while it cannot reach a service:
// the stand-in sees no call but the reads in `mayRead`.
void ExpectNothingSent(IControllerFace& face, const test::TRecordingService& standIn,
                       const std::vector<QString>& mayRead = {}) {
    for (const TChange& change : Changes()) {
        if (std::string(change.name) == "NotificationsOn") {
            face.SaveNotificationsOn(true); // nothing to return: it must send nothing all the same
            continue;
        }
        EXPECT_FALSE(change.make(face) && change.tells) << change.name;
    }
    for (const TChange& refusal : Refusals()) {
        EXPECT_FALSE(refusal.make(face)) << refusal.name;
    }
    for (const QString& call : standIn.Calls()) {
        EXPECT_TRUE(std::find(mayRead.begin(), mayRead.end(), call) != mayRead.end()) << call.toStdString();
    }
}

TEST_F(BusFace, GoneServiceStopsTheFaceAndComesBack) {
    ASSERT_TRUE(BeatArrives());
    const TFaceSnapshot last = client->face.TakeSnapshot();
    service.Stop();
    ASSERT_TRUE(test::WaitUntil([&] { return client->face.Reach() == TFaceReach::Stopped; }));
    EXPECT_EQ(client->reaches, (std::vector<TFaceReach>{TFaceReach::Present, TFaceReach::Stopped}));
    EXPECT_EQ(test::Differences(client->face.TakeSnapshot(), last), "") << "the last snapshot stays";

    {
        // Someone holds the name but cannot say its version yet: the face stays Stopped and sends
        // nothing to it.
        test::TStandIn standIn(service.Thread(), test::TRecordingService::TAnswer::Error);
        ASSERT_TRUE(standIn.Registered());
        ASSERT_TRUE(test::WaitUntil([&] { return standIn.Service().Probes() > 0; }));
        EXPECT_EQ(client->face.Reach(), TFaceReach::Stopped);
        ExpectNothingSent(client->face, standIn.Service());
    }
    ASSERT_TRUE(test::WaitUntil([&] { return client->face.Reach() == TFaceReach::Stopped; }));

    TDeviceState::TLocked(service.state)->channels[0].outputLevel = 93;
    QElapsedTimer sinceReturn;
    sinceReturn.start();
    service.Start();
    ASSERT_TRUE(test::WaitUntil([&] { return client->face.Reach() == TFaceReach::Present; }));
    // Shown for a look; the time is measured, not held to, since the machine may be busy.
    std::printf("Present again %lld ms after the service took its name back\n",
                static_cast<long long>(sinceReturn.elapsed()));
    EXPECT_EQ(client->reaches.back(), TFaceReach::Present);
    EXPECT_EQ(service.Subscribers(), 1u);
    EXPECT_EQ(client->face.Overview().outputLevels[0], 93) << "the snapshot is read again at once";
    ASSERT_TRUE(BeatArrives());
    EXPECT_TRUE(client->face.SetMode(0, cmManual));
    EXPECT_FALSE(service.queue.Contents().empty());
}

// ---- Another version --------------------------------------------------------------------------------

// What a service of another version tells through its first version's properties: readings, modes
// and a link of its own, so that each shows where it lands.
struct TFirstReadings {
    std::array<double, SensorCount> sensorTemps{};
    std::array<double, ChannelCount> channelTemps{};
    std::array<int, ChannelCount> levels{};
    std::array<TChannelMode, ChannelCount> modes{};
    QString link;
    QString port;
};

const TFirstReadings AtStart{{30.5, 31.5, 32.5, 33.5, 34.5, 35.5, 36.5, 37.5},
                             {40.5, 41.5, 42.5, 43.5},
                             {20, 45, 70, 100},
                             {cmAuto, cmManual, cmEffect, cmCurve},
                             QStringLiteral("connected"),
                             QStringLiteral("/dev/ttyACM3")};
const TFirstReadings Changed{{50.0, 51.0, 52.0, 53.0, 54.0, 55.0, 56.0, 57.0},
                             {60.0, 61.0, 62.0, 63.0},
                             {10, 0, 90, 55},
                             {cmManual, cmAuto, cmCurve, cmEffect},
                             QStringLiteral("disconnected"),
                             QStringLiteral("/dev/ttyACM3")};
const QStringList SensorNames{"Probe A", "Probe B", "Probe C", "Probe D",
                              "Probe E", "Probe F", "Probe G", "Probe H"};
const QStringList ChannelNames{"Pump", "Front", "Rear", "Top"};
const QList<int> Speeds{900, 1200, 0, 1750};
const QList<bool> Monitored{true, true, false, true};

QVariantMap PropertiesOf(const TFirstReadings& readings) {
    QList<double> sensors(readings.sensorTemps.begin(), readings.sensorTemps.end());
    QList<double> channels(readings.channelTemps.begin(), readings.channelTemps.end());
    QList<int> levels(readings.levels.begin(), readings.levels.end());
    QStringList modes;
    for (const TChannelMode mode : readings.modes) {
        modes.append(ModeName(mode));
    }
    return {{"Temperatures", QVariant::fromValue(sensors)},
            {"ActiveTemperatures", QVariant::fromValue(channels)},
            {"Levels", QVariant::fromValue(levels)},
            {"Modes", modes},
            {"Link", readings.link},
            {"Port", readings.port}};
}

void ExpectShown(const TDeviceOverview& shown, const TFirstReadings& readings) {
    for (int s = 0; s < SensorCount; ++s) {
        EXPECT_FLOAT_EQ(shown.readings.sensorTemps[s], static_cast<float>(readings.sensorTemps[s])) << s;
    }
    for (int c = 0; c < ChannelCount; ++c) {
        EXPECT_FLOAT_EQ(shown.readings.channelTemps[c], static_cast<float>(readings.channelTemps[c])) << c;
        EXPECT_EQ(shown.outputLevels[c], readings.levels[c]) << c;
        EXPECT_EQ(shown.readings.shownPower[c], readings.levels[c]) << c;
        EXPECT_EQ(shown.readings.modes[c], readings.modes[c]) << c;
    }
    EXPECT_EQ(shown.linkState, readings.link == "connected" ? TLinkState::Connected : TLinkState::Lost);
    EXPECT_EQ(shown.portPath, readings.port.toStdString());
}

// A service of another version: which it is, and whether it tells its fans' speeds (Rotating, Rpm,
// RpmMonitored and Alarms, which a client takes when they are there).
struct TOtherVersion {
    uint version;
    bool fanProperties;

    test::TRecordingService::TAnswer Answer() const {
        return version == 1 ? test::TRecordingService::TAnswer::NoProperty
                            : test::TRecordingService::TAnswer::Version;
    }

    QVariantMap Properties() const {
        QVariantMap properties = PropertiesOf(AtStart);
        properties.insert("SensorNames", SensorNames);
        properties.insert("ChannelNames", ChannelNames);
        if (fanProperties) {
            properties.insert("Rotating", QVariant::fromValue(QList<bool>{true, true, false, true}));
            properties.insert("Rpm", QVariant::fromValue(Speeds));
            properties.insert("RpmMonitored", QVariant::fromValue(Monitored));
            properties.insert("Alarms", QStringList{"stall:3"});
        }
        if (version > ControllerInterfaceVersion) {
            // What a later version may have added or changed: the face must not read it.
            properties.insert("CurveStates", QStringList{"warp", "warp", "warp", "warp"});
            properties.insert("Boost", QVariant::fromValue(7u));
        }
        return properties;
    }
};

// The one read a read-only face makes of a service of another version.
const std::vector<QString> FirstRead{QStringLiteral("org.freedesktop.DBus.Properties.GetAll")};

class BusFaceVersions : public ::testing::TestWithParam<TOtherVersion> {};

// A service of another version is shown, never changed: the face is ReadOnly, names both versions,
// and sends none of its changes (nor a subscription).
TEST_P(BusFaceVersions, MakeTheFaceReadOnly) {
    test::TServiceThread thread;
    const uint version = GetParam().version;
    test::TStandIn standIn(thread, GetParam().Answer(), version, GetParam().Properties());
    ASSERT_TRUE(standIn.Registered());
    {
        TClientSide client(test::ClientConnection());
        EXPECT_EQ(client.face.Reach(), TFaceReach::ReadOnly);
        EXPECT_EQ(client.reaches, std::vector<TFaceReach>{TFaceReach::ReadOnly});
        const std::string reason = client.face.ReadOnlyReason();
        EXPECT_NE(reason.find("version " + std::to_string(version)), std::string::npos) << reason;
        EXPECT_NE(reason.find("version " + std::to_string(ControllerInterfaceVersion)), std::string::npos)
            << reason;
        ExpectNothingSent(client.face, standIn.Service(), FirstRead);
    }
    QDBusConnection::disconnectFromBus(ClientName);
}

// The window goes on showing the service's readings: what the first version's properties say after
// the one read, then each change the service announces; an announcement it cannot read changes
// nothing, and nothing but that read goes to the service.
TEST_P(BusFaceVersions, ShowTheFirstVersionsPropertiesAndFollowTheirChanges) {
    test::TServiceThread thread;
    const TOtherVersion& other = GetParam();
    test::TStandIn standIn(thread, other.Answer(), other.version, other.Properties());
    ASSERT_TRUE(standIn.Registered());
    {
        TClientSide client(test::ClientConnection());
        ASSERT_EQ(client.face.Reach(), TFaceReach::ReadOnly);
        ASSERT_EQ(client.beats.size(), 1u) << "the window repaints from the read";
        ExpectShown(client.face.Overview(), AtStart);
        ExpectShown(client.beats.back().overview, AtStart);
        const TDeviceOverview named = client.face.Overview();
        for (int s = 0; s < SensorCount; ++s) {
            EXPECT_EQ(named.sensorNames[s].Str(), SensorNames[s].toStdString());
        }
        for (int c = 0; c < ChannelCount; ++c) {
            EXPECT_EQ(named.channelNames[c].Str(), ChannelNames[c].toStdString());
            EXPECT_EQ(client.face.Fans().rpm[c], other.fanProperties ? Speeds[c] : 0);
            EXPECT_EQ(client.face.Fans().setup.monitorRpm[c], other.fanProperties && Monitored[c]);
        }
        const std::vector<TAlarm> stalled{{TAlarmKind::Stall, 2}};
        EXPECT_EQ(client.face.Alarms()->Active(), other.fanProperties ? stalled : std::vector<TAlarm>{});
        EXPECT_FALSE(client.face.RefreshDone()) << "a refresh this window cannot know of";
        EXPECT_EQ(client.starts, 1) << "a service that tells its readings has started";

        const int linkChanges = client.linkChanges;
        standIn.Announce(PropertiesOf(Changed));
        ASSERT_TRUE(test::WaitUntil([&] { return client.beats.size() == 2; }));
        ExpectShown(client.face.Overview(), Changed);
        ExpectShown(client.beats.back().overview, Changed);
        EXPECT_EQ(client.linkChanges, linkChanges + 1) << "the device was lost";
        EXPECT_EQ(client.face.AlarmInputs().linkState, TLinkState::Lost);

        // Of the wrong type, length or word, each is left out; a signal of the wrong shape too.
        standIn.Announce(
            QVariantMap{{"Temperatures", QVariant::fromValue(QList<int>{1, 2, 3, 4, 5, 6, 7, 8})},
                        {"Levels", QVariant::fromValue(QList<int>{1, 2, 3})},
                        {"Modes", QStringList{"auto", "turbo", "auto", "auto"}},
                        {"SensorNames", QStringList{"too", "few"}},
                        {"Link", QStringLiteral("sideways")},
                        {"Port", QVariant::fromValue(5)}});
        standIn.Announce(QVariantList{QString::fromLatin1(bus::InterfaceName), QStringLiteral("no map")});
        // A change the window shows, after them: once it is in, they have been heard.
        standIn.Announce(QVariantMap{{"Alarms", QStringList{"overtemp:2", "warp:1"}}});
        ASSERT_TRUE(test::WaitUntil([&] { return client.beats.size() >= 3; }));
        EXPECT_EQ(client.beats.size(), 3u) << "the unreadable announcements brought no beat";
        ExpectShown(client.face.Overview(), Changed);
        EXPECT_EQ(client.face.Overview().sensorNames[0].Str(), SensorNames[0].toStdString());
        EXPECT_EQ(client.face.Alarms()->Active(), (std::vector<TAlarm>{{TAlarmKind::OverTemp, 1}}))
            << "a word this window does not know is left out";
        EXPECT_TRUE(client.alarmsChanged.back());
        EXPECT_EQ(client.starts, 1);

        // The readers that would ask a later version's members answer from what the face holds.
        EXPECT_EQ(client.face.SoftwareCurve(0), std::nullopt);
        EXPECT_EQ(client.face.HistoryRing()->Size(), 0u);
        EXPECT_FALSE(client.face.Profiles()->Timed().has_value());
        EXPECT_TRUE(client.face.Profiles()->RefusedFiles().empty());
        ExpectNothingSent(client.face, standIn.Service(), FirstRead);
        EXPECT_EQ(standIn.Service().Calls(), FirstRead) << "one read, then the announcements";
    }
    QDBusConnection::disconnectFromBus(ClientName);
}

// A service that is still starting, without a device model, answers its lists empty and its link
// and port as empty texts: the window waits, and takes it as started at the first announcement that
// tells the link.
TEST_P(BusFaceVersions, AStartingServiceStartsWithItsFirstReadings) {
    test::TServiceThread thread;
    const QVariantMap starting{{"Temperatures", QVariant::fromValue(QList<double>{})},
                               {"Modes", QStringList{}},
                               {"Link", QString()},
                               {"Port", QString()}};
    test::TStandIn standIn(thread, GetParam().Answer(), GetParam().version, starting);
    ASSERT_TRUE(standIn.Registered());
    {
        TClientSide client(test::ClientConnection());
        ASSERT_EQ(client.face.Reach(), TFaceReach::ReadOnly);
        EXPECT_EQ(client.starts, 0);
        standIn.Announce(PropertiesOf(AtStart));
        ASSERT_TRUE(test::WaitUntil([&] { return client.beats.size() == 2; }));
        EXPECT_EQ(client.starts, 1);
        ExpectShown(client.face.Overview(), AtStart);
    }
    QDBusConnection::disconnectFromBus(ClientName);
}

INSTANTIATE_TEST_SUITE_P(OlderAndNewer, BusFaceVersions,
                         ::testing::Values(TOtherVersion{1, false}, TOtherVersion{4, true}),
                         [](const auto& info) { return "Version" + std::to_string(info.param.version); });

// A service of this window's version after one of another: the face subscribes and stops following
// the properties, so that each of the service's beats reaches the window once.
TEST(BusFaceVersionChange, OursAfterAnotherBeatsOnce) {
    test::TTempDir dir;
    TServiceSide service(dir.Path("service.ini"));
    std::optional<TClientSide> client;
    {
        test::TStandIn standIn(service.Thread(), test::TRecordingService::TAnswer::Version, 4,
                               TOtherVersion{4, true}.Properties());
        ASSERT_TRUE(standIn.Registered());
        client.emplace(test::ClientConnection());
        ASSERT_EQ(client->face.Reach(), TFaceReach::ReadOnly);
    }
    ASSERT_TRUE(test::WaitUntil([&] { return client->face.Reach() == TFaceReach::Stopped; }));
    service.Start();
    ASSERT_TRUE(test::WaitUntil([&] { return client->face.Reach() == TFaceReach::Present; }));
    ASSERT_EQ(service.Subscribers(), 1u);
    for (int beat = 0; beat < 3; ++beat) {
        // Each beat changes a property, so that the service announces it beside its Beat.
        TDeviceState::TLocked(service.state)->sensors[0].scaledTemp = 60.0f + static_cast<float>(beat);
        const std::size_t before = client->beats.size();
        service.Beat();
        ASSERT_TRUE(test::WaitUntil([&] { return client->beats.size() > before; }));
        // The service sent its announcement right after the Beat: an answer that comes after both
        // means that both have been heard.
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(bus::ServiceName), QString::fromLatin1(bus::ObjectPath),
            QString::fromLatin1(bus::PropertiesInterface), QStringLiteral("Get"));
        call << QString::fromLatin1(bus::InterfaceName) << QStringLiteral("InterfaceVersion");
        ASSERT_EQ(test::CallThroughBus(test::ClientConnection(), call).type(), QDBusMessage::ReplyMessage);
        QCoreApplication::processEvents();
        EXPECT_EQ(client->beats.size(), before + 1);
        EXPECT_FLOAT_EQ(client->face.Overview().readings.sensorTemps[0], 60.0f + static_cast<float>(beat));
    }
    service.Stop();
    client.reset();
    QDBusConnection::disconnectFromBus(ClientName);
}

} // namespace
} // namespace kovarin
