// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/AlarmFace.h"
#include "device/Alarms.h"
#include "device/Clock.h"
#include "services/Notifications.h"
#include "settings/NotificationIds.h"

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
// alarm still stands; its all-clear only follows a start that was sent). An alarm that is no longer
// watched gets no all-clear: its notification is closed.
//
// The ids of the notifications on the screen are kept in `openIds`, when given: a desk closes the
// ones an earlier run left behind (after a crash) as it starts, and CloseAll closes its own.
class TAlarmDesk final : public IAlarmFace {
public:
    TAlarmDesk(INotificationSender& sender, const IClock& clock, INotificationIdStore* openIds = nullptr);
    ~TAlarmDesk() override;

    TAlarmDesk(const TAlarmDesk&) = delete;
    TAlarmDesk& operator=(const TAlarmDesk&) = delete;

    // Feeds the rules with a reading of the model. Returns true when anything the tray and the
    // window show of the alarms may have changed: an alarm, a name, a fan's health, the temperature
    // of an over-temperature, the link; false lets an idle tick skip redrawing them.
    bool Update(const TAlarmInputs& inputs) override;

    // The tray's "&Notifications": off, the notifications on the screen are closed and nothing is
    // sent; the alarms themselves go on.
    void SetNotificationsOn(bool on) override;
    // The ordered end of the program: every notification of the desk on the screen is closed.
    void CloseAll();
    bool NotificationsOn() const override { return notificationsOn; }

    std::vector<TAlarm> Active() const override { return monitor.Active(); }
    std::vector<std::string> ActiveWords() const { return monitor.ActiveWords(); }
    // The model as the last Update saw it.
    const TAlarmInputs& Inputs() const override { return inputs; }

private:
    struct TShown {
        uint32_t id = 0;            // the service's id of the last notification of this alarm
        uint64_t generation = 0;    // of the last one sent: only its answer sets `id`
        bool startShown = false;    // the start went out; its all-clear follows
        bool startHeld = false;     // the start waits for its minute
        bool answerPending = false; // the service has not told the last one's id yet
        bool closeOnAnswer = false; // closed before the service told its id
    };

    void Notify(const TAlarmEvent& event);
    void SendHeldStarts();
    void Send(const TAlarm& alarm, TNotification notification);
    void Close(TShown& entry);
    void CloseShown();
    void OnAnswer(const TAlarm& alarm, uint64_t generation, uint32_t id);
    void SaveOpenIds();
    TNotification StartNotification(const TAlarmEvent& event) const;
    TNotification ClearNotification(const TAlarmEvent& event) const;

    INotificationSender& sender;
    const IClock& clock;
    INotificationIdStore* openIds;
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

// The desktop's notice that a timed profile (or "Full speed") has ended and the setup from before
// it is back: normal urgency.
TNotification TimedReturnNotification(const std::string& name);

} // namespace kovarin
