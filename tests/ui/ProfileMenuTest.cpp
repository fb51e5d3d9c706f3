// SPDX-License-Identifier: GPL-3.0-or-later
// The tray's "Profiles" submenu, the timed profile in the tray's tooltip, and the backup profile
// that "Reset hardware" saves before it resets.

#include "ui/ProfileMenu.h"
#include "settings/ProfileOperations.h"
#include "ui/dialogs/GeneralForm.h"

#include "WindowHarness.h"
#include "tests/shared/VirtualClock.h"

#include <QAction>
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
        std::scoped_lock guard(state.lock);
        state.linkState = TLinkState::Lost;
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
    void ClickReset() {
        TGeneralForm general(context, nullptr);
        general.FormShow();
        general.findChild<QPushButton*>("Button1")->click();
    }
    bool ResetQueued() const {
        const std::vector<TCommandPair> queued = queue.Contents();
        return std::any_of(queued.begin(), queued.end(),
                           [](const TCommandPair& pair) { return pair.command == 53; });
    }
};

TEST_F(ResetBackupTest, TheSetupIsSavedAsAProfileBeforeTheReset) {
    ClickReset();
    ASSERT_EQ(messages.asked.size(), 1u);
    const QString question = messages.asked[0].text;
    const qsizetype at = question.indexOf("\"Before reset ");
    ASSERT_GE(at, 0) << question.toStdString();
    const QString name = question.mid(at + 1, QString("Before reset YYYY-MM-DD HH-MM").size());
    EXPECT_EQ(profiles.List(), std::vector<std::string>{name.toStdString()});
    const TProfileLoad saved = profiles.Store().Load(name.toStdString());
    ASSERT_TRUE(saved.Ok()) << saved.reason;
    EXPECT_EQ(saved.profile, control.CaptureProfile());
    EXPECT_TRUE(ResetQueued());
}

TEST_F(ResetBackupTest, NoIsNeitherSavedNorReset) {
    messages.answer = false;
    ClickReset();
    EXPECT_EQ(messages.asked.size(), 1u);
    EXPECT_TRUE(profiles.List().empty());
    EXPECT_FALSE(ResetQueued());
}

TEST_F(ResetBackupTest, ABackupThatCannotBeWrittenStopsTheReset) {
    std::ofstream(dir.Path("profiles")) << "a file where the folder should be";
    ClickReset();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith("The current setup could not be saved as a profile"))
        << messages.shown[0].text.toStdString();
    EXPECT_FALSE(ResetQueued());
}

} // namespace
} // namespace kovarin::uitest
