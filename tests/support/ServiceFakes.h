// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Fakes of the desktop services that the windows use, shared by the widget, dialog and fault tests.

#include "services/Notifications.h"
#include "services/ServiceInterfaces.h"
#include "settings/NotificationIds.h"
#include "tests/support/CountingBeeper.h" // the beeper the windows get
#include "tests/support/EventWait.h"

#include <QString>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kovarin::test {

// Records every address; when `failing`, it throws afterwards, like a desktop without a browser.
class TFakeUrlOpener final : public IUrlOpener {
public:
    void Open(const QString& url) override {
        opened.push_back(url);
        if (failing) {
            throw std::runtime_error("no browser");
        }
    }
    std::vector<QString> opened;
    bool failing = false;
};

// Records every message; `whileShown` runs where a real box would wait for its OK.
class TFakeMessageSink final : public IMessageSink {
public:
    struct TMessage {
        QString caption;
        QString text;
    };
    void ShowError(const QString& caption, const QString& text) override {
        shown.push_back({caption, text});
        if (whileShown) {
            whileShown();
        }
    }
    std::vector<TMessage> shown;
    std::function<void()> whileShown;
};

// Records every notification with its callback; the test answers for the service (or never does).
class TFakeNotificationSender final : public INotificationSender {
public:
    struct TSent {
        TNotification notification;
        TShown shown;
    };
    void Send(const TNotification& notification, TShown shown) override {
        sent.push_back({notification, std::move(shown)});
    }
    void Close(uint32_t id) override { closed.push_back(id); }
    void Flush() override { ++flushes; }
    std::string ServiceIdentity() override { return service; }
    // The service's answer to the k-th notification.
    void Answer(std::size_t k, uint32_t id) {
        if (sent.at(k).shown) {
            sent.at(k).shown(id);
        }
    }
    std::vector<TSent> sent;
    std::vector<uint32_t> closed; // the ids closed, in order
    int flushes = 0;
    std::string service = "bus-1 :1.7"; // the service that answers now; empty: none
};

// The ids of the open notifications, kept in memory as the file would keep them.
class TFakeNotificationIdStore final : public INotificationIdStore {
public:
    TKeptNotifications Load() override { return kept; }
    void Save(const TKeptNotifications& ids) override {
        kept = ids;
        ++saves;
    }
    TKeptNotifications kept;
    int saves = 0;
};

} // namespace kovarin::test
