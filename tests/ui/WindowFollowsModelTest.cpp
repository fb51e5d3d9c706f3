// SPDX-License-Identifier: GPL-3.0-or-later
// The main window shows the model's modes, powers and steering sensors at every tick, whatever
// changed them: the device operations a dialog or a script calls, a profile, "Full speed" and its
// timed return, the reattach's refresh and the reset's.

#include "settings/ProfileOperations.h"
#include "ui/MainWindow.h"

#include "WindowHarness.h"
#include "tests/support/VirtualClock.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace kovarin::uitest {
namespace {

using namespace std::chrono_literals;

// Public, so that the table's changes below can reach the window, the model and the profiles.
class WindowFollowsModelTest : public ::testing::Test, public TWindowHarness {
public:
    WindowFollowsModelTest() {
        {
            TDeviceState::TLocked model(state);
            for (int s = 0; s < SensorCount; ++s) {
                model->sensors[s].name.Set("Probe " + std::to_string(s + 1));
            }
            const std::array<TChannelMode, ChannelCount> modes = {cmManual, cmAuto, cmEffect, cmAuto};
            for (int c = 0; c < ChannelCount; ++c) {
                TChannelData& channel = model->channels[c];
                channel.mode = modes[c];
                channel.sensorIndex = static_cast<int16_t>(c + 1);
                channel.outputLevel = 40;
                channel.manualPower = 40;
                channel.curveTemp = {0, 25, 30, 35, 40, 45};
                channel.curvePower = {0, 20, 35, 50, 65, 80};
                channel.tempMax = 50;
                channel.tempWarn = 55;
                channel.hysteresis = 2;
            }
            model->savedMode[2] = cmEffect;
            model->pwmFrequency = 150;
        }
        form.OnRefreshComplete();
        form.Timer1Timer();
        queue.Clear();
    }

    template <class T> T* Find(const QString& name) {
        for (T* candidate : form.findChildren<T*>(name)) {
            if (candidate->window() == &form) {
                return candidate;
            }
        }
        ADD_FAILURE() << "no control " << name.toStdString();
        return nullptr;
    }

    // Every channel's row as the model's snapshot says, after the window's tick.
    void ExpectTheWindowShowsTheModel() {
        form.Timer1Timer();
        const TDeviceOverview model = control.Overview();
        for (int c = 0; c < ChannelCount; ++c) {
            const QComboBox* list = Find<QComboBox>(QString("ComboBox%1").arg(5 + c));
            const QSlider* slider = Find<QSlider>(QString("TrackBar%1").arg(1 + c));
            const QLineEdit* sensor = Find<QLineEdit>(QString("Edit%1").arg(25 + c));
            EXPECT_EQ(list->currentIndex(), model.readings.modes[c]) << "channel " << c + 1;
            EXPECT_EQ(list->isEnabled(), model.refreshDone) << "channel " << c + 1;
            EXPECT_EQ(slider->isEnabled(), model.refreshDone && model.readings.modes[c] == cmManual)
                << "channel " << c + 1;
            EXPECT_EQ(slider->value(), model.readings.shownPower[c]) << "channel " << c + 1;
            const int s = model.sensorIndex[c];
            EXPECT_EQ(sensor->text(), s == 0 ? QString() : QString("Probe %1").arg(s)) << "channel " << c + 1;
        }
    }

    // The worker's refresh after a return or a reset, as far as the model is concerned: the device's
    // modes (only Manual is the device's; Effect is restored from the settings file).
    void RefreshReads(const std::array<TChannelMode, ChannelCount>& deviceModes, TRefreshStage stage) {
        TDeviceState::TLocked model(state);
        for (int c = 0; c < ChannelCount; ++c) {
            model->channels[c].mode = deviceModes[c];
            model->channels[c].outputLevel = 55;
        }
        model->refreshStage = stage;
    }

    TProfile Quiet() {
        TProfile quiet = control.CaptureProfile();
        for (int c = 0; c < ChannelCount; ++c) {
            quiet.channels[c].mode = cmAuto;
            quiet.channels[c].sensorIndex = 8 - c;
            TProfileChannel& ch = quiet.channels[c]; // effect values a profile file takes
            ch.randomness = 20;
            ch.ticksHigh = ch.ticksLow = ch.increment = ch.decrement = 5;
            ch.ticksPerIncrement = ch.ticksPerDecrement = 5;
        }
        return quiet;
    }

    test::TVirtualClock clock;
    TProfileOperations profiles{control, state, settings, TProfileStore(dir.Path("profiles")), clock};
};

struct TSourceCase {
    const char* name;
    std::function<void(WindowFollowsModelTest&)> change;
};

void PrintTo(const TSourceCase& row, std::ostream* out) {
    *out << row.name;
}

class WindowFollowsEachSourceTest : public WindowFollowsModelTest,
                                    public ::testing::WithParamInterface<TSourceCase> {};

TEST_P(WindowFollowsEachSourceTest, AtTheNextTick) {
    GetParam().change(*this);
    ExpectTheWindowShowsTheModel();
}

// The channel dialog's save: a new steering sensor for channel 2.
void ChannelDialogSave(WindowFollowsModelTest& t) {
    TChannelSettings settings = *t.control.ChannelSettings(1);
    settings.sensorIndex = 7;
    ASSERT_TRUE(t.control.SaveChannelSettings(1, settings));
}

// D-Bus and the command line go through the same operations: channel 2 Manual at 65 %, channel 1
// back to Auto.
void ScriptChanges(WindowFollowsModelTest& t) {
    ASSERT_TRUE(t.control.SetMode(1, cmManual));
    ASSERT_TRUE(t.control.SetManualPower(1, 65));
    ASSERT_TRUE(t.control.SetMode(0, cmAuto));
}

void Profile(WindowFollowsModelTest& t) {
    ASSERT_TRUE(t.profiles.Store().Save("Quiet", t.Quiet()).Ok());
    ASSERT_TRUE(t.profiles.Apply("Quiet").Ok());
}

void FullSpeed(WindowFollowsModelTest& t) {
    ASSERT_TRUE(t.profiles.ApplyFullSpeed(15min).Ok());
}

// "Full speed" over a profile applied for good: the return brings that profile's modes back.
void TimedReturn(WindowFollowsModelTest& t) {
    ASSERT_TRUE(t.profiles.Store().Save("Quiet", t.Quiet()).Ok());
    ASSERT_TRUE(t.profiles.Apply("Quiet").Ok());
    ASSERT_TRUE(t.profiles.ApplyFullSpeed(15min).Ok());
    t.form.Timer1Timer();
    t.clock.Advance(15min);
    t.profiles.Tick();
    ASSERT_FALSE(t.profiles.Timed().has_value());
    ASSERT_EQ(t.control.CaptureProfile(), t.Quiet());
}

// A device that comes back: while its refresh runs the lists are greyed; then the user's modes are
// its again, here with channel 4 held as Manual while it was away.
void Reattach(WindowFollowsModelTest& t) {
    t.RefreshReads({cmManual, cmAuto, cmEffect, cmAuto}, TRefreshStage::Reading);
    t.form.Timer1Timer();
    for (int c = 0; c < ChannelCount; ++c) {
        EXPECT_FALSE(t.form.findChild<QComboBox*>(QString("ComboBox%1").arg(5 + c))->isEnabled());
    }
    t.RefreshReads({cmManual, cmAuto, cmEffect, cmManual}, TRefreshStage::Done);
}

// After "Reset hardware" the device reports every channel as Auto.
void Reset(WindowFollowsModelTest& t) {
    t.control.ResetHardware();
    t.RefreshReads({cmAuto, cmAuto, cmAuto, cmAuto}, TRefreshStage::Read);
    t.form.OnRefreshComplete();
}

INSTANTIATE_TEST_SUITE_P(Sources, WindowFollowsEachSourceTest,
                         ::testing::Values(TSourceCase{"ChannelDialogSave", ChannelDialogSave},
                                           TSourceCase{"DBusAndCommandLine", ScriptChanges},
                                           TSourceCase{"Profile", Profile},
                                           TSourceCase{"FullSpeed", FullSpeed},
                                           TSourceCase{"TimedReturn", TimedReturn},
                                           TSourceCase{"Reattach", Reattach}, TSourceCase{"Reset", Reset}),
                         [](const auto& info) { return std::string(info.param.name); });

// Following the model sends nothing: the operations have sent what the change needs.
TEST_F(WindowFollowsModelTest, FollowingSendsNothing) {
    ASSERT_TRUE(profiles.ApplyFullSpeed(15min).Ok());
    queue.Clear();
    form.Timer1Timer();
    form.Timer1Timer();
    EXPECT_EQ(queue.Count(), 0);
}

} // namespace
} // namespace kovarin::uitest
