// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms of a window over the bus: fed with each beat's inputs and the words of the service's
// Alarms property, read over a private session bus, they show the alarms the service's own desk
// works out, in the same texts, and ask for a redraw on the same beats.

#include "client/BusAlarms.h"
#include "ServiceOnBus.h"
#include "client/BusCall.h"
#include "core/AlarmDesk.h"
#include "remote/ControllerService.h"
#include "tests/support/ReadDevice.h"
#include "tests/support/ServiceFakes.h"
#include "tests/support/VirtualClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <vector>

namespace kovarin {
namespace {

using namespace std::chrono_literals;

// Four channels that watch their fans, one of them without a name of its own.
TAlarmInputs Calm() {
    TAlarmInputs inputs;
    const char* names[ChannelCount] = {"CPU <loop> & co", "", "Case", "GPU"};
    for (int c = 0; c < ChannelCount; ++c) {
        TAlarmInputs::TChannel& channel = inputs.channels[c];
        channel.name = names[c];
        channel.sensorIndex = static_cast<int16_t>(c + 1);
        channel.sensorName = c == 2 ? "" : "Water & air " + std::to_string(c + 1);
        channel.tempWarn = 60;
        channel.hysteresis = 2;
        channel.relevantTemp = 40;
        channel.outputLevel = 50;
        channel.monitored = c != 3;
        channel.rotating = true;
        channel.rpm = 900 + 10 * c;
    }
    inputs.portPath = "/dev/ttyUSB0";
    return inputs;
}

// The beats of a case: each changes the inputs of the one before it.
using TBeat = std::function<void(TAlarmInputs&)>;

void Still(TAlarmInputs&) {}

struct TAlarmCase {
    const char* name;
    std::vector<TBeat> beats;
    QStringList wordsAtTheEnd; // what the service's desk holds after the last beat
};

void PrintTo(const TAlarmCase& alarmCase, std::ostream* out) {
    *out << alarmCase.name;
}

// A beat in which the fan on channel 1 stands while it is driven, with a new rotation report.
TBeat StandingFan() {
    return [](TAlarmInputs& inputs) {
        inputs.channels[0].rotating = false;
        inputs.channels[0].outputLevel = 70;
        ++inputs.outputLevelReadings;
    };
}

std::vector<TBeat> Repeated(const TBeat& beat, int times) {
    return std::vector<TBeat>(static_cast<std::size_t>(times), beat);
}

std::vector<TBeat> Joined(std::vector<TBeat> first, const std::vector<TBeat>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

const TAlarmCase AlarmCases[] = {
    {"NoAlarm", {Still, Still, [](TAlarmInputs& i) { i.channels[1].rpm = 1200; }, Still}, {}},
    {"OverTemperatureOfAChannelWithoutAName",
     {Still, [](TAlarmInputs& i) { i.channels[1].relevantTemp = 72.5f; }, Still,
      [](TAlarmInputs& i) { i.channels[1].relevantTemp = 73.0f; }, Still},
     {"overtemp:2"}},
    {"OverTemperatureOnASensorWithoutAName",
     {[](TAlarmInputs& i) { i.channels[2].relevantTemp = 61.5f; }, Still},
     {"overtemp:3"}},
    {"StalledFan", Joined({Still}, Repeated(StandingFan(), 4)), {"stall:1"}},
    {"FailedCurveInput",
     {Still,
      [](TAlarmInputs& i) {
          i.channels[3].failedCurveInput = "hwmon:k10temp/Tctl";
          i.channels[3].failedCurveReason = "no such file";
      },
      Still},
     {"sensor:4"}},
    {"LostDevice",
     Joined({[](TAlarmInputs& i) { i.linkState = TLinkState::Lost; }}, Repeated(Still, 12)),
     {"lost"}},
    {"SeveralAtOnceAndOneThatClears",
     Joined({[](TAlarmInputs& i) {
                i.channels[1].relevantTemp = 80;
                i.channels[2].relevantTemp = 75;
            }},
            Joined(Repeated(StandingFan(), 3),
                   {[](TAlarmInputs& i) { i.channels[2].relevantTemp = 30; }, Still})),
     {"overtemp:2", "stall:1"}},
};

class BusAlarms : public ::testing::TestWithParam<TAlarmCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.Start());
        TControllerService::TTarget target;
        target.control = &control;
        target.alarms = [this] {
            QStringList words;
            for (const std::string& word : desk.ActiveWords()) {
                words.append(QString::fromStdString(word));
            }
            return words;
        };
        bus.service.Attach(std::move(target));
    }

    // The words of the service's Alarms property, as the client reads them.
    QStringList ServiceWords() {
        const std::optional<QVariant> words = ReadServiceProperty(*bus.link, "Alarms");
        EXPECT_TRUE(words) << "no Alarms property";
        return words ? words->toStringList() : QStringList();
    }

    // What the window and the tray show of the alarms through `alarms`.
    static QStringList Shown(const IAlarmFace& alarms) {
        QStringList texts;
        for (const TAlarm& alarm : alarms.Active()) {
            texts.append(QString::fromStdString(AlarmWord(alarm)) + ": " + alarms.TrayLine(alarm));
            if (alarm.kind == TAlarmKind::OverTemp || alarm.kind == TAlarmKind::Stall) {
                texts.append(alarms.BoxReason(alarm));
            }
        }
        for (int c = 0; c < ChannelCount; ++c) {
            texts.append(alarms.FanHealth(c));
        }
        return texts;
    }

    test::TVirtualClock clock;
    test::TFakeNotificationSender sender;
    TAlarmDesk desk{sender, clock};
    test::TReadDeviceState state;
    TCommandQueue queue;
    TDeviceControl control{state, queue};
    test::TServiceOnBus bus;
    TBusAlarms overTheBus;
};

TEST_P(BusAlarms, ShowWhatTheServicesDeskShows) {
    TAlarmInputs inputs = Calm();
    int beat = 0;
    for (const TBeat& change : GetParam().beats) {
        ++beat;
        clock.Advance(1s);
        change(inputs);
        const bool hereChanged = desk.Update(inputs);
        const bool thereChanged = overTheBus.Feed(inputs, ServiceWords());
        EXPECT_EQ(thereChanged, hereChanged) << "beat " << beat;
        EXPECT_EQ(overTheBus.Active(), desk.Active()) << "beat " << beat;
        EXPECT_EQ(Shown(overTheBus), Shown(desk)) << "beat " << beat;
    }
    EXPECT_EQ(ServiceWords(), GetParam().wordsAtTheEnd);
}

INSTANTIATE_TEST_SUITE_P(Cases, BusAlarms, ::testing::ValuesIn(AlarmCases),
                         [](const ::testing::TestParamInfo<TAlarmCase>& info) { return info.param.name; });

// A newer service's alarm that this client cannot name is left out; the ones it knows still show.
TEST(BusAlarmWords, AnUnknownWordIsLeftOut) {
    TBusAlarms alarms;
    alarms.Feed(Calm(), {"overtemp:2", "meltdown:1", "stall:9", "lost"});
    EXPECT_EQ(alarms.Active(), (std::vector<TAlarm>{{TAlarmKind::OverTemp, 1}, {TAlarmKind::Lost, 0}}));
}

} // namespace
} // namespace kovarin
