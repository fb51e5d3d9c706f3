// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms in the main window and the tray: red boxes with their reasons, the tray's red mark and
// hint lines, the fan's health on the channel row, and "&Notifications" kept in the settings file.

#include "settings/ProgramSettings.h"
#include "tests/shared/VirtualClock.h"
#include "core/AlarmDesk.h"
#include "ui/MainWindow.h"

#include "UiFakes.h"
#include "WindowHarness.h"

#include <QAction>
#include <QImage>
#include <QLineEdit>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>

namespace kovarin::uitest {
namespace {

using namespace std::chrono_literals;

// Drives the alarm desk through the main window and checks what the user sees of an alarm. A test
// changes the device model, moves the virtual clock on and runs the window's timer handler; that
// tick brings the desk up to date, and the desk's alarms come back as box colours, hints, the tray
// icon and notifications caught by the fake sender. Window, clock, sender and desk are shared by
// all steps of a test, so the order and number of ticks matter. Channel 0 is the one under alarm,
// while channel 1 has RPM monitoring off and mostly serves as the look without an alarm.
class AlarmWindowTest : public testing::Test {
protected:
    AlarmWindowTest() {
        {
            TDeviceState::TLocked model(w.state);
            auto& channel = model->channels[0];
            channel.name.Set("Pump");
            // Sensor numbers count from 1 here: 2 means sensors[1], named "Water" below, the name
            // the alarm's hint must show.
            channel.sensorIndex = 2;
            channel.tempWarn = 50;
            channel.hysteresis = 2;
            channel.relevantTemp = 40;
            channel.isNotMonitoringRPM = false;
            channel.outputLevel = 60;
            channel.isRotating = true;
            channel.rpm = 1400;
            model->sensors[1].name.Set("Water");
            model->channels[1].isNotMonitoringRPM = true;
        }
        w.form.UseAlarms(desk);
    }

    QLineEdit* Box(const char* name) { return w.form.findChild<QLineEdit*>(name); }
    // The temporary byte array behind constData() lives until the whole expression ends, so the
    // pointer is still valid while Box searches.
    QLineEdit* TempBox(int c) { return Box(QString("Edit%1").arg(17 + c).toLatin1().constData()); }
    QLineEdit* NameBox(int c) { return Box(QString("Edit%1").arg(13 + c).toLatin1().constData()); }
    QSystemTrayIcon* Tray() { return w.form.findChild<QSystemTrayIcon*>("TrayIcon1"); }

    // The desk is not updated here directly: the window's timer handler has to do it.
    void Tick(float temperature, bool rotating = true) {
        clock.Advance(1s);
        {
            TDeviceState::TLocked model(w.state);
            model->channels[0].relevantTemp = temperature;
            model->channels[0].isRotating = rotating;
            // Makes each tick count as a fresh reading, which the stall rule needs: it wants two
            // standing readings in a row.
            ++model->outputLevelReadings;
        }
        w.form.Timer1Timer();
    }

    TWindowHarness w;
    test::TVirtualClock clock;
    test::TFakeNotificationSender sender;
    // Built from the sender and the clock, so it must be declared after both.
    TAlarmDesk desk{sender, clock};
};

// What the user sees of a box: its text colour and its hint.
struct TLook {
    QColor text;
    QString toolTip;
    bool operator==(const TLook&) const = default;
};

// Returns copies, so a look taken before a tick can be compared with the box after it.
TLook LookOf(const QLineEdit& box) {
    return {box.palette().color(QPalette::Text), box.toolTip()};
}

TEST_F(AlarmWindowTest, OverTemperatureShowsInRedAndGoesBackToTheUsualLook) {
    Tick(40);
    const TLook usualTemp = LookOf(*TempBox(0));
    const TLook usualName = LookOf(*NameBox(0));
    const QString usualHint = Tray()->toolTip();
    // The cache key tells whether two icons are the same one without comparing pixels.
    const qint64 usualIcon = Tray()->icon().cacheKey();
    EXPECT_EQ(usualTemp, LookOf(*TempBox(1))) << "no alarm: as every other box";
    EXPECT_EQ(usualIcon, w.form.windowIcon().cacheKey());

    // Collects the keys over three rounds: the usual icon and one marked icon make 2, while a mark
    // redrawn in each round would make 4.
    std::set<qint64> icons{usualIcon};
    for (int round = 0; round < 3; ++round) {
        Tick(51);
        EXPECT_EQ(TempBox(0)->palette().color(QPalette::Text).red(), 0xd0);
        EXPECT_TRUE(
            TempBox(0)->toolTip().startsWith("Over-temperature: Water reads 51.0 °C, the alarm is set at "
                                             "50.0 °C\n"))
            << TempBox(0)->toolTip().toStdString();
        EXPECT_EQ(LookOf(*TempBox(1)), usualTemp) << "only the affected box";
        EXPECT_EQ(Tray()->toolTip(), usualHint + "\nOver-temperature: Pump 51.0 °C");
        EXPECT_NE(Tray()->icon().cacheKey(), usualIcon);
        const QImage marked = Tray()->icon().pixmap(32).toImage();
        EXPECT_GT(marked.pixelColor(26, 26).red(), 200) << "the red mark";
        icons.insert(Tray()->icon().cacheKey());

        // Below 50 - 2 = 48, where the hysteresis ends and the alarm clears.
        Tick(47.5f);
        EXPECT_EQ(LookOf(*TempBox(0)), usualTemp);
        EXPECT_EQ(LookOf(*NameBox(0)), usualName);
        EXPECT_EQ(Tray()->toolTip(), usualHint);
        EXPECT_EQ(Tray()->icon().cacheKey(), usualIcon);
        // The next start comes 62 s after this one (1 + 60 + 1 ticks). Sooner than a minute it
        // would be held back, and the count of six notifications below would fail.
        for (int k = 0; k < 60; ++k) {
            Tick(40); // past the minute between starts
        }
    }
    EXPECT_EQ(icons.size(), 2u) << "the marked icon is drawn once";
    EXPECT_EQ(sender.sent.size(), 6u) << "three starts and three all-clears";
}

TEST_F(AlarmWindowTest, StallShowsOnTheChannelNameWithTheFansHealth) {
    Tick(40);
    EXPECT_EQ(NameBox(0)->toolTip(), "Fan turning; last reading 1400 RPM");
    EXPECT_EQ(NameBox(1)->toolTip(), "RPM monitoring off; last reading 0 RPM");
    // Channel 1 has no alarm, so its text colour stands for the usual one.
    const TLook usualName = LookOf(*NameBox(1));
    Tick(40, false);
    Tick(40, false);
    EXPECT_EQ(desk.ActiveWords(), std::vector<std::string>{"stall:1"});
    EXPECT_EQ(NameBox(0)->palette().color(QPalette::Text).red(), 0xd0);
    // The speed is still 1400 because Tick changes the turning flag but not the rpm.
    EXPECT_EQ(NameBox(0)->toolTip(), "Fan stalled: driven at 60 %, but not turning in two readings in a row\n"
                                     "Fan standing; last reading 1400 RPM");
    EXPECT_TRUE(Tray()->toolTip().endsWith("\nFan stalled: Pump"));
    Tick(40, true);
    // Compares the colour alone, as the two channels' health hints differ.
    EXPECT_EQ(NameBox(0)->palette().color(QPalette::Text), usualName.text);
}

// "&Notifications": ticked by default; unticked, nothing goes to the desktop, the red marks stay, and
// the choice is kept in [Desktop].
TEST_F(AlarmWindowTest, NotificationsItemSwitchesThemAndIsKept) {
    QAction* item = w.form.findChild<QAction*>("Notifications1");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_TRUE(item->isChecked());
    item->trigger();
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(ReadDesktopNotifications(w.settings));
    Tick(55);
    EXPECT_TRUE(sender.sent.empty());
    EXPECT_EQ(TempBox(0)->palette().color(QPalette::Text).red(), 0xd0);

    // A window built over the same settings file starts with the choice kept there.
    TForm1 again{w.context, TTrayPresence::Available};
    TAlarmDesk otherDesk{sender, clock};
    // A new desk sends by default, so finding it switched off below shows that the window passed
    // the kept choice on to it.
    again.UseAlarms(otherDesk);
    EXPECT_FALSE(again.findChild<QAction*>("Notifications1")->isChecked());
    EXPECT_FALSE(otherDesk.NotificationsOn());
}

TEST_F(AlarmWindowTest, RefusedSaveOfTheChoiceIsReported) {
    // A folder where the settings file should be: its write fails.
    std::filesystem::create_directories(w.dir.Path("kovarin-controller.INI"));
    // The choice is saved as soon as the item is triggered, so the failed write is reported at
    // once, in a single box.
    w.form.findChild<QAction*>("Notifications1")->trigger();
    ASSERT_EQ(w.messages.shown.size(), 1u);
    EXPECT_EQ(w.messages.shown[0].caption, "Error");
}

} // namespace
} // namespace kovarin::uitest
