// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/AlarmFace.h"

#include <QStringList>

#include <vector>

namespace kovarin {

// The service's alarms, for a window that runs as its client. The service works the rules out on
// its own model and sends the desktop's notifications itself; this side only shows what it reports:
// the client feeds it each beat's alarm inputs with the service's active alarms (the words of its
// Alarms property). A rule worked out again here could disagree with the service for a beat, and a
// second notification would repeat the service's.
class TBusAlarms final : public IAlarmFace {
public:
    // One beat of the service. Words this client does not know (a newer service's) are left out.
    // True when what the tray and the window show may have changed.
    bool Feed(const TAlarmInputs& inputs, const QStringList& words);

    // A reading without the service's words: the texts follow it, the alarms stay as last fed.
    bool Update(const TAlarmInputs& inputs) override;
    std::vector<TAlarm> Active() const override { return active; }
    const TAlarmInputs& Inputs() const override { return inputs; }

    // The tray's switch as the window shows it; the service's notifications follow the service's
    // own setting, which the face saves.
    bool NotificationsOn() const override { return notificationsOn; }
    void SetNotificationsOn(bool on) override { notificationsOn = on; }

private:
    TAlarmInputs inputs;
    std::vector<TAlarm> active;
    bool fed = false; // nothing has been shown yet: the first reading changes everything
    bool notificationsOn = true;
};

} // namespace kovarin
