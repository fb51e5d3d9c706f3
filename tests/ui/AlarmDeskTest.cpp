// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms on the desktop: which notifications go out for the alarm rules' starts and all-clears,
// how they replace one another, how often they may come, and the tray's hint lines.

#include "core/AlarmDesk.h"
#include "tests/support/ServiceFakes.h"
#include "tests/support/VirtualClock.h"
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
    EXPECT_EQ(start.body, "CPU &lt;loop&gt; &amp; co: Water &amp; air reads 61.5 °C; the alarm is set "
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
    EXPECT_EQ(clear.body, "CPU &lt;loop&gt; &amp; co: Water &amp; air reads 57.5 °C.");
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
    EXPECT_EQ(desk.FanHealth(0), "Fan standing");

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
    EXPECT_TRUE(sender.sent[2].notification.critical) << "as urgent as a stall";
    EXPECT_EQ(sender.sent[2].notification.summary, "Fan controller lost");
    EXPECT_NE(sender.sent[2].notification.body.indexOf("/dev/ttyUSB0"), -1);
    EXPECT_EQ(desk.ActiveWords(), std::vector<std::string>{"lost"});
}

// A fan that turns again with no speed read since it started (0 beside the turning flag) is
// named without a figure: "turns at 0 RPM" would contradict itself.
TEST_F(AlarmDeskTest, StallClearsWithoutAFigureWhenNoSpeedWasReadYet) {
    auto& channel = inputs.channels[0];
    channel.name = "Rear";
    channel.monitored = true;
    channel.outputLevel = 70;
    for (uint32_t report = 1; report <= 3; ++report) {
        inputs.outputLevelReadings = report;
        Tick(40);
    }
    ASSERT_EQ(sender.sent.size(), 1u);
    channel.rotating = true;
    channel.rpm = 0;
    inputs.outputLevelReadings = 4;
    Tick(40);
    ASSERT_EQ(sender.sent.size(), 2u);
    EXPECT_EQ(sender.sent[1].notification.summary, "Fan turns again: Rear");
    EXPECT_EQ(sender.sent[1].notification.body, "Rear: the fan turns again.");
}

// An alarm that nobody watches any more ends with its notification closed, never with an all-clear:
// nothing got better. Whether the service told the start's id before or after.
TEST_F(AlarmDeskTest, AnAlarmNoLongerWatchedIsClosedWithoutAllClear) {
    const struct {
        const char* what;
        void (*start)(TAlarmInputs&);
        void (*unwatch)(TAlarmInputs&);
    } cases[] = {
        {"alarm temperature 0", [](TAlarmInputs& in) { in.channels[1].relevantTemp = 61.5f; },
         [](TAlarmInputs& in) { in.channels[1].tempWarn = 0; }},
        {"no sensor", [](TAlarmInputs& in) { in.channels[1].relevantTemp = 61.5f; },
         [](TAlarmInputs& in) { in.channels[1].sensorIndex = 0; }},
        {"monitoring off", [](TAlarmInputs& in) { in.channels[0].monitored = true; },
         [](TAlarmInputs& in) { in.channels[0].monitored = false; }},
        {"power 0", [](TAlarmInputs& in) { in.channels[0].monitored = true; },
         [](TAlarmInputs& in) { in.channels[0].outputLevel = 0; }},
    };
    for (const bool answeredFirst : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (answeredFirst ? ", answered" : ", not answered yet"));
            TFakeNotificationSender service;
            test::TFakeNotificationIdStore ids;
            TAlarmDesk fresh{service, clock, &ids};
            TAlarmInputs in = inputs;
            in.channels[0].outputLevel = 70;
            c.start(in);
            for (uint32_t report = 1; report <= 3; ++report) {
                in.outputLevelReadings = report;
                clock.Advance(1s);
                fresh.Update(in);
            }
            ASSERT_EQ(service.sent.size(), 1u);
            ASSERT_TRUE(service.sent[0].notification.critical);
            if (answeredFirst) {
                service.Answer(0, 23);
                EXPECT_EQ(ids.kept, (TKeptNotifications{"bus-1 :1.7", {23}})) << "kept while it shows";
            }
            c.unwatch(in);
            clock.Advance(1s);
            fresh.Update(in);
            EXPECT_TRUE(fresh.Active().empty());
            EXPECT_EQ(service.sent.size(), 1u) << "no all-clear";
            if (!answeredFirst) {
                EXPECT_TRUE(service.closed.empty());
                service.Answer(0, 23);
            }
            EXPECT_EQ(service.closed, std::vector<uint32_t>{23});
            EXPECT_TRUE(ids.kept.ids.empty());
        }
    }
}

// Switched off while an alarm shows: it is closed, as nothing will follow it; the alarm stays.
TEST_F(AlarmDeskTest, NotificationsSwitchedOffCloseWhatShows) {
    test::TFakeNotificationIdStore ids;
    TAlarmDesk fresh{sender, clock, &ids};
    inputs.channels[1].relevantTemp = 61;
    fresh.Update(inputs);
    ASSERT_EQ(sender.sent.size(), 1u);
    sender.Answer(0, 8);
    fresh.SetNotificationsOn(false);
    EXPECT_EQ(sender.closed, std::vector<uint32_t>{8});
    EXPECT_TRUE(ids.kept.ids.empty());
    EXPECT_EQ(fresh.ActiveWords(), std::vector<std::string>{"overtemp:2"});
    inputs.channels[1].relevantTemp = 50;
    clock.Advance(1s);
    fresh.Update(inputs);
    EXPECT_EQ(sender.sent.size(), 1u) << "no all-clear of a notification taken away";
}

// The ids of what shows are kept as they come; the ordered end closes them all, the all-clears
// too, and keeps none; the next start closes what a crashed run left.
TEST_F(AlarmDeskTest, OpenNotificationsAreKeptClosedAtTheEndAndAfterACrash) {
    test::TFakeNotificationIdStore ids;
    {
        TAlarmDesk first{sender, clock, &ids};
        EXPECT_TRUE(sender.closed.empty()) << "nothing left to close";
        inputs.channels[1].relevantTemp = 61;
        first.Update(inputs);
        sender.Answer(0, 4);
        inputs.channels[0] = {.relevantTemp = 40, .outputLevel = 70, .monitored = true, .name = "Rear"};
        for (uint32_t report = 1; report <= 3; ++report) {
            inputs.outputLevelReadings = report;
            clock.Advance(1s);
            first.Update(inputs);
        }
        ASSERT_EQ(sender.sent.size(), 2u);
        sender.Answer(1, 5);
        EXPECT_EQ(ids.kept, (TKeptNotifications{"bus-1 :1.7", {4, 5}}));
        inputs.channels[1].relevantTemp = 50; // its all-clear replaces it and shows in its place
        clock.Advance(1s);
        first.Update(inputs);
        ASSERT_EQ(sender.sent.size(), 3u);
        sender.Answer(2, 4);
        EXPECT_EQ(ids.kept, (TKeptNotifications{"bus-1 :1.7", {4, 5}}));
        // the program crashes here: the desk goes without CloseAll
    }
    EXPECT_TRUE(sender.closed.empty());
    TAlarmDesk second{sender, clock, &ids};
    EXPECT_EQ(sender.closed, (std::vector<uint32_t>{4, 5})) << "the crashed run's notifications";
    EXPECT_TRUE(ids.kept.ids.empty());

    sender.closed.clear();
    inputs.channels[1].relevantTemp = 62;
    second.Update(inputs);
    ASSERT_EQ(sender.sent.size(), 4u);
    EXPECT_EQ(sender.sent[3].notification.replacesId, 0u);
    sender.Answer(3, 9);
    EXPECT_EQ(ids.kept, (TKeptNotifications{"bus-1 :1.7", {9}}));
    second.CloseAll();
    EXPECT_EQ(sender.closed, std::vector<uint32_t>{9});
    EXPECT_TRUE(ids.kept.ids.empty());
    EXPECT_GE(sender.flushes, 1) << "the closes leave before the process ends";
    EXPECT_TRUE(TAlarmDesk(sender, clock, &ids).Active().empty());
    EXPECT_EQ(sender.closed, std::vector<uint32_t>{9}) << "nothing more to close at the next start";
}

// Ids count afresh with every notification service: those another service gave (a new login, a
// restarted daemon) may now be other programs' notifications, and are forgotten, never closed.
TEST_F(AlarmDeskTest, IdsOfAnotherServiceAreForgottenNotClosed) {
    const struct {
        const char* what;
        std::string keptBy;
        std::string now;
        std::vector<uint32_t> closed;
    } cases[] = {
        {"the same service", "bus-1 :1.7", "bus-1 :1.7", {4, 5}},
        {"a restarted daemon", "bus-1 :1.7", "bus-1 :1.9", {}},
        {"another login", "bus-1 :1.7", "bus-2 :1.7", {}},
        {"no service now", "bus-1 :1.7", "", {}},
        {"a file without its service", "", "bus-1 :1.7", {}},
    };
    for (const auto& c : cases) {
        TFakeNotificationSender service;
        service.service = c.now;
        test::TFakeNotificationIdStore ids;
        ids.kept = {c.keptBy, {4, 5}};
        TAlarmDesk desk{service, clock, &ids};
        EXPECT_EQ(service.closed, c.closed) << c.what;
        EXPECT_TRUE(ids.kept.ids.empty()) << c.what;
    }
}

// An answer that comes after a later notification of the same alarm went out could not be replaced
// by it: it is closed, so the two never stand side by side.
TEST_F(AlarmDeskTest, ALateAnswersNotificationIsClosed) {
    Tick(61);
    Tick(50);
    ASSERT_EQ(sender.sent.size(), 2u);
    sender.Answer(1, 9);
    sender.Answer(0, 5);
    EXPECT_EQ(sender.closed, std::vector<uint32_t>{5});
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
