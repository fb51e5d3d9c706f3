// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/AlarmDesk.h"

#include "settings/ProfileOperations.h"

#include <QCoreApplication>

#include <algorithm>

namespace kovarin {

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("kovarin::TAlarmDesk", text);
}

} // namespace

TAlarmDesk::TAlarmDesk(INotificationSender& sender, const IClock& clock, INotificationIdStore* openIds)
    : sender(sender), clock(clock), openIds(openIds), self(std::make_shared<TAlarmDesk*>(this)) {
    if (openIds == nullptr) {
        return;
    }
    // An earlier run that crashed left these on the screen; whatever they said is over. Only the
    // service that gave the ids knows them as the program's: another one (after a new login, or a
    // restarted notification daemon) may have given the same numbers to other programs.
    const TKeptNotifications leftovers = openIds->Load();
    if (leftovers.ids.empty()) {
        return;
    }
    if (!leftovers.service.empty() && leftovers.service == sender.ServiceIdentity()) {
        for (const uint32_t id : leftovers.ids) {
            sender.Close(id);
        }
    }
    openIds->Save({});
}

TAlarmDesk::~TAlarmDesk() = default;

bool TAlarmDesk::Update(const TAlarmInputs& reading) {
    const bool changed = !updated || AlarmTextsChange(inputs, reading, monitor.Active());
    updated = true;
    inputs = reading;
    const std::vector<TAlarmEvent> events = monitor.Update(inputs, clock.Now());
    for (const TAlarmEvent& event : events) {
        Notify(event);
    }
    SendHeldStarts();
    return changed || !events.empty();
}

void TAlarmDesk::SetNotificationsOn(bool on) {
    notificationsOn = on;
    if (!on) {
        // Nothing would follow what is on the screen while they are off: an alarm left up would
        // stay there for good, with no all-clear.
        CloseShown();
    }
}

void TAlarmDesk::CloseShown() {
    for (auto& [alarm, entry] : shown) {
        entry.startShown = false;
        entry.startHeld = false;
        Close(entry);
    }
    SaveOpenIds();
}

void TAlarmDesk::CloseAll() {
    CloseShown();
    sender.Flush();
}

void TAlarmDesk::Close(TShown& entry) {
    if (entry.id != 0) {
        sender.Close(entry.id);
        entry.id = 0;
    }
    // A notification whose id has not come yet is closed when it comes.
    entry.closeOnAnswer = entry.answerPending;
}

void TAlarmDesk::SaveOpenIds() {
    if (openIds == nullptr) {
        return;
    }
    TKeptNotifications kept;
    for (const auto& [alarm, entry] : shown) {
        if (entry.id != 0) {
            kept.ids.push_back(entry.id);
        }
    }
    if (!kept.ids.empty()) {
        kept.service = sender.ServiceIdentity();
    }
    openIds->Save(kept);
}

void TAlarmDesk::Notify(const TAlarmEvent& event) {
    TShown& entry = shown[event.alarm];
    if (event.started) {
        if (!notificationsOn) {
            return;
        }
        if (resendLimit.Allow(event.alarm, clock.Now())) {
            entry.startShown = true;
            Send(event.alarm, StartNotification(event));
        } else {
            entry.startHeld = true;
        }
        return;
    }
    // An all-clear only for a start the user has seen: a start held back and cleared within its
    // minute leaves nothing to clear.
    entry.startHeld = false;
    if (!entry.startShown) {
        return;
    }
    entry.startShown = false;
    if (event.unwatched) {
        // Nothing got better, so no all-clear; the alarm's notification would otherwise go on
        // saying something that nobody watches any more.
        Close(entry);
        SaveOpenIds();
        return;
    }
    Send(event.alarm, ClearNotification(event));
}

void TAlarmDesk::SendHeldStarts() {
    for (const TAlarm& alarm : monitor.Active()) {
        TShown& entry = shown[alarm];
        if (entry.startHeld && resendLimit.Allow(alarm, clock.Now())) {
            entry.startHeld = false;
            entry.startShown = true;
            const TAlarmEvent now{alarm, true, false, inputs.channels[alarm.channel].relevantTemp,
                                  inputs.portPath};
            Send(alarm, StartNotification(now));
        }
    }
}

void TAlarmDesk::Send(const TAlarm& alarm, TNotification notification) {
    TShown& entry = shown[alarm];
    notification.replacesId = entry.id;
    const uint64_t generation = ++generations;
    entry.generation = generation;
    entry.answerPending = true;
    entry.closeOnAnswer = false;
    sender.Send(notification, [weak = std::weak_ptr<TAlarmDesk*>(self), alarm, generation](uint32_t id) {
        if (const std::shared_ptr<TAlarmDesk*> desk = weak.lock()) {
            (*desk)->OnAnswer(alarm, generation, id);
        }
    });
}

void TAlarmDesk::OnAnswer(const TAlarm& alarm, uint64_t generation, uint32_t id) {
    // An answer overtaken by a later notification of the same alarm is stale: the later one could
    // not name it to replace it, so it is closed rather than left beside it.
    TShown& answered = shown[alarm];
    if (answered.generation != generation) {
        if (id != answered.id) {
            sender.Close(id);
        }
        return;
    }
    answered.answerPending = false;
    if (answered.closeOnAnswer) {
        answered.closeOnAnswer = false;
        sender.Close(id);
        return;
    }
    answered.id = id;
    SaveOpenIds();
}

TNotification TAlarmDesk::StartNotification(const TAlarmEvent& event) const {
    const int c = event.alarm.channel;
    const QString channel = AlarmChannelName(inputs, c);
    switch (event.alarm.kind) {
    case TAlarmKind::OverTemp:
        return {Tr(QT_TRANSLATE_NOOP("kovarin::TAlarmDesk", "Over-temperature: %1")).arg(channel),
                Tr(QT_TRANSLATE_NOOP("kovarin::TAlarmDesk", "%1: %2 reads %3 °C; the alarm is set at %4 °C."))
                    .arg(NotificationText(channel), NotificationText(AlarmSensorName(inputs, c)),
                         AlarmDegrees(event.temperature), AlarmDegrees(inputs.channels[c].tempWarn)),
                true};
    case TAlarmKind::Stall:
        return {Tr(QT_TRANSLATE_NOOP("kovarin::TAlarmDesk", "Fan stalled: %1")).arg(channel),
                Tr(QT_TRANSLATE_NOOP("kovarin::TAlarmDesk", "%1: the fan does not turn, driven at %2 %."))
                    .arg(NotificationText(channel), QString::number(inputs.channels[c].outputLevel)),
                true};
    case TAlarmKind::Sensor:
        return {
            Tr(QT_TRANSLATE_NOOP("kovarin::TAlarmDesk", "Sensor failed: %1")).arg(channel),
            Tr(QT_TRANSLATE_NOOP("kovarin::TAlarmDesk",
                                 "%1: input %2 gives no valid reading (%3); the failsafe steers the fan."))
                .arg(NotificationText(channel), NotificationText(QString::fromStdString(event.input)),
                     NotificationText(QString::fromStdString(event.reason))),
            true};
    case TAlarmKind::Lost:
        break;
    }
    return {Tr(QT_TRANSLATE_NOOP("kovarin::TAlarmDesk", "Fan controller lost")),
            Tr(QT_TRANSLATE_NOOP("kovarin::TAlarmDesk", "No answer from the device on %1 for 10 s."))
                .arg(NotificationText(QString::fromStdString(event.portPath))),
            true}; // as urgent as a stall: nothing is watched while the device is away
}

TNotification TAlarmDesk::ClearNotification(const TAlarmEvent& event) const {
    const int c = event.alarm.channel;
    const QString channel = AlarmChannelName(inputs, c);
    switch (event.alarm.kind) {
    case TAlarmKind::OverTemp:
        return {Tr(QT_TRANSLATE_NOOP("kovarin::TAlarmDesk", "Temperature normal again: %1")).arg(channel),
                Tr(QT_TRANSLATE_NOOP("kovarin::TAlarmDesk", "%1: %2 reads %3 °C."))
                    .arg(NotificationText(channel), NotificationText(AlarmSensorName(inputs, c)),
                         AlarmDegrees(event.temperature)),
                false};
    case TAlarmKind::Stall:
        // The speed is read with the turning flags, just before them. A speed of 0 beside a turning
        // flag was read before the fan started again (or not at all): no figure then.
        if (inputs.channels[c].rpm <= 0) {
            return {Tr(QT_TRANSLATE_NOOP("kovarin::TAlarmDesk", "Fan turns again: %1")).arg(channel),
                    Tr(QT_TRANSLATE_NOOP("kovarin::TAlarmDesk", "%1: the fan turns again."))
                        .arg(NotificationText(channel)),
                    false};
        }
        return {Tr(QT_TRANSLATE_NOOP("kovarin::TAlarmDesk", "Fan turns again: %1")).arg(channel),
                Tr(QT_TRANSLATE_NOOP("kovarin::TAlarmDesk", "%1: the fan turns at %2 RPM."))
                    .arg(NotificationText(channel), QString::number(inputs.channels[c].rpm)),
                false};
    case TAlarmKind::Sensor:
        return {Tr(QT_TRANSLATE_NOOP("kovarin::TAlarmDesk", "Sensor reads again: %1")).arg(channel),
                Tr(QT_TRANSLATE_NOOP("kovarin::TAlarmDesk",
                                     "%1: input %2 reads again; the curve steers the fan."))
                    .arg(NotificationText(channel), NotificationText(QString::fromStdString(event.input))),
                false};
    case TAlarmKind::Lost:
        break;
    }
    return {Tr(QT_TRANSLATE_NOOP("kovarin::TAlarmDesk", "Fan controller back")),
            Tr(QT_TRANSLATE_NOOP("kovarin::TAlarmDesk", "The device answers again on %1."))
                .arg(NotificationText(QString::fromStdString(event.portPath))),
            false};
}

TNotification TimedReturnNotification(const std::string& name) {
    // "Full speed" is the program's own profile, named in the user's language.
    const QString shown = name == FullSpeedProfileName
                              ? QCoreApplication::translate("TProfileMenu", "Full speed")
                              : QString::fromStdString(name);
    TNotification notification;
    notification.summary = QCoreApplication::translate("TProfileMenu", "Timed profile ended");
    notification.body =
        QCoreApplication::translate("TProfileMenu", "%1 has ended: the setup from before it is back.")
            .arg(NotificationText(shown));
    return notification;
}

} // namespace kovarin
