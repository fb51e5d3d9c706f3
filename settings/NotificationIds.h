// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kovarin {

// The program's notifications on the screen: their ids and the notification service that gave
// them. Ids count afresh with every service (a new login, a restarted notification daemon), so an
// id means the program's own notification only for the service that gave it.
struct TKeptNotifications {
    std::string service; // the bus and the service's name on it; empty: unknown
    std::vector<uint32_t> ids;

    bool operator==(const TKeptNotifications&) const = default;
};

// Where the ids of the program's notifications that are still on the screen are kept, so that a
// start after a crash can take them off instead of stacking new ones beside them.
class INotificationIdStore {
public:
    virtual ~INotificationIdStore() = default;
    // What the last run kept; nothing when nothing is kept.
    virtual TKeptNotifications Load() = 0;
    // Replaces what is kept. A failure is told once on stderr; the program goes on.
    virtual void Save(const TKeptNotifications& kept) = 0;
};

// The ids in a small file, replaced atomically on every save: a line "service " and the service,
// then one decimal id a line. The file lives in $XDG_RUNTIME_DIR, which belongs to the user's
// login and goes with it, as do the notifications it names.
class TNotificationIdFile final : public INotificationIdStore {
public:
    explicit TNotificationIdFile(std::string path);

    TKeptNotifications Load() override;
    void Save(const TKeptNotifications& kept) override;

private:
    std::string path;
    bool failureReported = false;
};

// $XDG_RUNTIME_DIR/kovarin-controller/notifications; empty when `runtimeDir` is empty or not an
// absolute path, and then nothing is kept.
std::string NotificationIdsPath(std::string_view runtimeDir);

// The file's text for `kept`, and back: every line that is one decimal id other than 0 is an id;
// other lines are passed over.
std::string NotificationIdsText(const TKeptNotifications& kept);
TKeptNotifications ParseNotificationIds(std::string_view text);

} // namespace kovarin
