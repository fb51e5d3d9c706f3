// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/Alarms.h"
#include "device/Clock.h"
#include "services/Notifications.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kovarin {

// The alarms on the desktop: the rules fed on the user-interface thread, and a notification when an
// alarm starts and when it clears. An alarm's notifications replace one another in place; a start
// comes at most once a minute per alarm (a start held back is sent when the minute is over, if the
// alarm still stands; its all-clear only follows a start that was sent).
class TAlarmDesk {
public:
    TAlarmDesk(INotificationSender& sender, const IClock& clock);
    ~TAlarmDesk();

    TAlarmDesk(const TAlarmDesk&) = delete;
    TAlarmDesk& operator=(const TAlarmDesk&) = delete;

    // Feeds the rules with a reading of the model. Returns true when anything the tray and the
    // window show of the alarms may have changed: an alarm, a name, a fan's health, the temperature
    // of an over-temperature, the link; false lets an idle tick skip redrawing them.
    bool Update(const TAlarmInputs& inputs);

    // The tray's "&Notifications": off, nothing is sent; the alarms themselves go on.
    void SetNotificationsOn(bool on);
    bool NotificationsOn() const { return notificationsOn; }

    std::vector<TAlarm> Active() const { return monitor.Active(); }
    std::vector<std::string> ActiveWords() const { return monitor.ActiveWords(); }
    // The model as the last Update saw it.
    const TAlarmInputs& Inputs() const { return inputs; }

    // One short line for the tray's hint, such as "Over-temperature: CPU 72.5 °C".
    QString TrayLine(const TAlarm& alarm) const;
    // Why a channel's temperature box (OverTemp) or name box (Stall) shows red.
    QString BoxReason(const TAlarm& alarm) const;
    // The channel row's hint: whether its fan turns, and its last RPM reading.
    QString FanHealth(int channel) const;

private:
    struct TShown {
        uint32_t id = 0;         // the service's id of the last notification of this alarm
        uint64_t generation = 0; // of the last one sent: only its answer sets `id`
        bool startShown = false; // the start went out; its all-clear follows
        bool startHeld = false;  // the start waits for its minute
    };

    bool ShownChanges(const TAlarmInputs& reading) const;
    void Notify(const TAlarmEvent& event);
    void SendHeldStarts();
    void Send(const TAlarm& alarm, TNotification notification);
    TNotification StartNotification(const TAlarmEvent& event) const;
    TNotification ClearNotification(const TAlarmEvent& event) const;
    QString ChannelName(int channel) const;
    QString SensorName(int channel) const;

    INotificationSender& sender;
    const IClock& clock;
    TAlarmMonitor monitor;
    TResendLimit resendLimit;
    TAlarmInputs inputs;
    bool updated = false; // Update has run at least once
    bool notificationsOn = true;
    uint64_t generations = 0;
    std::map<TAlarm, TShown> shown;
    // Answers of the service that come after the desk has gone find it expired.
    std::shared_ptr<TAlarmDesk*> self;
};

// The tray's hint with a line per alarm after it, cut to `limit` characters at a whole line; an
// ellipsis line says that some were left out.
QString WithAlarmLines(const QString& hint, const QStringList& lines, int limit);

// What the desktop's notification areas show of a tray icon's hint, at most.
inline constexpr int TrayToolTipLimit = 127;

} // namespace kovarin
