// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/SerialLink.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kovarin {

namespace {

using Clock = std::chrono::steady_clock;

TOpenResult OpenFailureFromErrno(int error) {
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return TOpenResult::Absent;
    case EACCES:
    case EPERM:
        return TOpenResult::NoPermission;
    case EBUSY: // another program opened the port with TIOCEXCL
        return TOpenResult::Busy;
    default:
        return TOpenResult::Failed;
    }
}

// Raw bytes at 9600 baud, 8 data bits, no parity, one stop bit, no flow control of any kind, and
// reads that never block by themselves (we wait with poll instead).
bool SetRaw9600(int fd) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) {
        return false;
    }
    cfmakeraw(&settings);
    settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (cfsetispeed(&settings, B9600) != 0 || cfsetospeed(&settings, B9600) != 0) {
        return false;
    }
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}

// Gives a port back: its prior terminal state (when known), its exclusivity and its lock.
// Errors are ignored on purpose: a device that has vanished answers EIO to all of these, and the
// descriptor must be closed regardless.
void ReleasePort(int fd, const std::optional<termios>& priorState, int optionalActions) {
    if (priorState) {
        tcsetattr(fd, optionalActions, &*priorState);
    }
    ioctl(fd, TIOCNXCL);
    flock(fd, LOCK_UN);
    close(fd);
}

// A read or write that found nothing to do yet, or was interrupted; any other failure means the
// port no longer works.
bool IsTransientError(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

bool IsCharacterDevice(int fd) {
    struct stat status {};
    return fstat(fd, &status) == 0 && S_ISCHR(status.st_mode);
}

int MillisecondsUntil(Clock::time_point deadline) {
    const auto remaining = deadline - Clock::now();
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(remaining).count());
}

} // namespace

TSerialLink::TSerialLink() : wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    // Should eventfd fail, a close simply waits for the operation in flight to time out.
}

TSerialLink::~TSerialLink() {
    RestoreAndClose();
    if (wakeFd >= 0) {
        close(wakeFd);
    }
}

TOpenResult TSerialLink::Open(const std::string& path) {
    RestoreAndClose(); // one port at a time

    // The system would stop reading the name at a NUL byte (a damaged settings file) and open a
    // different device than the one named.
    if (path.find('\0') != std::string::npos) {
        return TOpenResult::Absent;
    }
    {
        std::scoped_lock guard(ioLock);
        if (closedForGood) {
            return TOpenResult::Failed;
        }
    }
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return OpenFailureFromErrno(errno);
    }
    // A path that now names a different kind of file (a regular file, or a FIFO left behind where
    // a device used to be) is not a port: not locked, not touched, closed again at once.
    if (!IsCharacterDevice(fd)) {
        close(fd);
        return TOpenResult::Failed;
    }
    // flock keeps out other programs that lock serial ports, and other opens in this one;
    // TIOCEXCL keeps out any later open() of the terminal at all (except by root).
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        return error == EWOULDBLOCK ? TOpenResult::Busy : TOpenResult::Failed;
    }
    ioctl(fd, TIOCEXCL);

    termios priorState{};
    if (tcgetattr(fd, &priorState) != 0) { // not a terminal: nothing to set up, nothing to probe
        ReleasePort(fd, std::nullopt, TCSANOW);
        return TOpenResult::Failed;
    }
    if (!SetRaw9600(fd)) {
        ReleasePort(fd, priorState, TCSANOW);
        return TOpenResult::Failed;
    }
    tcflush(fd, TCIOFLUSH); // nothing left over from whoever used the port before

    std::scoped_lock guard(ioLock);
    if (closedForGood) { // the program ended while this port was being opened
        ReleasePort(fd, priorState, TCSANOW);
        return TOpenResult::Failed;
    }
    handle = fd;
    prior = priorState;
    ClearWake();
    return TOpenResult::Opened;
}

void TSerialLink::SendByte(uint8_t value) {
    std::scoped_lock guard(ioLock);
    if (handle < 0) {
        return;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(SendTimeoutMs);
    for (;;) {
        const ssize_t written = write(handle, &value, 1);
        if (written == 1) {
            lastSent = Clock::now();
            return;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && !IsTransientError(errno)) {
            LoseLocked(); // EIO, ENXIO, ENODEV: the device has gone
            return;
        }
        const bool bufferFull = written < 0;
        if (!bufferFull) {
            return; // wrote nothing without saying why: dropped
        }
        const TWaitResult waited = WaitFor(POLLOUT, deadline);
        if (waited == TWaitResult::Dead) {
            LoseLocked();
            return;
        }
        if (waited != TWaitResult::Ready) {
            return; // dropped: the port is closing, or did not drain in time
        }
    }
}

std::chrono::nanoseconds TSerialLink::AnswerTime(int bytes) const {
    std::scoped_lock guard(ioLock);
    // The last byte sent and the whole answer must cross the line.
    const auto complete = lastSent + ByteTime * (1 + std::max(bytes, 0));
    return std::max(std::chrono::nanoseconds::zero(),
                    std::chrono::duration_cast<std::chrono::nanoseconds>(complete - Clock::now()));
}

int TSerialLink::Read(uint8_t* buffer, int maxBytes, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    int received = 0;
    {
        std::scoped_lock guard(ioLock);
        if (handle >= 0 && maxBytes > 0) {
            received = ReadLocked(buffer, maxBytes, deadline);
        }
    }
    // Only a complete answer returns early. A closed, hung-up or failing port returns once the
    // time-out is over, so that a caller looping over reads (the worker skips its pause after an
    // empty read) never spins. The wait happens without the lock, so a close is not held up.
    if (received < maxBytes) {
        std::this_thread::sleep_until(deadline);
    }
    return received;
}

int TSerialLink::ReadLocked(uint8_t* buffer, int maxBytes, Clock::time_point deadline) {
    // The last byte sent (the request) and the whole answer must cross the line first.
    const Clock::time_point complete = std::min(deadline, lastSent + ByteTime * (1 + maxBytes));
    if (SleepUnlessClosing(complete) == TWaitResult::Closing) {
        return 0;
    }
    int received = 0;
    bool restAwaited = false; // slept for the missing bytes since the last ones came
    while (received < maxBytes) {
        const ssize_t count = read(handle, buffer + received, static_cast<size_t>(maxBytes - received));
        if (count > 0) {
            received += static_cast<int>(count);
            restAwaited = false;
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // With VMIN = VTIME = 0 a terminal reads 0 bytes when nothing is there; EAGAIN means the
        // same. A hang-up shows in the wait that follows.
        if (count < 0 && !IsTransientError(errno)) {
            LoseLocked(); // EIO, ENXIO, ENODEV: the device has gone
            break;
        }
        if (received > 0 && !restAwaited) {
            // Part of the answer is here; the rest is on its way at the line's pace.
            restAwaited = true;
            const Clock::time_point restDue =
                std::min(deadline, Clock::now() + ByteTime * (maxBytes - received));
            if (SleepUnlessClosing(restDue) == TWaitResult::Closing) {
                break;
            }
            continue;
        }
        const TWaitResult waited = WaitFor(POLLIN, deadline);
        if (waited == TWaitResult::Dead) {
            LoseLocked();
        }
        if (waited != TWaitResult::Ready) {
            break;
        }
    }
    return received;
}

TSerialLink::TWaitResult TSerialLink::WaitFor(short events, Clock::time_point deadline) {
    for (;;) {
        const int timeoutMs = MillisecondsUntil(deadline);
        if (timeoutMs <= 0) {
            return TWaitResult::TimedOut;
        }
        pollfd watched[2] = {{handle, events, 0}, {wakeFd, POLLIN, 0}};
        const int ready = poll(watched, 2, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return TWaitResult::Dead;
        }
        if (watched[1].revents != 0) {
            return TWaitResult::Closing;
        }
        // A hung-up terminal also reports POLLIN, yet reads nothing: it counts as dead. Data
        // that arrived before the hang-up has been read already, since every wait follows a read.
        if ((watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            return TWaitResult::Dead;
        }
        if ((watched[0].revents & events) != 0) {
            return TWaitResult::Ready;
        }
    }
}

TSerialLink::TWaitResult TSerialLink::SleepUnlessClosing(Clock::time_point until) {
    for (;;) {
        const auto remaining = until - Clock::now();
        if (remaining <= Clock::duration::zero()) {
            return TWaitResult::TimedOut;
        }
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(remaining);
        const timespec timeout{static_cast<time_t>(seconds.count()),
                               static_cast<long>(std::chrono::nanoseconds(remaining - seconds).count())};
        pollfd watched{wakeFd, POLLIN, 0};
        const int ready = ppoll(&watched, wakeFd >= 0 ? 1 : 0, &timeout, nullptr);
        if (ready > 0) {
            return TWaitResult::Closing;
        }
        if (ready < 0 && errno != EINTR) {
            return TWaitResult::TimedOut; // cannot wait: read what is there
        }
    }
}

void TSerialLink::RestoreAndClose() {
    SignalWake(); // an operation in flight lets go of the lock at once
    std::scoped_lock guard(ioLock);
    lost = false; // the owner has taken note: the port is simply closed now
    if (handle < 0) {
        return;
    }
    // TCSADRAIN lets bytes already written (the shutdown's channel handover) leave at 9600 baud
    // before the prior line settings come back. Flow control is off, so the drain cannot stall.
    ReleasePort(handle, prior, TCSADRAIN);
    handle = -1;
}

void TSerialLink::CloseForGood() {
    {
        std::scoped_lock guard(ioLock);
        closedForGood = true;
    }
    RestoreAndClose();
}

bool TSerialLink::IsOpen() const {
    std::scoped_lock guard(ioLock);
    return handle >= 0;
}

bool TSerialLink::IsLost() const {
    std::scoped_lock guard(ioLock);
    return lost;
}

void TSerialLink::DiscardInput() {
    std::scoped_lock guard(ioLock);
    if (handle >= 0 && tcflush(handle, TCIFLUSH) != 0 && errno != EINTR) {
        LoseLocked();
    }
}

// The device has gone: give the descriptor up at once. Its prior line settings cannot be put back
// on a device that is not there, and whatever the system later opens under the same number must
// never see a byte of ours.
void TSerialLink::LoseLocked() {
    if (handle < 0) {
        return;
    }
    ReleasePort(handle, std::nullopt, TCSANOW);
    handle = -1;
    lost = true;
}

std::optional<termios> TSerialLink::priorTimeouts() const {
    std::scoped_lock guard(ioLock);
    return prior;
}

void TSerialLink::SignalWake() {
    if (wakeFd >= 0) {
        eventfd_write(wakeFd, 1);
    }
}

void TSerialLink::ClearWake() {
    eventfd_t ignored = 0;
    if (wakeFd >= 0) {
        eventfd_read(wakeFd, &ignored); // non-blocking: resets the counter, or finds it already 0
    }
}

} // namespace kovarin
