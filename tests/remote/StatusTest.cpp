// SPDX-License-Identifier: GPL-3.0-or-later
// The status that scripts see, taken from the model: each field from its place in the model, the
// mode and link texts, and which properties count as changed.

#include "remote/Status.h"

#include <gtest/gtest.h>

namespace kovarin {
namespace {

void Fill(TDeviceState& state) {
    TDeviceState::TLocked model(state);
    for (int s = 0; s < SensorCount; ++s) {
        model->sensors[s].name.Set("Sensor " + std::to_string(s + 1));
        model->sensors[s].scaledTemp = 20.0f + 0.5f * s;
        model->sensors[s].rawTemp = 99.0f; // not what scripts see
    }
    for (int c = 0; c < ChannelCount; ++c) {
        model->channels[c].name.Set("Channel " + std::to_string(c + 1));
        model->channels[c].outputLevel = static_cast<int16_t>(10 * (c + 1));
        model->channels[c].relevantTemp = 30.5f + c;
        model->channels[c].manualPower = 77; // not what scripts see
    }
    model->channels[0].mode = cmAuto;
    model->channels[1].mode = cmManual;
    model->channels[2].mode = cmEffect;
    model->channels[3].mode = 7; // as the device may report it
    model->portPath = "/dev/ttyUSB0";
    model->channels[1].isRotating = true;
    model->channels[1].rpm = 1320;
    model->channels[2].rpm = 480;
    model->channels[3].isNotMonitoringRPM = true;
}

TEST(TakeStatus, ReadsEachPropertyFromItsPlaceInTheModel) {
    TDeviceState state;
    Fill(state);
    TDeviceState::TLocked(state)->sensors[7].name.Set("Wasserkühlung °C"); // UTF-8 survives
    const TStatus status = TakeStatus(state);

    EXPECT_EQ(status.sensorNames,
              (QStringList{"Sensor 1", "Sensor 2", "Sensor 3", "Sensor 4", "Sensor 5", "Sensor 6", "Sensor 7",
                           QString::fromUtf8("Wasserkühlung °C")}));
    EXPECT_EQ(status.temperatures, (QList<double>{20.0, 20.5, 21.0, 21.5, 22.0, 22.5, 23.0, 23.5}));
    EXPECT_EQ(status.channelNames, (QStringList{"Channel 1", "Channel 2", "Channel 3", "Channel 4"}));
    EXPECT_EQ(status.levels, (QList<int>{10, 20, 30, 40}));
    // A mode outside 0..2 acts as Auto everywhere in the program, so it reads "auto".
    EXPECT_EQ(status.modes, (QStringList{"auto", "manual", "effect", "auto"}));
    EXPECT_EQ(status.activeTemperatures, (QList<double>{30.5, 31.5, 32.5, 33.5}));
    EXPECT_EQ(status.link, "connected");
    EXPECT_EQ(status.port, "/dev/ttyUSB0");
    EXPECT_EQ(status.rotating, (QList<bool>{false, true, false, false}));
    EXPECT_EQ(status.rpm, (QList<int>{0, 1320, 480, 0}));
    EXPECT_EQ(status.rpmMonitored, (QList<bool>{true, true, true, false}));
    EXPECT_TRUE(status.alarms.isEmpty()) << "the alarm rules add them, not the model";
}

TEST(TakeStatus, LinkStatesReadAsTheirTexts) {
    const std::pair<TLinkState, const char*> cases[] = {{TLinkState::Connected, "connected"},
                                                        {TLinkState::NotResponding, "not-responding"},
                                                        {TLinkState::Lost, "disconnected"}};
    for (const auto& [link, text] : cases) {
        TDeviceState state;
        TDeviceState::TLocked(state)->linkState = link;
        EXPECT_EQ(TakeStatus(state).link, text);
    }
}

// From "Reset hardware" until the device has been read again the values are the ones from before
// the reset: the link says so while it is connected; a link that is down says that instead.
TEST(TakeStatus, ResettingShowsInTheLinkWhileConnected) {
    const std::pair<TLinkState, const char*> cases[] = {{TLinkState::Connected, "resetting"},
                                                        {TLinkState::NotResponding, "not-responding"},
                                                        {TLinkState::Lost, "disconnected"}};
    for (const auto& [link, text] : cases) {
        TDeviceState state;
        {
            TDeviceState::TLocked model(state);
            model->linkState = link;
            model->resetting = true;
        }
        EXPECT_EQ(TakeStatus(state).link, text);
    }
}

TEST(ModeNames, ReadBackToTheirModes) {
    for (const TChannelMode mode : {cmAuto, cmManual, cmEffect}) {
        EXPECT_EQ(ModeFromName(ModeName(mode)), mode);
    }
    for (const char* text : {"", "effects", " auto", "2", "manuel"}) {
        EXPECT_FALSE(ModeFromName(QString::fromUtf8(text))) << text;
    }
    // In any case, as the window spells them.
    const std::pair<const char*, TChannelMode> spellings[] = {
        {"Auto", cmAuto}, {"MANUAL", cmManual}, {"Manual", cmManual}, {"eFFect", cmEffect}};
    for (const auto& [text, mode] : spellings) {
        EXPECT_EQ(ModeFromName(QString::fromUtf8(text)), mode) << text;
    }
}

// Each change of the model shows in exactly its own property.
TEST(ChangedProperties, NameOnlyWhatChanged) {
    struct TCase {
        const char* property;
        void (*change)(TDeviceModel&);
    };
    const TCase cases[] = {
        {"SensorNames", [](TDeviceModel& s) { s.sensors[3].name.Set("CPU"); }},
        {"Temperatures", [](TDeviceModel& s) { s.sensors[7].scaledTemp += 0.5f; }},
        {"ChannelNames", [](TDeviceModel& s) { s.channels[0].name.Set("Lamp"); }},
        {"Levels", [](TDeviceModel& s) { s.channels[2].outputLevel = 99; }},
        {"Modes", [](TDeviceModel& s) { s.channels[0].mode = cmEffect; }},
        {"ActiveTemperatures", [](TDeviceModel& s) { s.channels[3].relevantTemp = 60.0f; }},
        {"Link", [](TDeviceModel& s) { s.linkState = TLinkState::Lost; }},
        {"Port", [](TDeviceModel& s) { s.portPath = "/dev/ttyACM0"; }},
        {"Rotating", [](TDeviceModel& s) { s.channels[3].isRotating = true; }},
        {"Rpm", [](TDeviceModel& s) { s.channels[0].rpm = 900; }},
        {"RpmMonitored", [](TDeviceModel& s) { s.channels[3].isNotMonitoringRPM = false; }},
    };
    for (const TCase& c : cases) {
        TDeviceState state;
        Fill(state);
        const TStatus before = TakeStatus(state);
        state.WithLock(c.change);
        const TStatus after = TakeStatus(state);
        const QVariantMap changed = ChangedProperties(before, after);
        EXPECT_EQ(changed.keys(), QStringList{c.property});
        EXPECT_EQ(changed.value(c.property), StatusProperties(after).value(c.property)) << c.property;
    }

    TDeviceState state;
    Fill(state);
    const TStatus before = TakeStatus(state);
    {
        TDeviceState::TLocked model(state);
        model->sensors[0].rawTemp = 1.0f; // the model changes, but nothing that scripts see
        model->channels[1].manualPower = 3;
    }
    EXPECT_TRUE(ChangedProperties(before, TakeStatus(state)).isEmpty());
}

} // namespace
} // namespace kovarin
