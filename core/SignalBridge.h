// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <array>
#include <csignal>
#include <span>
#include <vector>

class QSocketNotifier;

namespace kovarin {

// Turns the stop signals into a Qt signal on the user-interface thread. The handler itself only
// writes the signal number into a socket pair (async-signal-safe); a QSocketNotifier reads it in
// the event loop, so everything that follows runs as ordinary UI code.
//
// One bridge at a time per process: the handler needs the socket's number in a global.
class TSignalBridge : public QObject {
    Q_OBJECT
public:
    explicit TSignalBridge(std::span<const int> signalNumbers, QObject* parent = nullptr);
    ~TSignalBridge() override; // puts the default actions back

    TSignalBridge(const TSignalBridge&) = delete;
    TSignalBridge& operator=(const TSignalBridge&) = delete;

signals:
    void received(int signalNumber);

private:
    void ReadPending();

    std::vector<int> handled;
    int readFd = -1;
    int writeFd = -1;
    QSocketNotifier* notifier = nullptr;
};

// Blocks the given signals in the calling thread for its lifetime. Threads started meanwhile
// inherit the mask, so the stop signals are always delivered to the user-interface thread and
// never interrupt the worker's port I/O.
class TSignalsBlocked {
public:
    explicit TSignalsBlocked(std::span<const int> signalNumbers);
    ~TSignalsBlocked();

    TSignalsBlocked(const TSignalsBlocked&) = delete;
    TSignalsBlocked& operator=(const TSignalsBlocked&) = delete;

private:
    sigset_t previous{};
};

// Makes a write beyond the file-size limit (RLIMIT_FSIZE) fail with EFBIG instead of killing the
// program with SIGXFSZ: the settings writer then reports "Unable to write to ..." and leaves the
// old file as it was, as it does on a full disk.
void IgnoreFileSizeLimitSignal();

// The signals that end the program in order.
inline constexpr std::array<int, 3> StopSignals = {SIGTERM, SIGINT, SIGHUP};

} // namespace kovarin
