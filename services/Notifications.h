// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

// Desktop notifications (the alarms and their all-clears), behind an interface so that tests record
// them instead of reaching the desktop.
namespace kovarin {

struct TNotification {
    QString summary; // plain text
    QString body;    // may hold the service's simple markup: names in it are escaped
    bool critical = false;
    uint32_t replacesId = 0; // 0: a new notification; else the one it updates in place
};

class INotificationSender {
public:
    // Called with the id the service gave the notification, if it answers in time.
    using TShown = std::function<void(uint32_t id)>;

    virtual ~INotificationSender() = default;
    // Never waits for the service: `shown` runs later, or never when the service errs or is slow.
    virtual void Send(const TNotification& notification, TShown shown) = 0;
    // Takes a notification off the screen (an id the service gave, also one of an earlier run).
    // Never waits for the service.
    virtual void Close(uint32_t id) = 0;
    // Returns once what was sent and closed before has left for the service, or after a short
    // limit: the process may end right after it.
    virtual void Flush() {}
    // Which service answers now: the ids it gives are its own. Empty when there is none.
    virtual std::string ServiceIdentity() = 0;
};

// The freedesktop notification service on the session bus (org.freedesktop.Notifications, Notify
// and CloseNotification).
// Without a service, or with one that answers with an error, the program goes on: the first failure
// is written once to stderr, and each later notification is tried again.
class TDBusNotificationSender final : public QObject, public INotificationSender {
    Q_OBJECT
public:
    // How long an answer may take before the call counts as failed and its answer is dropped.
    static constexpr int ReplyTimeoutMs = 5000;
    // How long the end of the program waits for the service to take its last closes.
    static constexpr int FlushTimeoutMs = 1000;

    void Send(const TNotification& notification, TShown shown) override;
    void Close(uint32_t id) override;
    void Flush() override;
    // The bus's id and the service's unique name on it: neither comes back once gone.
    std::string ServiceIdentity() override;

private:
    bool failureReported = false;
    QString busId; // asked once: the session bus stays the same while the program runs
};

// Escapes a text for a notification body: the service reads `<` and `&` as markup.
QString NotificationText(const QString& text);

} // namespace kovarin
