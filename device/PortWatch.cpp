// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/PortWatch.h"

#include "device/PortNames.h"
#include "device/PosixPaths.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <sys/inotify.h>
#include <unistd.h>

namespace kovarin {

namespace {

// Names made or taken away in a folder, and the folder itself going (udev removes an empty
// /dev/serial/by-id). Opens, reads and attribute changes are of no interest.
constexpr uint32_t WatchedEvents =
    IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

TPortWatch::TPortWatch(TPortWatchPlaces places)
    : sysClassTtyDir(std::move(places.sysClassTtyDir)), inotifyFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (places.usualOrder) {
        folders.push_back({posix::LexicallyNormal(places.devDir), {}, true, -1});
    }
    for (const std::string& path : places.explicitPaths) {
        const std::string name = posix::FileName(path);
        if (path.empty() || name.empty() || path.find('\0') != std::string::npos) {
            continue;
        }
        const std::string folderPath = posix::FolderOf(path);
        auto folder = std::find_if(folders.begin(), folders.end(),
                                   [&](const TFolder& f) { return f.path == folderPath; });
        if (folder == folders.end()) {
            folder = folders.insert(folders.end(), {folderPath, {}, false, -1});
        }
        folder->names.push_back(name);
    }
    WatchMissingFolders(false);
}

TPortWatch::~TPortWatch() {
    if (inotifyFd >= 0) {
        close(inotifyFd); // takes every watch with it
    }
}

void TPortWatch::Settle() {
    Drain();
    WatchMissingFolders(false);
    appeared.clear();
}

std::vector<std::string> TPortWatch::TakeAppeared() {
    Drain();
    WatchMissingFolders(true);
    Drain(); // what came between a new watch and the look into its folder, without doubles
    std::vector<std::string> present;
    // [Ports] paths first, so that a device that came back under both its stable name and its
    // kernel name is used under the name the user gave it.
    for (const bool explicitPass : {true, false}) {
        for (const std::string& path : appeared) {
            const bool isExplicit = std::any_of(folders.begin(), folders.end(), [&](const TFolder& f) {
                return f.path == posix::FolderOf(path) &&
                       std::find(f.names.begin(), f.names.end(), posix::FileName(path)) != f.names.end();
            });
            // A link to a removed node is not there.
            if (isExplicit != explicitPass || !posix::Exists(path)) {
                continue;
            }
            const bool seen = std::any_of(present.begin(), present.end(),
                                          [&](const std::string& other) { return SamePort(other, path); });
            if (!seen) {
                present.push_back(path);
            }
        }
    }
    appeared.clear();
    return present;
}

// Reads every event queued so far; the descriptor does not block, so an empty queue costs one
// read that returns EAGAIN.
void TPortWatch::Drain() {
    if (inotifyFd < 0) {
        return;
    }
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = read(inotifyFd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR) {
            continue;
        }
        if (length <= 0) {
            return;
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                // Events were lost, perhaps a folder's removal: every folder is watched afresh.
                // What appeared meanwhile is not known, so nothing of it counts as new.
                for (TFolder& folder : folders) {
                    if (folder.watch >= 0) {
                        inotify_rm_watch(inotifyFd, folder.watch);
                        FolderGone(folder.watch);
                    }
                }
                WatchMissingFolders(false);
                continue;
            }
            if ((event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
                if ((event->mask & IN_MOVE_SELF) != 0) {
                    inotify_rm_watch(inotifyFd, event->wd); // the path no longer leads there
                }
                FolderGone(event->wd);
                continue;
            }
            if (event->len == 0) {
                continue;
            }
            const std::string name = event->name; // NUL-padded by the kernel
            for (const TFolder& folder : folders) {
                if (folder.watch != event->wd || !Counts(folder, name)) {
                    continue;
                }
                const std::string path = posix::Join(folder.path, name);
                if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
                    Appear(path);
                } else {
                    Vanish(path);
                }
            }
        }
    }
}

// A folder that has come (back) since the last look is watched from now on. Whatever it already
// holds is new when it came after the link last answered well.
void TPortWatch::WatchMissingFolders(bool contentsAreNew) {
    if (inotifyFd < 0) {
        return;
    }
    for (TFolder& folder : folders) {
        if (folder.watch >= 0) {
            continue;
        }
        folder.watch = inotify_add_watch(inotifyFd, folder.path.c_str(), WatchedEvents);
        if (folder.watch < 0 || !contentsAreNew) {
            continue;
        }
        for (const std::string& name : posix::FolderNames(folder.path)) {
            if (Counts(folder, name)) {
                Appear(posix::Join(folder.path, name));
            }
        }
    }
}

bool TPortWatch::Counts(const TFolder& folder, const std::string& name) const {
    return std::find(folder.names.begin(), folder.names.end(), name) != folder.names.end() ||
           (folder.usualOrder && IsSerialDeviceName(name, sysClassTtyDir));
}

void TPortWatch::Appear(const std::string& path) {
    if (std::find(appeared.begin(), appeared.end(), path) == appeared.end()) {
        appeared.push_back(path);
    }
}

void TPortWatch::Vanish(const std::string& path) {
    appeared.erase(std::remove(appeared.begin(), appeared.end(), path), appeared.end());
}

void TPortWatch::FolderGone(int watch) {
    for (TFolder& folder : folders) {
        if (folder.watch == watch) {
            folder.watch = -1;
        }
    }
}

} // namespace kovarin
