// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace kovarin {

// Which serial ports have appeared, learnt without opening any. After a loss the worker probes only
// the port it had and the ports that appeared after the link last answered well: a port that was
// there while the device was connected belongs to another program and is never opened.
//
// Called on the worker thread only.
class IPortWatch {
public:
    virtual ~IPortWatch() = default;
    // The link has just answered well: whatever has appeared so far was there while it was
    // connected, and is forgotten.
    virtual void Settle() = 0;
    // The ports that appeared since the last call or Settle and are there now, each once. A port
    // that appeared and went again is not listed; one removed and created again is.
    virtual std::vector<std::string> TakeAppeared() = 0;
};

// Where TPortWatch looks.
struct TPortWatchPlaces {
    // The [Ports] paths, in any folder.
    std::vector<std::string> explicitPaths;
    // Whether new ttyUSB*, ttyACM* and ttyS* devices in devDir count (see ListSerialDevices): only
    // when some port number is left to the usual order.
    bool usualOrder = true;
    std::string devDir = "/dev";
    std::string sysClassTtyDir = "/sys/class/tty";
};

// IPortWatch through inotify on devDir and on the folder of every [Ports] path.
//
// The inotify descriptor is never waited on: it is read without blocking whenever the worker asks,
// so a machine where nothing appears costs no wake-up at all. A folder that is missing (a
// /dev/serial/by-id that udev removed with its last link) is watched again as soon as it exists;
// what it holds then counts as new when it came back after the link last answered well. Should
// inotify be unavailable, nothing is ever reported and only the port the device had is searched.
class TPortWatch final : public IPortWatch {
public:
    explicit TPortWatch(TPortWatchPlaces places);
    ~TPortWatch() override;
    TPortWatch(const TPortWatch&) = delete;
    TPortWatch& operator=(const TPortWatch&) = delete;

    void Settle() override;
    std::vector<std::string> TakeAppeared() override;

private:
    struct TFolder {
        std::string path;
        std::vector<std::string> names; // the [Ports] paths' file names in it
        bool usualOrder = false;        // devDir: its serial devices count too
        int watch = -1;                 // the inotify watch, -1 while the folder is missing
    };

    void Drain();
    void WatchMissingFolders(bool contentsAreNew);
    bool Counts(const TFolder& folder, const std::string& name) const;
    void Appear(const std::string& path);
    void Vanish(const std::string& path);
    void FolderGone(int watch);

    const std::string sysClassTtyDir;
    int inotifyFd = -1;
    std::vector<TFolder> folders;
    std::vector<std::string> appeared; // full paths, in the order they appeared
};

} // namespace kovarin
