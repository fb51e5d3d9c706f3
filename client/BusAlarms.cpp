// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/BusAlarms.h"

namespace kovarin {

// Keeps the last reading and the alarms recognised in the service's words, and tells whether the
// alarms or their texts differ from before.
bool TBusAlarms::Feed(const TAlarmInputs& reading, const QStringList& words) {
    std::vector<TAlarm> now;
    for (const QString& word : words) {
        if (const std::optional<TAlarm> alarm = AlarmFromWord(word.toStdString())) {
            now.push_back(*alarm);
        }
    }
    const bool alarmsChanged = now != active;
    active = std::move(now);
    // Update stands first so that the reading is stored even when the alarms changed.
    return Update(reading) || alarmsChanged;
}

bool TBusAlarms::Update(const TAlarmInputs& reading) {
    const bool changed = !fed || AlarmTextsChange(inputs, reading, active);
    fed = true;
    inputs = reading;
    return changed;
}

} // namespace kovarin
