// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The desktop alarms: an over-temperature, a stalled fan and a lost device, each with its start and
// its all-clear. The rules only look at snapshots of the model and the time they are given, so a
// front end calls them from its own timer and a test from a virtual clock.

#include "device/Clock.h"
#include "device/DeviceState.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovarin {

// What the alarm rules read of the model, taken in one go under its lock (ReadAlarmInputs).
struct TAlarmInputs {
    struct TChannel {
        float relevantTemp = 0; // the steering temperature
        float tempWarn = 0;     // the alarm temperature; 0 = no alarm
        float hysteresis = 0;
        int16_t sensorIndex = 0; // 0 = no sensor
        int16_t outputLevel = 0;
        bool monitored = false; // RPM monitoring on
        bool rotating = false;
        // Not read by the rules: what a front end names and shows with an alarm.
        int32_t rpm = 0; // the last RPM reading
        std::string name{};
        std::string sensorName{}; // empty without a sensor
        // A software curve's input that has failed, its id; empty while none has. Not in the
        // model: the curves' driver fills it in.
        std::string failedCurveInput{};
        std::string failedCurveReason{}; // why it failed, as its last reading said
    };
    std::array<TChannel, ChannelCount> channels{};
    uint32_t outputLevelReadings = 0; // moves on with every rotation report (block 17)
    TLinkState linkState = TLinkState::Connected;
    std::string portPath;
};

enum class TAlarmKind : int8_t { OverTemp, Stall, Lost, Sensor };

struct TAlarm {
    TAlarmKind kind = TAlarmKind::Lost;
    int channel = 0; // 0..3 for OverTemp, Stall and Sensor; 0 for Lost

    auto operator<=>(const TAlarm&) const = default;
};

// The alarm's machine word, as scripts read it: "overtemp:2", "stall:1", "sensor:3" (channels from
// 1), "lost".
std::string AlarmWord(const TAlarm& alarm);
// The alarm a word names, as AlarmWord writes it; none for any other word.
std::optional<TAlarm> AlarmFromWord(std::string_view word);

struct TAlarmEvent {
    TAlarm alarm;
    bool started = false; // true: the alarm starts; false: it ends
    // An end because nobody watches the alarm any more (its channel lost its sensor or alarm
    // temperature, its fan is no longer monitored or driven): nothing got better, so it gets no
    // all-clear.
    bool unwatched = false;
    float temperature = 0;  // OverTemp: the steering temperature at the event
    std::string portPath{}; // Lost: the port the device was on
    std::string input{};    // Sensor: the failed input's id
    std::string reason{};   // Sensor: why it failed
};

// How long the link must stay down before the device counts as lost, and up before the all-clear.
inline constexpr std::chrono::seconds LostAlarmAfter{10};
inline constexpr std::chrono::seconds LostClearAfter{10};
// A fan counts as stalled after this many rotation reports in a row that say it stands.
inline constexpr int StallReadings = 2;
// An over-temperature clears only this far below the alarm temperature, whatever the hysteresis.
inline constexpr float OverTempClearMargin = 1.0f;

// The alarm rules. Call Update about once a second, and at least once per periodic refresh: a
// stall counts the rotation reports it has seen, and two reports that arrive between two calls
// count as one.
class TAlarmMonitor {
public:
    using TTimePoint = IClock::TTimePoint;

    // The alarms that started or ended at this call, in the order of Active(). An alarm that is no
    // longer watched (its channel loses its sensor or alarm temperature, its fan is no longer
    // monitored or driven) ends as `unwatched`, so that none is left standing for good.
    std::vector<TAlarmEvent> Update(const TAlarmInputs& inputs, TTimePoint now);
    // The active alarms: over-temperatures by channel, stalls by channel, the lost device, then the
    // failed curve inputs by channel.
    std::vector<TAlarm> Active() const;
    std::vector<std::string> ActiveWords() const;

private:
    struct TStall {
        int standingReports = 0;
        bool active = false;
    };

    void UpdateOverTemp(int channel, const TAlarmInputs::TChannel& input, std::vector<TAlarmEvent>& events);
    void UpdateStall(int channel, const TAlarmInputs::TChannel& input, bool newReport,
                     std::vector<TAlarmEvent>& events);
    void UpdateLost(const TAlarmInputs& inputs, TTimePoint now, std::vector<TAlarmEvent>& events);
    void UpdateSensor(int channel, const TAlarmInputs::TChannel& input, std::vector<TAlarmEvent>& events);

    std::array<bool, ChannelCount> overTemp{};
    std::array<TStall, ChannelCount> stalls{};
    bool seenReadings = false;
    uint32_t lastReadings = 0;
    bool lost = false;
    std::array<std::string, ChannelCount> failedInputs{}; // of the active Sensor alarms
    bool connected = true;
    bool seenLink = false;
    TTimePoint linkStateSince{}; // when the link last went up or down, as far as Update saw
};

// "Nothing more often than once a minute per alarm": tells a notifier whether an alarm may be sent
// again now.
class TResendLimit {
public:
    using TTimePoint = IClock::TTimePoint;
    static constexpr std::chrono::seconds MinInterval{60};

    // True, and the sending counts from now, when the alarm was never sent or last sent at least
    // MinInterval ago.
    bool Allow(const TAlarm& alarm, TTimePoint now);

private:
    std::map<TAlarm, TTimePoint> lastSent;
};

// The inputs of the alarm rules, read under the model's lock.
TAlarmInputs ReadAlarmInputs(const TDeviceState& state);

} // namespace kovarin
