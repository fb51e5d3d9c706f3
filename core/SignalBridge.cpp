// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SignalBridge.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kovarin {

namespace {

// The write end for the handler; -1 while no bridge exists.
volatile sig_atomic_t bridgeWriteFd = -1;

// Runs in the middle of whatever code the signal interrupted. write may change errno, so the old
// value is put back before that code goes on to read its own.
void OnStopSignal(int signalNumber) {
    const int savedErrno = errno;
    const auto byte = static_cast<uint8_t>(signalNumber);
    // Non-blocking: with the pipe full a further signal is lost, but one is already pending.
    const ssize_t written = ::write(bridgeWriteFd, &byte, 1);
    static_cast<void>(written);
    errno = savedErrno;
}

void SetHandler(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets many interrupted system calls carry on instead of failing with EINTR. Some
    // calls still fail that way, so ReadPending handles EINTR itself.
    action.sa_flags = SA_RESTART;
    ::sigaction(signalNumber, &action, nullptr);
}

} // namespace

TSignalBridge::TSignalBridge(std::span<const int> signalNumbers, QObject* parent)
    : QObject(parent), handled(signalNumbers.begin(), signalNumbers.end()) {
    // Checked before anything is opened or installed, so a refused second bridge leaves the first
    // one working.
    if (bridgeWriteFd != -1) {
        throw std::logic_error("only one signal bridge may exist at a time");
    }
    int fds[2];
    // Both ends are non-blocking: the handler can never hang on a full socket, and ReadPending's
    // last read returns instead of waiting for more.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) {
        throw std::runtime_error("cannot create the signal socket pair");
    }
    readFd = fds[0];
    writeFd = fds[1];
    // Must be set before the handlers are installed below, or an early signal would be written to
    // descriptor -1 and lost.
    bridgeWriteFd = writeFd;

    notifier = new QSocketNotifier(readFd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TSignalBridge::ReadPending);
    for (const int signalNumber : handled) {
        SetHandler(signalNumber, OnStopSignal);
    }
}

TSignalBridge::~TSignalBridge() {
    // The default actions come back first, so that no later signal runs the handler once its
    // descriptor is gone.
    for (const int signalNumber : handled) {
        SetHandler(signalNumber, SIG_DFL);
    }
    bridgeWriteFd = -1;
    delete notifier; // before its descriptor goes
    ::close(readFd);
    ::close(writeFd);
}

void TSignalBridge::ReadPending() {
    uint8_t bytes[16];
    // Reads until the socket is empty, since several signals may have arrived before the event
    // loop got here. Each byte is one signal number and is emitted in order of arrival.
    for (;;) {
        const ssize_t got = ::read(readFd, bytes, sizeof bytes);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return;
        }
        for (ssize_t i = 0; i < got; ++i) {
            emit received(bytes[i]);
        }
    }
}

void IgnoreFileSizeLimitSignal() {
    SetHandler(SIGXFSZ, SIG_IGN);
}

// Keeps the thread's earlier mask in `previous`; the destructor puts back exactly that, so signals
// that were already blocked before stay blocked.
TSignalsBlocked::TSignalsBlocked(std::span<const int> signalNumbers) {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signalNumber : signalNumbers) {
        sigaddset(&blocked, signalNumber);
    }
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
}

TSignalsBlocked::~TSignalsBlocked() {
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

} // namespace kovarin
