// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/SerialPort.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include <termios.h>

namespace kovarin {

// The serial port on a POSIX terminal device (termios).
//
// Thread safety: the worker sends and reads while the user-interface thread may close the port.
// Every operation runs under `ioLock`, so the descriptor is never used after it has been closed
// (the system may already have handed its number to another file). A read or a send that waits
// also watches `wakeFd`, which the close signals first, so the close never waits for a whole
// read time-out.
//
// A hang-up, or a read or write that fails with anything but "nothing yet" (EIO, ENXIO, ENODEV
// when the adapter is unplugged), loses the port: the descriptor is closed right there, under
// `ioLock`, so it is closed exactly once and nothing is ever written to it again.
//
// A read does not wake for every byte that comes in. An answer cannot be complete before the
// request and the answer's bytes have crossed the line, so the read first sleeps that long; and
// when only part of an answer is there, it sleeps for the time the missing bytes need. Only then
// does it wait for whatever comes next. On a real line the answer is read at the same moment as
// byte by byte, with two or three wake-ups instead of a dozen.
class TSerialLink final : public ISerialPort {
public:
    // How long a single byte may wait for room in the output buffer before it is dropped.
    static constexpr int SendTimeoutMs = 25;
    // One byte on the line at 9600 baud: a start bit, 8 data bits and a stop bit.
    static constexpr std::chrono::nanoseconds ByteTime{10'000'000'000 / 9600};

    TSerialLink();
    ~TSerialLink() override;

    TSerialLink(const TSerialLink&) = delete;
    TSerialLink& operator=(const TSerialLink&) = delete;

    // Opens the port exclusively (other programs and other opens in this one get Busy), saves its
    // whole terminal state and sets it to raw 9600 baud 8N1 without flow control. A port that
    // opens but cannot be set up is closed again and reported as Failed.
    TOpenResult Open(const std::string& path) override;
    // Puts one byte on the line. Does nothing on a closed port; a byte that cannot go out within
    // SendTimeoutMs is dropped (the device protocol has no acknowledgement to wait for anyway).
    void SendByte(uint8_t value) override;
    // Reads up to maxBytes within timeoutMs. A closed, hung-up or failing port returns what had
    // arrived, but only once the time-out has passed, so a caller that loops over reads never
    // spins on a dead port.
    int Read(uint8_t* buffer, int maxBytes, int timeoutMs) override;
    void RestoreAndClose() override;
    void CloseForGood() override;
    bool IsOpen() const override;
    bool IsLost() const override;
    void DiscardInput() override;
    std::chrono::nanoseconds AnswerTime(int bytes) const override;

    // The terminal state of the last port opened, as it was before this link changed it; empty
    // before the first successful open.
    std::optional<termios> priorTimeouts() const;

private:
    enum class TWaitResult { Ready, TimedOut, Closing, Dead };

    int ReadLocked(uint8_t* buffer, int maxBytes, std::chrono::steady_clock::time_point deadline);
    TWaitResult WaitFor(short events, std::chrono::steady_clock::time_point deadline);
    // Sleeps until `until` unless the port is closed meanwhile: TimedOut or Closing.
    TWaitResult SleepUnlessClosing(std::chrono::steady_clock::time_point until);
    void LoseLocked();
    void SignalWake();
    void ClearWake();

    mutable std::mutex ioLock;
    int handle = -1;            // the open port, or -1
    bool lost = false;          // the device went away under `handle`, which has been closed
    bool closedForGood = false; // CloseForGood has run: no port opens any more
    int wakeFd = -1;            // eventfd: readable while a close is under way or done
    std::optional<termios> prior;
    std::chrono::steady_clock::time_point lastSent; // when the last byte was handed to the driver
};

} // namespace kovarin
