// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/ByteSender.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace kovarin {

enum class TOpenResult { Opened, Absent, Busy, NoPermission, Failed };

// The serial port as the program needs it. Once closed, sends and reads do nothing, so output
// produced after the shutdown's close goes nowhere.
//
// A port can also be lost: the device hung up, or a read or a send failed with an error such as
// EIO, ENXIO or ENODEV (an unplugged USB adapter). The link then closes the descriptor itself, at
// once and only once, and behaves as closed until the next Open.
class ISerialPort : public IByteSender {
public:
    // Opens the port exclusively, saves its prior settings and sets it to raw 9600 8N1.
    virtual TOpenResult Open(const std::string& path) = 0;
    // Reads up to maxBytes, returning once they have arrived or timeoutMs after the call began.
    // Returns how many bytes arrived; 0 when the port is closed.
    virtual int Read(uint8_t* buffer, int maxBytes, int timeoutMs) = 0;
    // Puts the prior settings back and closes the port. Harmless when already closed.
    virtual void RestoreAndClose() = 0;
    // Closes the port for good: at the program's end, so that nothing opens a port after it.
    // Every later Open fails.
    virtual void CloseForGood() = 0;
    virtual bool IsOpen() const = 0;
    // Whether the device went away under the open port (see above). Cleared by RestoreAndClose
    // and so by the next Open.
    virtual bool IsLost() const = 0;
    // Throws away whatever has arrived and not been read yet (tcflush with TCIFLUSH).
    virtual void DiscardInput() = 0;
    // How long from now until an answer of `bytes` bytes to the last byte sent can have crossed
    // the line; zero when it can be there already.
    virtual std::chrono::nanoseconds AnswerTime(int bytes) const = 0;
};

} // namespace kovarin
