// SPDX-License-Identifier: GPL-3.0-or-later
// kovarin-sim: the Kovarin device on a pseudo-terminal. See SimUsageText (--help) for what it does.

#include "device/Protocol.h"
#include "sim/SimDevice.h"
#include "sim/SimOptions.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

namespace kovarin::sim {
namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

constexpr Millis ByteTimeAt9600{10.0 / 9.6}; // start bit, 8 data bits, stop bit
constexpr Millis DriftInterval{1000.0};

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// A descriptor that closes itself.
class TFd {
public:
    explicit TFd(int fd = -1) : fd(fd) {}
    ~TFd() { Reset(); }
    TFd(TFd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    TFd& operator=(TFd&& other) noexcept {
        Reset();
        fd = std::exchange(other.fd, -1);
        return *this;
    }
    int Get() const { return fd; }
    void Reset() {
        if (fd >= 0) {
            close(fd);
        }
        fd = -1;
    }

private:
    int fd;
};

// The pseudo-terminal: we are the master side, the program opens the slave. We keep a descriptor
// of the slave ourselves, to watch its line settings and so that the master does not see a
// hang-up while no program has the slave open.
struct TPty {
    TFd master;
    TFd slaveWatch;
    std::string slavePath;

    TPty() : master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (master.Get() < 0 || grantpt(master.Get()) != 0 || unlockpt(master.Get()) != 0) {
            Fail("cannot create a pseudo-terminal");
        }
        const char* name = ptsname(master.Get());
        if (name == nullptr) {
            Fail("cannot name the pseudo-terminal");
        }
        slavePath = name;
        slaveWatch = TFd(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (slaveWatch.Get() < 0) {
            Fail("cannot open " + slavePath);
        }
        fcntl(master.Get(), F_SETFL, fcntl(master.Get(), F_GETFL) | O_NONBLOCK);
    }

    // A fresh terminal echoes and translates bytes; the device is only reachable once the program
    // has switched all of that off.
    bool LineIsRaw() const {
        termios t{};
        if (tcgetattr(slaveWatch.Get(), &t) != 0) {
            return false;
        }
        const bool cooked = (t.c_lflag & (ICANON | ECHO | ISIG)) != 0 || (t.c_oflag & OPOST) != 0 ||
                            (t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON)) != 0;
        return !cooked;
    }
};

// --link: PATH -> the slave, for as long as we run.
class TSymlink {
public:
    TSymlink(std::string linkPath, const std::string& target) : path(std::move(linkPath)) {
        namespace fs = std::filesystem;
        std::error_code error;
        if (fs::is_symlink(fs::symlink_status(path, error))) {
            fs::remove(path, error); // a stale link from an earlier run
        }
        if (symlink(target.c_str(), path.c_str()) != 0) {
            Fail("cannot create the link " + path);
        }
    }
    ~TSymlink() { unlink(path.c_str()); }

    // Points the link at a new target without the path ever going missing: a new link beside it
    // replaces the old one in one rename.
    void Repoint(const std::string& target) {
        const std::string fresh = path + ".new-" + std::to_string(getpid());
        unlink(fresh.c_str());
        if (symlink(target.c_str(), fresh.c_str()) != 0 || rename(fresh.c_str(), path.c_str()) != 0) {
            Fail("cannot point the link " + path + " at " + target);
        }
    }
    TSymlink(const TSymlink&) = delete;
    TSymlink& operator=(const TSymlink&) = delete;

private:
    std::string path;
};

// --log: one flushed line per byte, so that a test can read the file while we run.
class TByteLog {
public:
    explicit TByteLog(const std::string& path) {
        if (!path.empty()) {
            file.reset(std::fopen(path.c_str(), "w"));
            if (!file) {
                Fail("cannot write the log " + path);
            }
        }
    }
    void Write(Millis sinceStart, const char* direction, int value) {
        if (file) {
            std::fprintf(file.get(), "%.1f %s %d\n", sinceStart.count(), direction, value);
            std::fflush(file.get());
        }
    }

private:
    struct TCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, TCloser> file;
};

// SIGINT, SIGTERM and SIGHUP (stop), SIGUSR1 (hang up now) and SIGUSR2 (stop or restart a fan)
// arrive as a readable descriptor, so the main loop's poll sees them.
TFd WatchStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGUSR2);
    if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) {
        Fail("cannot block signals");
    }
    TFd fd(signalfd(-1, &signals, SFD_CLOEXEC));
    if (fd.Get() < 0) {
        Fail("cannot watch signals");
    }
    return fd;
}

struct TOutgoing {
    Clock::time_point due;
    uint8_t byte;
};

// How one stretch of running on one terminal ended.
enum class TRunEnd { Stopped, Vanished, HungUp };

// When the scripted misbehaviour is due; time_point::max() when it is not.
struct TScript {
    Clock::time_point vanishAt = Clock::time_point::max();
    Clock::time_point hangupAt = Clock::time_point::max();
    Clock::time_point strayAt = Clock::time_point::max();
};

Clock::time_point After(Clock::time_point from, const std::optional<double>& seconds) {
    if (!seconds) {
        return Clock::time_point::max();
    }
    return from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*seconds));
}

// The number of the signal waiting on the descriptor.
int TakeSignal(int signalFd) {
    signalfd_siginfo info{};
    if (read(signalFd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
        return SIGTERM;
    }
    return static_cast<int>(info.ssi_signo);
}

// The device on one terminal, for as long as that terminal lasts.
class TEmulator {
public:
    TEmulator(const TSimOptions& options, TPty& pty, TByteLog& log, TSimDevice& device, std::mt19937& random,
              Clock::time_point start)
        : options(options), pty(pty), log(log), device(device), random(random), start(start) {}

    // Runs until a stop signal or until the script makes the device vanish or hang up. A stray
    // byte that falls due meanwhile is sent, and taken off the script.
    TRunEnd Run(int signalFd, TScript& script) {
        nextDrift = Clock::now() + std::chrono::duration_cast<Clock::duration>(DriftInterval);
        for (;;) {
            pollfd watched[2] = {{pty.master.Get(), POLLIN, 0}, {signalFd, POLLIN, 0}};
            const auto wakeAt = std::min({NextEvent(), script.vanishAt, script.hangupAt, script.strayAt});
            const timespec timeout = TimeUntil(wakeAt);
            const int ready = ppoll(watched, 2, &timeout, nullptr);
            if (ready < 0 && errno != EINTR) {
                Fail("poll");
            }
            const Clock::time_point now = Clock::now();
            if (watched[1].revents != 0) {
                const int signal = TakeSignal(signalFd);
                if (signal != SIGUSR2) {
                    return signal == SIGUSR1 ? TRunEnd::HungUp : TRunEnd::Stopped;
                }
                ToggleStall();
            }
            if (now >= script.vanishAt) {
                return TRunEnd::Vanished;
            }
            if (now >= script.hangupAt) {
                return TRunEnd::HungUp;
            }
            if ((watched[0].revents & POLLIN) != 0) {
                ReceiveAvailable();
            }
            if (now >= script.strayAt) {
                script.strayAt = Clock::time_point::max();
                const auto stray = static_cast<uint8_t>(options.strayByte);
                log.Write(SinceStart(), "stray", stray);
                Schedule({stray}, std::chrono::milliseconds(0));
            }
            SendDue();
            DriftIfDue();
        }
    }

private:
    Millis SinceStart() const { return Clock::now() - start; }

    void ToggleStall() {
        const int channel = options.stallChannel.value_or(0);
        const bool stalled = !device.State().fanStalled[channel];
        device.SetFanStalled(channel, stalled);
        log.Write(SinceStart(), stalled ? "stall" : "turn", channel + 1);
    }

    // ppoll's time-out until `when`: sub-millisecond, so that the pacing keeps its 1.04 ms steps.
    static timespec TimeUntil(Clock::time_point when) {
        const auto wait = std::clamp<Clock::duration>(when - Clock::now(), Clock::duration::zero(),
                                                      std::chrono::seconds(60));
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
        const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(wait - seconds);
        return {static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
    }

    Clock::time_point NextEvent() const { return outgoing.empty() ? nextDrift : outgoing.front().due; }

    void ReceiveAvailable() {
        uint8_t bytes[256];
        const ssize_t count = read(pty.master.Get(), bytes, sizeof bytes);
        for (ssize_t i = 0; i < count; ++i) {
            log.Write(SinceStart(), "rx", bytes[i]);
            if (!pty.LineIsRaw()) {
                device.DropPartialCommand(); // echo and line editing would garble our answers
                continue;
            }
            const int64_t nowMs = static_cast<int64_t>(SinceStart().count());
            const std::vector<uint8_t> answer = device.Receive(bytes[i], nowMs);
            // --late is a fault of the exchange loop: the probe is answered in time, or the program
            // would never find the device and never meet the fault. A byte that brings an answer is
            // a command, never an argument, so the probe is recognised by its code alone.
            const bool probe = bytes[i] == cmdProbe;
            Schedule(answer, std::chrono::milliseconds(probe ? 0 : options.lateMs));
        }
    }

    // The answer goes out `delay` from now, after anything still queued, byte by byte at the
    // line's speed.
    void Schedule(const std::vector<uint8_t>& answer, std::chrono::milliseconds delay) {
        if (answer.empty()) {
            return;
        }
        const auto byteTime =
            std::chrono::duration_cast<Clock::duration>(options.pacing ? ByteTimeAt9600 : Millis{});
        auto due = Clock::now() + delay;
        if (!outgoing.empty()) {
            due = std::max(due, outgoing.back().due + byteTime);
        }
        for (uint8_t byte : answer) {
            outgoing.push_back({due, byte});
            due += byteTime;
        }
    }

    void SendDue() {
        while (!outgoing.empty() && outgoing.front().due <= Clock::now()) {
            const uint8_t byte = outgoing.front().byte;
            outgoing.pop_front();
            // A full input buffer on the program's side loses the byte, as a real UART would.
            if (write(pty.master.Get(), &byte, 1) == 1) {
                log.Write(SinceStart(), "tx", byte);
            }
        }
    }

    void DriftIfDue() {
        if (Clock::now() >= nextDrift) {
            device.DriftTemperatures(random);
            nextDrift += std::chrono::duration_cast<Clock::duration>(DriftInterval);
        }
    }

    const TSimOptions& options;
    TPty& pty;
    TByteLog& log;
    TSimDevice& device;
    std::mt19937& random;
    const Clock::time_point start;
    Clock::time_point nextDrift;
    std::deque<TOutgoing> outgoing;
};

// Waits until `when` or a stop signal; false on the signal. SIGUSR1 and SIGUSR2 are ignored
// meanwhile: there is no line to hang up, and no device whose fan could stop.
bool WaitAway(int signalFd, Clock::time_point when) {
    for (;;) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
        if (wait <= 0) {
            return true;
        }
        pollfd watched{signalFd, POLLIN, 0};
        const int ready = poll(&watched, 1, static_cast<int>(std::min<long long>(wait, 60000)));
        if (ready > 0) {
            const int signal = TakeSignal(signalFd);
            if (signal != SIGUSR1 && signal != SIGUSR2) {
                return false;
            }
        }
        if (ready < 0 && errno != EINTR) {
            Fail("poll");
        }
    }
}

// Every new terminal's path goes out as a line of its own; the first line is the first terminal.
void Announce(const TPty& pty) {
    std::cout << pty.slavePath << std::endl;
}

int RunSimulator(const TSimOptions& options) {
    // Whoever started us may read only the first line and close the pipe; a later terminal's line
    // then goes nowhere instead of ending the emulator.
    std::signal(SIGPIPE, SIG_IGN);
    TFd signalFd = WatchStopSignals();
    TByteLog log(options.logPath);
    const Clock::time_point start = Clock::now();
    std::mt19937 random(options.seed.value_or(static_cast<uint32_t>(start.time_since_epoch().count())));
    TSimDevice device(options.faults);
    if (options.stallChannel) {
        device.SetFanStalled(*options.stallChannel, true);
    }
    if (options.heat) {
        device.StartHeating(*options.heat, 0);
    }

    auto pty = std::make_unique<TPty>();
    std::unique_ptr<TSymlink> link;
    if (!options.linkPath.empty()) {
        link = std::make_unique<TSymlink>(options.linkPath, pty->slavePath);
    }
    Announce(*pty);

    TScript script;
    script.vanishAt = After(start, options.vanishAfterSeconds);
    script.hangupAt = After(start, options.hangupAfterSeconds);
    script.strayAt = After(start, options.strayByteAfterSeconds);
    for (int appearance = 1;;) {
        switch (TEmulator(options, *pty, log, device, random, start).Run(signalFd.Get(), script)) {
        case TRunEnd::Stopped:
            return 0; // the link goes, then the terminal: the program's side sees a hang-up
        case TRunEnd::HungUp:
            // The old terminal closes (the program's side sees the hang-up); its successor is there
            // at once, and the link never goes missing. The successor is made and the link moved to
            // it before the old terminal closes, so that whoever sees the hang-up and opens the link
            // again meets the new terminal, never the dead one. The device itself stays powered.
            log.Write(Clock::now() - start, "hangup", appearance);
            script.hangupAt = Clock::time_point::max();
            {
                auto successor = std::make_unique<TPty>();
                if (link) {
                    link->Repoint(successor->slavePath);
                }
                pty = std::move(successor); // the old terminal closes here
            }
            Announce(*pty);
            break;
        case TRunEnd::Vanished:
            // Unplugged: the link goes, then the terminal.
            log.Write(Clock::now() - start, "vanish", appearance);
            link.reset();
            pty.reset();
            if (!options.returnAfterSeconds ||
                !WaitAway(signalFd.Get(), After(Clock::now(), options.returnAfterSeconds))) {
                return 0;
            }
            // Plugged in again: a new terminal, and a device that starts from its factory settings.
            // A stalled fan is still stalled; a heat in progress is over.
            const auto stalled = device.State().fanStalled;
            device = TSimDevice(options.faults);
            for (int c = 0; c < SimChannels; ++c) {
                device.SetFanStalled(c, stalled[c]);
            }
            pty = std::make_unique<TPty>();
            if (!options.linkPath.empty()) {
                link = std::make_unique<TSymlink>(options.linkPath, pty->slavePath);
            }
            ++appearance;
            log.Write(Clock::now() - start, "appear", appearance);
            script.vanishAt = After(Clock::now(), options.vanishAfterSeconds);
            Announce(*pty);
            break;
        }
    }
}

} // namespace
} // namespace kovarin::sim

int main(int argc, char** argv) {
    using namespace kovarin::sim;
    const TParsedOptions parsed = ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::cerr << "kovarin-sim: " << parsed.error << "\nTry 'kovarin-sim --help'.\n";
        return 2;
    }
    if (parsed.options->showHelp) {
        std::cout << SimUsageText;
        return 0;
    }
    try {
        return RunSimulator(*parsed.options);
    } catch (const std::exception& error) {
        std::cerr << "kovarin-sim: " << error.what() << "\n";
        return 1;
    }
}
