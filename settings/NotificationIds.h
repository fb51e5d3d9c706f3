// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kovarin {

// Where the ids of the program's notifications that are still on the screen are kept, so that a
// start after a crash can take them off instead of stacking new ones beside them.
class INotificationIdStore {
public:
    virtual ~INotificationIdStore() = default;
    // The ids kept by the last run; none when nothing is kept.
    virtual std::vector<uint32_t> Load() = 0;
    // Replaces what is kept. A failure is told once on stderr; the program goes on.
    virtual void Save(const std::vector<uint32_t>& ids) = 0;
};

// The ids in a small file, one decimal id a line, replaced atomically on every save. The file
// lives in $XDG_RUNTIME_DIR, which belongs to the user's login and goes with it, as do the
// notifications it names.
class TNotificationIdFile final : public INotificationIdStore {
public:
    explicit TNotificationIdFile(std::string path);

    std::vector<uint32_t> Load() override;
    void Save(const std::vector<uint32_t>& ids) override;

private:
    std::string path;
    bool failureReported = false;
};

// $XDG_RUNTIME_DIR/kovarin-controller/notifications; empty when `runtimeDir` is empty or not an
// absolute path, and then nothing is kept.
std::string NotificationIdsPath(std::string_view runtimeDir);

// The ids in a file's text: every line that is one decimal id other than 0; anything else is
// passed over.
std::vector<uint32_t> ParseNotificationIds(std::string_view text);

} // namespace kovarin
