// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/NotificationIds.h"

#include "settings/IniFile.h"

#include <charconv>
#include <cstdio>
#include <fstream>

namespace kovarin {

namespace {

// Far more than the alarms can have open at once: a damaged file cannot make the start close
// notifications without end.
constexpr std::size_t MaxKeptIds = 64;
constexpr std::uintmax_t MaxIdFileSize = 4096;
constexpr std::string_view ServicePrefix = "service ";

} // namespace

TNotificationIdFile::TNotificationIdFile(std::string path) : path(std::move(path)) {}

TKeptNotifications TNotificationIdFile::Load() {
    if (path.empty()) {
        return {};
    }
    std::ifstream file(path, std::ios::binary);
    std::string text;
    text.resize(MaxIdFileSize);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    return ParseNotificationIds(text);
}

void TNotificationIdFile::Save(const TKeptNotifications& kept) {
    if (path.empty()) {
        return;
    }
    try {
        ReplaceWholeFile(path, NotificationIdsText(kept), true);
    } catch (const TSettingsWriteError& error) {
        if (!failureReported) {
            failureReported = true;
            std::fprintf(stderr, "%s: notifications left by a crash will stay on the screen.\n",
                         error.what());
            std::fflush(stderr);
        }
    }
}

std::string NotificationIdsPath(std::string_view runtimeDir) {
    if (runtimeDir.empty() || runtimeDir.front() != '/') {
        return {};
    }
    return std::string(runtimeDir) + "/kovarin-controller/notifications";
}

std::string NotificationIdsText(const TKeptNotifications& kept) {
    if (kept.ids.empty()) {
        return {};
    }
    std::string text = std::string(ServicePrefix) + kept.service + "\n";
    for (const uint32_t id : kept.ids) {
        text += std::to_string(id) + "\n";
    }
    return text;
}

TKeptNotifications ParseNotificationIds(std::string_view text) {
    TKeptNotifications kept;
    while (!text.empty() && kept.ids.size() < MaxKeptIds) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.starts_with(ServicePrefix)) {
            kept.service = std::string(line.substr(ServicePrefix.size()));
            continue;
        }
        uint32_t id = 0;
        const auto [next, error] = std::from_chars(line.data(), line.data() + line.size(), id);
        if (error == std::errc{} && next == line.data() + line.size() && id != 0) {
            kept.ids.push_back(id);
        }
    }
    return kept;
}

} // namespace kovarin
