// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/Beeper.h"
#include "services/Notifications.h"

#include <QCoreApplication>

#include <memory>
#include <string>

namespace kovarin {

// Without a display nobody hears a beep, and the terminal bell in a journal is noise.
class TSilentBeeper final : public IBeeper {
public:
    void Beep() override {}
};

// The alarms of a program without a window: a desktop notification while a notification service is
// on the session bus (asked at each notification, since a desktop may come and go under a running
// service), otherwise one line on stderr, which the journal keeps.
class TServiceNotifications final : public INotificationSender {
public:
    TServiceNotifications();
    ~TServiceNotifications() override;
    void Send(const TNotification& notification, TShown shown) override;
    // Without a notification service nothing shows, so there is nothing to close.
    void Close(uint32_t id) override;
    void Flush() override;
    std::string ServiceIdentity() override;

private:
    std::unique_ptr<TDBusNotificationSender> desktop;
};

// The notification's summary and body as one plain line, the body's markup escapes undone.
QString NotificationLine(const TNotification& notification);

// `kovarin-controller --service`: the controller on a QCoreApplication, with the real port, the
// settings file found as for the window, the scripting interface as the session's one instance,
// and the stop signals running the ordered shutdown; `metricsFile` from --metrics-file, or empty.
// Returns the exit status.
int RunService(QCoreApplication& app, const std::string& metricsFile = {});

} // namespace kovarin
