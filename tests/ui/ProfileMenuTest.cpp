// SPDX-License-Identifier: GPL-3.0-or-later
// The tray's "Profiles" submenu, the timed profile in the tray's tooltip, and the backup profile
// that "Reset hardware" saves before it resets.

#include "ui/ProfileMenu.h"
#include "settings/ProfileOperations.h"
#include "ui/dialogs/GeneralForm.h"

#include "WindowHarness.h"
#include "tests/shared/VirtualClock.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>

namespace kovarin::uitest {
namespace {

using namespace std::chrono_literals;

// A setup every profile file takes: the model of a device read once, with the effect values the
// settings file gives by default.
TProfile ReadSetup() {
    TProfile p;
    for (int c = 0; c < ChannelCount; ++c) {
        TProfileChannel& ch = p.channels[c];
        ch.curveTemp = {0, 25, 30, 35, 40, 45};
        ch.curvePower = {0, 20, 35, 50, 65, 80};
        ch.fullPowerHalfDegrees = 100;
        ch.alarmHalfDegrees = 110;
        ch.hysteresisHalfDegrees = 4;
        ch.sensorIndex = c + 1;
        ch.manualPower = 50;
        ch.randomness = 20;
        ch.ticksHigh = ch.ticksLow = ch.increment = ch.decrement = 5;
        ch.ticksPerIncrement = ch.ticksPerDecrement = 5;
    }
    p.scaleFactors.fill(100);
    p.stepLimit = 30;
    p.stepUp = 8;
    p.stepDown = 5;
    p.pwmFrequency = 150;
    return p;
}

class ProfileMenuTest : public ::testing::Test, protected TWindowHarness {
protected:
    ProfileMenuTest() {
        control.ApplyProfile(ReadSetup(), TProfileSource::Captured);
        queue.Clear();
        context.profiles = &profiles;
        form.ShowLinkState();
        form.UseProfiles(profiles);
    }

    QMenu& Submenu() { return *form.findChild<QMenu*>("ProfilesMenu"); }
    QStringList Texts() {
        Submenu().aboutToShow(); // as on opening
        QStringList texts;
        for (const QAction* action : Submenu().actions()) {
            texts.append(action->isSeparator() ? "-" : (action->isChecked() ? "[x] " : "") + action->text());
        }
        return texts;
    }
    QString ToolTip() { return form.findChild<QSystemTrayIcon*>("TrayIcon1")->toolTip(); }

    test::TVirtualClock clock;
    TProfileOperations profiles{control, state, settings, TProfileStore(dir.Path("profiles")), clock};
};

TEST_F(ProfileMenuTest, SitsAboveCloseAndTicksTheMatchingProfile) {
    QMenu* tray = form.findChild<QMenu*>("PopupMenu1");
    const QList<QAction*> items = tray->actions();
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items[items.size() - 2]->menu(), &Submenu());
    EXPECT_EQ(items[items.size() - 2]->text(), "&Profiles");
    EXPECT_EQ(items.back()->objectName(), "Close1");

    EXPECT_EQ(Texts(), (QStringList{"Save current as…", "Full speed for 15 minutes", "Delete…"}));
    ASSERT_TRUE(profiles.Save("Quiet").Ok());
    TProfile other = control.CaptureProfile();
    other.pwmFrequency = other.pwmFrequency == 100 ? 101 : 100;
    ASSERT_TRUE(profiles.Store().Save("Loud", other).Ok());
    EXPECT_EQ(Texts(), (QStringList{"Loud", "[x] Quiet", "-", "Save current as…", "Full speed for 15 minutes",
                                    "Delete…"}));
}

TEST_F(ProfileMenuTest, FullSpeedRunsAQuarterOfAnHourAndTheTooltipSaysUntilWhen) {
    const QString linkOnly = ToolTip();
    form.findChild<QAction*>("FullSpeed1")->trigger();
    const TProfile now = control.CaptureProfile();
    for (const TProfileChannel& channel : now.channels) {
        EXPECT_EQ(channel.mode, cmManual);
        EXPECT_EQ(channel.manualPower, 100);
    }
    ASSERT_TRUE(profiles.Timed().has_value());
    EXPECT_EQ(profiles.Timed()->until, clock.Now() + 15min);
    EXPECT_TRUE(ToolTip().startsWith(linkOnly + "\nFull speed runs until ")) << ToolTip().toStdString();

    clock.Advance(15min);
    profiles.Tick();
    form.Timer1Timer(); // the window's tick brings the tooltip up to date
    EXPECT_EQ(ToolTip(), linkOnly);
}

TEST_F(ProfileMenuTest, ARefusedProfileIsShownAndChangesNothing) {
    ASSERT_TRUE(profiles.Save("Quiet").Ok());
    {
        TDeviceState::TLocked model(state);
        model->linkState = TLinkState::Lost;
    }
    const TProfile before = control.CaptureProfile();
    Texts();
    Submenu().actions().front()->trigger();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "The device is disconnected.");
    EXPECT_EQ(control.CaptureProfile(), before);
}

class ResetBackupTest : public ProfileMenuTest {
protected:
    // Presses "&Reset hardware" in a General dialog and gives back the line under it.
    QString ClickReset() {
        TGeneralForm general(context, nullptr);
        general.FormShow();
        general.findChild<QPushButton*>("Button1")->click();
        return general.findChild<QLabel*>("ResetBackup")->text();
    }
    int ResetsQueued() const {
        const std::vector<TCommandPair> queued = queue.Contents();
        return static_cast<int>(std::count_if(queued.begin(), queued.end(),
                                              [](const TCommandPair& pair) { return pair.command == 53; }));
    }
    // The profile named in the line, between its quotes.
    static std::string NamedProfile(const QString& line) {
        const qsizetype at = line.indexOf("\"Before reset ");
        if (at < 0) {
            return {};
        }
        return line.mid(at + 1, QString("Before reset YYYY-MM-DD HH-MM").size()).toStdString();
    }
};

TEST_F(ResetBackupTest, TheSetupIsSavedAsAProfileAndTheResetGoesOutWithoutAQuestion) {
    const QString line = ClickReset();
    const std::string name = NamedProfile(line);
    ASSERT_FALSE(name.empty()) << line.toStdString();
    EXPECT_EQ(profiles.List(), std::vector<std::string>{name});
    const TProfileLoad saved = profiles.Store().Load(name);
    ASSERT_TRUE(saved.Ok()) << saved.reason;
    EXPECT_EQ(saved.profile, control.CaptureProfile());
    EXPECT_EQ(ResetsQueued(), 1);
    EXPECT_TRUE(messages.shown.empty());
}

// The second press may come after the device has restarted with its factory settings: the backup
// of the minute must still hold the setup from before the first reset.
TEST_F(ResetBackupTest, ASecondResetInTheSameMinuteKeepsTheFirstBackup) {
    for (int attempt = 0; attempt < 2; ++attempt) { // once more if the minute turned in between
        for (const std::string& name : profiles.List()) {
            ASSERT_TRUE(profiles.Delete(name).Ok());
        }
        const TProfile before = control.CaptureProfile();
        const std::string first = NamedProfile(ClickReset());
        {
            TDeviceState::TLocked model(state);
            model->resetting = false; // the worker has read the device again after the first reset
            model->channels[0].tempWarn += 5;
        }
        ASSERT_NE(control.CaptureProfile(), before);
        const std::string second = NamedProfile(ClickReset());
        if (first != second) {
            continue;
        }
        const TProfileLoad saved = profiles.Store().Load(first);
        ASSERT_TRUE(saved.Ok()) << saved.reason;
        EXPECT_EQ(saved.profile, before);
        EXPECT_EQ(ResetsQueued(), 2 * (attempt + 1));
        return;
    }
    FAIL() << "the minute turned between two presses twice";
}

TEST_F(ResetBackupTest, ABackupThatCannotBeWrittenStopsTheReset) {
    std::ofstream(dir.Path("profiles")) << "a file where the folder should be";
    ClickReset();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith("The current setup could not be saved as a profile"))
        << messages.shown[0].text.toStdString();
    EXPECT_EQ(ResetsQueued(), 0);
}

} // namespace
} // namespace kovarin::uitest
