// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/AlarmFace.h"

#include <QCoreApplication>

#include <algorithm>

namespace kovarin {

namespace {

// The desk's context: the texts were the desk's before a window over the bus needed them too, and
// their translations stay where they are.
QString Tr(const char* text) {
    // The context must match the one in the QT_TRANSLATE_NOOP calls below; a lookup under another
    // context would miss and show the English source text.
    return QCoreApplication::translate("kovarin::TAlarmDesk", text);
}

} // namespace

QString AlarmDegrees(float value) {
    // QString::number ignores the user's locale, so the separator is a point in every language:
    // 72.46 becomes "72.5".
    return QString::number(static_cast<double>(value), 'f', 1);
}

QString AlarmChannelName(const TAlarmInputs& inputs, int channel) {
    const QString name = QString::fromStdString(inputs.channels[channel].name);
    // Channels count from zero in the model and from one on screen, so an unnamed channel 0 reads
    // "Channel 1".
    return name.isEmpty() ? Tr(QT_TRANSLATE_NOOP("kovarin::TAlarmDesk", "Channel %1")).arg(channel + 1)
                          : name;
}

QString AlarmSensorName(const TAlarmInputs& inputs, int channel) {
    const TAlarmInputs::TChannel& input = inputs.channels[channel];
    const QString name = QString::fromStdString(input.sensorName);
    // Unlike the channel's number, sensorIndex goes into the text as it stands, with nothing
    // added.
    return name.isEmpty() ? Tr(QT_TRANSLATE_NOOP("kovarin::TAlarmDesk", "Sensor %1")).arg(input.sensorIndex)
                          : name;
}

QString AlarmTrayLine(const TAlarm& alarm, const TAlarmInputs& inputs) {
    switch (alarm.kind) {
    case TAlarmKind::OverTemp:
        // Both values go into one arg() call, which fills the markers in a single pass; with
        // chained calls, a channel name containing "%2" would swallow the temperature.
        return Tr(QT_TRANSLATE_NOOP("kovarin::TAlarmDesk", "Over-temperature: %1 %2 °C"))
            .arg(AlarmChannelName(inputs, alarm.channel),
                 AlarmDegrees(inputs.channels[alarm.channel].relevantTemp));
    case TAlarmKind::Stall:
        return Tr(QT_TRANSLATE_NOOP("kovarin::TAlarmDesk", "Fan stalled: %1"))
            .arg(AlarmChannelName(inputs, alarm.channel));
    case TAlarmKind::Sensor:
        return Tr(QT_TRANSLATE_NOOP("kovarin::TAlarmDesk", "Sensor failed: %1 %2"))
            .arg(AlarmChannelName(inputs, alarm.channel),
                 QString::fromStdString(inputs.channels[alarm.channel].failedCurveInput));
    // Lost concerns no single channel: it leaves the switch for the text below, and alarm.channel
    // is never used as an index.
    case TAlarmKind::Lost:
        break;
    }
    return Tr(QT_TRANSLATE_NOOP("kovarin::TAlarmDesk", "Fan controller lost"));
}

QString AlarmBoxReason(const TAlarm& alarm, const TAlarmInputs& inputs) {
    // The channel is looked up before the kind is checked, so the alarm must carry a valid index.
    // Every kind other than OverTemp gets the stall text, so pass only OverTemp or Stall.
    const TAlarmInputs::TChannel& input = inputs.channels[alarm.channel];
    if (alarm.kind == TAlarmKind::OverTemp) {
        return Tr(QT_TRANSLATE_NOOP("kovarin::TAlarmDesk",
                                    "Over-temperature: %1 reads %2 °C, the alarm is set at %3 °C"))
            .arg(AlarmSensorName(inputs, alarm.channel), AlarmDegrees(input.relevantTemp),
                 AlarmDegrees(input.tempWarn));
    }
    return Tr(QT_TRANSLATE_NOOP("kovarin::TAlarmDesk",
                                "Fan stalled: driven at %1 %, but not turning in two readings in a row"))
        .arg(input.outputLevel);
}

QString FanHealthText(int channel, const TAlarmInputs& inputs) {
    const TAlarmInputs::TChannel& input = inputs.channels[channel];
    // Monitoring is checked first, so an unmonitored fan is never called standing, whatever its
    // turning flag says.
    if (!input.monitored) {
        return Tr(QT_TRANSLATE_NOOP("kovarin::TAlarmDesk", "RPM monitoring off; last reading %1 RPM"))
            .arg(input.rpm);
    }
    // The RPM figure is read just before the turning flag: beside "standing" it may be a figure
    // from when the fan still turned.
    if (!input.rotating) {
        return Tr(QT_TRANSLATE_NOOP("kovarin::TAlarmDesk", "Fan standing"));
    }
    return Tr(QT_TRANSLATE_NOOP("kovarin::TAlarmDesk", "Fan turning; last reading %1 RPM")).arg(input.rpm);
}

QString IAlarmFace::TrayLine(const TAlarm& alarm) const {
    return AlarmTrayLine(alarm, Inputs());
}

QString IAlarmFace::BoxReason(const TAlarm& alarm) const {
    return AlarmBoxReason(alarm, Inputs());
}

QString IAlarmFace::FanHealth(int channel) const {
    return FanHealthText(channel, Inputs());
}

bool AlarmTextsChange(const TAlarmInputs& before, const TAlarmInputs& now,
                      const std::vector<TAlarm>& active) {
    if (now.linkState != before.linkState || now.portPath != before.portPath) {
        return true;
    }
    const auto isActive = [&](TAlarmKind kind, int channel) {
        return std::find(active.begin(), active.end(), TAlarm{kind, channel}) != active.end();
    };
    for (int c = 0; c < ChannelCount; ++c) {
        const TAlarmInputs::TChannel& next = now.channels[c];
        const TAlarmInputs::TChannel& last = before.channels[c];
        // These are compared for every channel, alarm or not, because the fan's health text is
        // shown without an alarm too.
        if (next.name != last.name || next.sensorName != last.sensorName || next.rpm != last.rpm ||
            next.rotating != last.rotating || next.monitored != last.monitored) {
            return true;
        }
        // Temperatures count only while this channel's over-temperature stands; otherwise ordinary
        // drift would cause a redraw on nearly every beat. The comparison is on the raw values, so
        // 72.51 to 72.52 counts although both print as 72.5.
        if (isActive(TAlarmKind::OverTemp, c) &&
            (next.relevantTemp != last.relevantTemp || next.tempWarn != last.tempWarn)) {
            return true;
        }
        if (isActive(TAlarmKind::Stall, c) && next.outputLevel != last.outputLevel) {
            return true;
        }
    }
    return false;
}

QString WithAlarmLines(const QString& hint, const QStringList& lines, int limit) {
    const QString more = QStringLiteral("\n…");
    QString text = hint;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QString next = "\n" + lines[k];
        const bool last = k + 1 == lines.size();
        // Room is kept for the ellipsis unless this is the last line.
        if (text.size() + next.size() + (last ? 0 : more.size()) > limit) {
            // Each line added before the last left room for the ellipsis, so it can fail to fit
            // only when no line was added. The hint itself is never cut, even when it alone
            // exceeds the limit.
            return text.size() + more.size() <= limit ? text + more : text;
        }
        text += next;
    }
    return text;
}

} // namespace kovarin
