// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms on the desktop: which notifications go out for the alarm rules' starts and all-clears,
// how they replace one another, how often they may come, and the tray's hint lines.

#include "core/AlarmDesk.h"
#include "tests/shared/ServiceFakes.h"
#include "tests/shared/VirtualClock.h"
#include "ui/AlarmMark.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <chrono>

namespace kovarin {
namespace {

using namespace std::chrono_literals;
using test::TFakeNotificationSender;
using test::TVirtualClock;

class AlarmDeskTest : public testing::Test {
protected:
    AlarmDeskTest() {
        auto& channel = inputs.channels[1];
        channel.name = "CPU <loop> & co";
        channel.sensorName = "Water & air";
        channel.sensorIndex = 3;
        channel.tempWarn = 60;
        channel.hysteresis = 2;
        channel.relevantTemp = 40;
        inputs.portPath = "/dev/ttyUSB0";
    }

    // One second on, then a look at the model as it is now.
    void Tick(float temperature) {
        clock.Advance(1s);
        inputs.channels[1].relevantTemp = temperature;
        desk.Update(inputs);
    }

    TVirtualClock clock;
    TFakeNotificationSender sender;
    TAlarmDesk desk{sender, clock};
    TAlarmInputs inputs;
};

TEST_F(AlarmDeskTest, OverTemperatureStartAndAllClearReplaceInPlace) {
    Tick(40);
    EXPECT_TRUE(sender.sent.empty());
    Tick(61.5f);
    ASSERT_EQ(sender.sent.size(), 1u);
    const TNotification& start = sender.sent[0].notification;
    EXPECT_TRUE(start.critical);
    EXPECT_EQ(start.replacesId, 0u);
    EXPECT_EQ(start.summary, "Over-temperature: CPU <loop> & co"); // plain text
    // The body is markup: the names are escaped, and it names the channel, its sensor and both
    // temperatures.
    EXPECT_EQ(start.body, "CPU &lt;loop&gt; &amp; co: sensor Water &amp; air reads 61.5 °C; the alarm is set "
                          "at 60.0 °C.");
    EXPECT_EQ(desk.ActiveWords(), std::vector<std::string>{"overtemp:2"});
    sender.Answer(0, 41);

    Tick(58.5f); // inside the hysteresis: no all-clear
    EXPECT_EQ(sender.sent.size(), 1u);
    Tick(57.5f);
    ASSERT_EQ(sender.sent.size(), 2u);
    const TNotification& clear = sender.sent[1].notification;
    EXPECT_FALSE(clear.critical);
    EXPECT_EQ(clear.replacesId, 41u);
    EXPECT_EQ(clear.summary, "Temperature normal again: CPU <loop> & co");
    EXPECT_EQ(clear.body, "CPU &lt;loop&gt; &amp; co: sensor Water &amp; air reads 57.5 °C.");
    EXPECT_TRUE(desk.Active().empty());
}

// A temperature that crosses the alarm again and again: one start and one all-clear a minute at
// most; a start held back goes out when its minute is over if the alarm still stands, and one that
// cleared meanwhile leaves nothing behind.
TEST_F(AlarmDeskTest, StartsComeAtMostOnceAMinute) {
    Tick(61);
    const auto firstStart = clock.Now();
    sender.Answer(0, 7);
    Tick(50); // all-clear of a start the user saw
    ASSERT_EQ(sender.sent.size(), 2u);
    sender.Answer(1, 7);
    Tick(61); // 2 s after the first start: held
    Tick(50); // cleared while held: nothing to clear
    Tick(61); // held again
    EXPECT_EQ(sender.sent.size(), 2u);
    EXPECT_EQ(desk.ActiveWords(), std::vector<std::string>{"overtemp:2"});
    while (sender.sent.size() == 2 && clock.Now() - firstStart < 70s) {
        Tick(62);
    }
    EXPECT_EQ(clock.Now() - firstStart, TResendLimit::MinInterval);
    ASSERT_EQ(sender.sent.size(), 3u);
    EXPECT_TRUE(sender.sent[2].notification.critical);
    EXPECT_EQ(sender.sent[2].notification.replacesId, 7u); // in place of the all-clear
    EXPECT_NE(sender.sent[2].notification.body.indexOf("62.0 °C"), -1) << "the temperature now";
}

// An answer that comes after a later notification of the same alarm is stale: the later one's id
// is what the next notification replaces.
TEST_F(AlarmDeskTest, LateAnswerIsDropped) {
    Tick(61);
    Tick(50);
    ASSERT_EQ(sender.sent.size(), 2u);
    EXPECT_EQ(sender.sent[1].notification.replacesId, 0u); // the start's answer has not come
    sender.Answer(1, 9);
    sender.Answer(0, 5); // late
    for (int k = 0; k < 60; ++k) {
        Tick(50);
    }
    Tick(61);
    ASSERT_EQ(sender.sent.size(), 3u);
    EXPECT_EQ(sender.sent[2].notification.replacesId, 9u);
}

TEST_F(AlarmDeskTest, AnswerAfterTheDeskHasGoneIsHarmless) {
    {
        TAlarmDesk shortLived{sender, clock};
        inputs.channels[1].relevantTemp = 70;
        shortLived.Update(inputs);
    }
    ASSERT_EQ(sender.sent.size(), 1u);
    sender.Answer(0, 3); // must not touch the desk that is gone
}

TEST_F(AlarmDeskTest, NotificationsOffSendNothingButAlarmsStand) {
    desk.SetNotificationsOn(false);
    Tick(61);
    Tick(50);
    Tick(61);
    EXPECT_TRUE(sender.sent.empty());
    EXPECT_EQ(desk.ActiveWords(), std::vector<std::string>{"overtemp:2"});
    EXPECT_EQ(desk.TrayLine(desk.Active().at(0)), "Over-temperature: CPU <loop> & co 61.0 °C");
}

TEST_F(AlarmDeskTest, StallAndLostDevice) {
    auto& channel = inputs.channels[0];
    channel.name = "Rear";
    channel.monitored = true;
    channel.outputLevel = 70;
    for (uint32_t report = 1; report <= 3; ++report) {
        inputs.outputLevelReadings = report;
        Tick(40);
    }
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_TRUE(sender.sent[0].notification.critical);
    EXPECT_EQ(sender.sent[0].notification.summary, "Fan stalled: Rear");
    EXPECT_EQ(sender.sent[0].notification.body, "Rear: the fan does not turn, driven at 70 %.");
    EXPECT_EQ(desk.FanHealth(0), "Fan standing; last reading 0 RPM");

    channel.rotating = true;
    channel.rpm = 1250;
    inputs.outputLevelReadings = 4;
    Tick(40);
    ASSERT_EQ(sender.sent.size(), 2u);
    EXPECT_FALSE(sender.sent[1].notification.critical);
    EXPECT_EQ(sender.sent[1].notification.body, "Rear: the fan turns at 1250 RPM.");
    EXPECT_EQ(desk.FanHealth(0), "Fan turning; last reading 1250 RPM");
    EXPECT_EQ(desk.FanHealth(2), "RPM monitoring off; last reading 0 RPM");

    inputs.linkState = TLinkState::Lost;
    for (int k = 0; k <= 10; ++k) {
        Tick(40);
    }
    ASSERT_EQ(sender.sent.size(), 3u);
    EXPECT_FALSE(sender.sent[2].notification.critical);
    EXPECT_EQ(sender.sent[2].notification.summary, "Fan controller lost");
    EXPECT_NE(sender.sent[2].notification.body.indexOf("/dev/ttyUSB0"), -1);
    EXPECT_EQ(desk.ActiveWords(), std::vector<std::string>{"lost"});
}

// An idle tick, with nothing the tray and the window show of the alarms changed, tells the window it
// may skip them; anything they show tells it to draw.
TEST_F(AlarmDeskTest, UpdateSaysWhetherAnythingShownChanged) {
    EXPECT_TRUE(desk.Update(inputs)) << "the first reading is shown";
    EXPECT_FALSE(desk.Update(inputs));
    inputs.channels[1].relevantTemp = 41; // no alarm: the temperature is not part of the alarms' look
    EXPECT_FALSE(desk.Update(inputs));
    const struct {
        const char* what;
        void (*change)(TAlarmInputs&);
    } changes[] = {
        {"rpm", [](TAlarmInputs& in) { in.channels[0].rpm += 10; }},
        {"rotating", [](TAlarmInputs& in) { in.channels[2].rotating = !in.channels[2].rotating; }},
        {"monitored", [](TAlarmInputs& in) { in.channels[3].monitored = !in.channels[3].monitored; }},
        {"name", [](TAlarmInputs& in) { in.channels[1].name += "!"; }},
        {"link", [](TAlarmInputs& in) { in.linkState = TLinkState::NotResponding; }},
        {"alarm starts", [](TAlarmInputs& in) { in.channels[1].relevantTemp = 70; }},
        {"temperature of the alarm", [](TAlarmInputs& in) { in.channels[1].relevantTemp = 71; }},
    };
    for (const auto& change : changes) {
        change.change(inputs);
        EXPECT_TRUE(desk.Update(inputs)) << change.what;
        EXPECT_FALSE(desk.Update(inputs)) << change.what << ", again";
    }
}

TEST(AlarmLines, CutAtAWholeLineWithinTheLimit) {
    const QString hint = "Hint\nConnected on /dev/ttyUSB0";
    const int h = static_cast<int>(hint.size());
    const QStringList lines{"Over-temperature: A 61.0 °C", "Fan stalled: B", "Fan controller lost"};
    struct TCase {
        int limit;
        QString expected;
    };
    const TCase cases[] = {
        {1000, hint + "\nOver-temperature: A 61.0 °C\nFan stalled: B\nFan controller lost"},
        {h + 28 + 15 + 20, hint + "\nOver-temperature: A 61.0 °C\nFan stalled: B\nFan controller lost"},
        {h + 28 + 15 + 19, hint + "\nOver-temperature: A 61.0 °C\nFan stalled: B\n…"},
        {h + 28 + 2, hint + "\nOver-temperature: A 61.0 °C\n…"},
        {h + 2, hint + "\n…"},
        {h, hint},
    };
    for (const TCase& c : cases) {
        const QString text = WithAlarmLines(hint, lines, c.limit);
        EXPECT_EQ(text.toStdString(), c.expected.toStdString()) << c.limit;
        EXPECT_LE(text.size(), c.limit);
    }
    EXPECT_EQ(WithAlarmLines(hint, {}, h), hint);
}

TEST(AlarmMark, RedInTheCornerAtEverySize) {
    QIcon plain;
    for (const int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::blue);
        plain.addPixmap(pixmap);
    }
    const QIcon marked = WithAlarmMark(plain);
    ASSERT_EQ(marked.availableSizes(), plain.availableSizes());
    for (const QSize& size : marked.availableSizes()) {
        const QImage image = marked.pixmap(size).toImage();
        const QColor corner = image.pixelColor(size.width() * 3 / 4, size.height() * 3 / 4);
        EXPECT_GT(corner.red(), 200) << size.width();
        EXPECT_LT(corner.blue(), 60) << size.width();
        EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::blue)) << "the rest stays as it was";
    }
}

} // namespace
} // namespace kovarin
