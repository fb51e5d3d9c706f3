// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/NotificationIds.h"

#include <cstdlib>

#include "settings/IniFile.h"

#include <cerrno>
#include <charconv>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace kovarin {

namespace {

// Far more than the alarms can have open at once: a damaged file cannot make the start close
// notifications without end.
constexpr std::size_t MaxKeptIds = 64;
constexpr std::uintmax_t MaxIdFileSize = 4096;
constexpr std::string_view ServicePrefix = "service ";

// The file's first `limit` bytes; empty when it cannot be read. With open/read rather than a C++
// stream: the first stream of a process sets up the standard library's locales, about half a
// megabyte of pages that the program otherwise never touches.
std::string ReadAtMost(const std::string& path, std::size_t limit) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        return {};
    }
    std::string text(limit, '\0');
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::read(descriptor, text.data() + got, limit - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(descriptor);
    text.resize(got);
    return text;
}

} // namespace

TNotificationIdFile::TNotificationIdFile(std::string path) : path(std::move(path)) {}

TKeptNotifications TNotificationIdFile::Load() {
    if (path.empty()) {
        return {};
    }
    return ParseNotificationIds(ReadAtMost(path, MaxIdFileSize));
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

std::unique_ptr<INotificationIdStore> RealNotificationIdStore() {
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    return std::make_unique<TNotificationIdFile>(
        NotificationIdsPath(runtimeDir != nullptr ? runtimeDir : ""));
}

} // namespace kovarin
