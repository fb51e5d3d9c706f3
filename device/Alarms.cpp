// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/Alarms.h"

#include <algorithm>
#include <utility>

namespace kovarin {

// Decides when the desktop alarms start and end, and translates alarms to and from their machine
// words. ReadAlarmInputs copies what the rules need out of the model under its lock;
// TAlarmMonitor::Update compares that copy with the state kept from earlier calls and returns just
// the changes as events. Active and ActiveWords read the same state without changing it. Since
// counts and times carry over between calls, one monitor has to see the inputs in time order.
// TResendLimit is separate and keeps its own time of the last sending for each alarm.
std::string AlarmWord(const TAlarm& alarm) {
    switch (alarm.kind) {
    case TAlarmKind::OverTemp:
        return "overtemp:" + std::to_string(alarm.channel + 1);
    case TAlarmKind::Stall:
        return "stall:" + std::to_string(alarm.channel + 1);
    case TAlarmKind::Sensor:
        return "sensor:" + std::to_string(alarm.channel + 1);
    case TAlarmKind::Lost:
        break;
    }
    return "lost";
}

std::optional<TAlarm> AlarmFromWord(std::string_view word) {
    if (word == "lost") {
        return TAlarm{TAlarmKind::Lost, 0};
    }
    static constexpr std::pair<std::string_view, TAlarmKind> Kinds[] = {
        {"overtemp:", TAlarmKind::OverTemp}, {"stall:", TAlarmKind::Stall}, {"sensor:", TAlarmKind::Sensor}};
    for (const auto& [prefix, kind] : Kinds) {
        // One digit, channel 1 to 4: a word of another shape is none of ours.
        if (word.size() == prefix.size() + 1 && word.starts_with(prefix)) {
            // "stall:3" gives '3' - '1' = 2, the channel index from 0. "stall:0" gives -1 and
            // "stall:5" gives 4; both fail the range check with four channels.
            const int channel = word.back() - '1';
            if (channel >= 0 && channel < ChannelCount) {
                return TAlarm{kind, channel};
            }
        }
    }
    return std::nullopt;
}

std::vector<TAlarmEvent> TAlarmMonitor::Update(const TAlarmInputs& inputs, TTimePoint now) {
    std::vector<TAlarmEvent> events;
    for (int c = 0; c < ChannelCount; ++c) {
        UpdateOverTemp(c, inputs.channels[c], events);
    }
    // The first call has nothing to compare with, so it never counts as a new report. Testing for
    // a difference rather than an increase keeps this right when the counter wraps round to 0.
    const bool newReport = seenReadings && inputs.outputLevelReadings != lastReadings;
    seenReadings = true;
    lastReadings = inputs.outputLevelReadings;
    for (int c = 0; c < ChannelCount; ++c) {
        UpdateStall(c, inputs.channels[c], newReport, events);
    }
    UpdateLost(inputs, now, events);
    for (int c = 0; c < ChannelCount; ++c) {
        UpdateSensor(c, inputs.channels[c], events);
    }
    return events;
}

// The curves' driver counts the bad readings; here the alarm stands exactly while an input has
// failed. A different input failing in its place is the same alarm, and says so by a new start.
void TAlarmMonitor::UpdateSensor(int channel, const TAlarmInputs::TChannel& input,
                                 std::vector<TAlarmEvent>& events) {
    const TAlarm alarm{TAlarmKind::Sensor, channel};
    std::string& failed = failedInputs[channel];
    // Only the input's id is compared: a new reason for the same failed input raises no event.
    if (failed == input.failedCurveInput) {
        return;
    }
    // The end of the old input's alarm goes out before the start of the new one. With "a" failing
    // and then "b", one call gives an end for "a" and a start for "b".
    if (!failed.empty()) {
        events.push_back({.alarm = alarm, .started = false, .input = failed});
    }
    failed = input.failedCurveInput;
    if (!failed.empty()) {
        events.push_back(
            {.alarm = alarm, .started = true, .input = failed, .reason = input.failedCurveReason});
    }
}

void TAlarmMonitor::UpdateOverTemp(int channel, const TAlarmInputs::TChannel& input,
                                   std::vector<TAlarmEvent>& events) {
    const TAlarm alarm{TAlarmKind::OverTemp, channel};
    const bool watched = input.sensorIndex != 0 && input.tempWarn > 0;
    const float temp = input.relevantTemp;
    // An alarm starts at the alarm temperature itself; the hysteresis matters only for its end.
    if (!overTemp[channel]) {
        if (watched && temp >= input.tempWarn) {
            overTemp[channel] = true;
            events.push_back({alarm, true, false, temp, {}});
        }
        return;
    }
    // The hysteresis keeps a temperature that hovers at the alarm from raising it again and again;
    // a channel set up without one still needs a whole degree of margin.
    const bool cooled =
        temp < input.tempWarn - input.hysteresis && temp <= input.tempWarn - OverTempClearMargin;
    // With an alarm at 60 and a hysteresis of 3, 57 keeps the alarm and anything below 57 ends it.
    // With a hysteresis of 0 the margin decides, and 59 ends it. A channel no longer watched ends
    // its alarm at any temperature.
    if (!watched || cooled) {
        overTemp[channel] = false;
        events.push_back({alarm, false, !watched, temp, {}});
    }
}

void TAlarmMonitor::UpdateStall(int channel, const TAlarmInputs::TChannel& input, bool newReport,
                                std::vector<TAlarmEvent>& events) {
    const TAlarm alarm{TAlarmKind::Stall, channel};
    TStall& stall = stalls[channel];
    const bool watched = input.monitored && input.outputLevel > 0;
    // Losing the watch acts at once, while a turning fan clears the alarm only with a new report,
    // as `rotating` may otherwise be left from an old one. Both set the count back to 0, so the
    // standing reports must follow one another.
    if (!watched || (newReport && input.rotating)) {
        stall.standingReports = 0;
        if (stall.active) {
            stall.active = false;
            events.push_back({alarm, false, !watched, 0, {}});
        }
        return;
    }
    // Between reports the count stays as it is, so calling Update more often than reports arrive
    // cannot raise a stall early.
    if (!newReport || input.rotating) {
        return;
    }
    // Capped at StallReadings, so a fan that stands for a long time cannot overflow the count.
    stall.standingReports = std::min(stall.standingReports + 1, StallReadings);
    if (!stall.active && stall.standingReports >= StallReadings) {
        stall.active = true;
        events.push_back({alarm, true, false, 0, {}});
    }
}

void TAlarmMonitor::UpdateLost(const TAlarmInputs& inputs, TTimePoint now, std::vector<TAlarmEvent>& events) {
    const bool up = inputs.linkState == TLinkState::Connected;
    // Every change of the link restarts the time, and the first call starts it too. A link down at
    // second 100 raises the alarm at 110; back at 112, it clears at 122. If it drops again at 118,
    // the alarm simply stays, with no second start.
    if (!seenLink || up != connected) {
        seenLink = true;
        connected = up;
        linkStateSince = now;
    }
    const auto held = now - linkStateSince;
    if (!lost && !connected && held >= LostAlarmAfter) {
        lost = true;
        events.push_back({{TAlarmKind::Lost, 0}, true, false, 0, inputs.portPath});
    } else if (lost && connected && held >= LostClearAfter) {
        lost = false;
        events.push_back({{TAlarmKind::Lost, 0}, false, false, 0, inputs.portPath});
    }
}

// The four groups follow the order in which Update runs its rules; change both together.
std::vector<TAlarm> TAlarmMonitor::Active() const {
    std::vector<TAlarm> active;
    for (int c = 0; c < ChannelCount; ++c) {
        if (overTemp[c]) {
            active.push_back({TAlarmKind::OverTemp, c});
        }
    }
    for (int c = 0; c < ChannelCount; ++c) {
        if (stalls[c].active) {
            active.push_back({TAlarmKind::Stall, c});
        }
    }
    if (lost) {
        active.push_back({TAlarmKind::Lost, 0});
    }
    for (int c = 0; c < ChannelCount; ++c) {
        if (!failedInputs[c].empty()) {
            active.push_back({TAlarmKind::Sensor, c});
        }
    }
    return active;
}

std::vector<std::string> TAlarmMonitor::ActiveWords() const {
    std::vector<std::string> words;
    for (const TAlarm& alarm : Active()) {
        words.push_back(AlarmWord(alarm));
    }
    return words;
}

// try_emplace stores `now` only for an alarm not seen before, which is then allowed at once.
bool TResendLimit::Allow(const TAlarm& alarm, TTimePoint now) {
    const auto [entry, first] = lastSent.try_emplace(alarm, now);
    if (first) {
        return true;
    }
    // A refusal leaves the stored time alone, so repeated attempts do not push the next sending
    // back: sent at 0, refused at 30, allowed at 60.
    if (now - entry->second < MinInterval) {
        return false;
    }
    entry->second = now;
    return true;
}

TAlarmInputs ReadAlarmInputs(const TDeviceState& state) {
    TAlarmInputs inputs;
    TDeviceState::TReadLocked model(state);
    for (int c = 0; c < ChannelCount; ++c) {
        const TChannelData& channel = model->channels[c];
        // The values are matched by position, so their order must follow the fields of
        // TAlarmInputs::TChannel. The failed-input fields are not given and stay empty.
        inputs.channels[c] = {channel.relevantTemp, channel.tempWarn,
                              channel.hysteresis,   channel.sensorIndex,
                              channel.outputLevel,  !channel.isNotMonitoringRPM,
                              channel.isRotating,   channel.rpm,
                              channel.name.Str(),   {}};
        // Sensor indexes count from 1, hence the - 1 below. For 0 or an index out of range the
        // sensor name stays empty.
        if (channel.sensorIndex >= 1 && channel.sensorIndex <= SensorCount) {
            inputs.channels[c].sensorName = model->sensors[channel.sensorIndex - 1].name.Str();
        }
    }
    inputs.outputLevelReadings = model->outputLevelReadings;
    inputs.linkState = model->linkState;
    inputs.portPath = model->portPath;
    return inputs;
}

} // namespace kovarin
