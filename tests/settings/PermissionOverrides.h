// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <initializer_list>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kovarin::test {

// While it lives, the calling thread works without the given capabilities: they are taken out of
// its effective set only, stay permitted and come back at the end. Capabilities belong to a thread:
// only code on the constructing thread is affected. A process without them (an ordinary user) is
// unaffected.
class TWithoutCapabilities {
public:
    explicit TWithoutCapabilities(std::initializer_list<int> capabilities) {
        header.version = _LINUX_CAPABILITY_VERSION_3;
        header.pid = 0;
        if (::syscall(SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {saved[0], saved[1]};
        for (const int capability : capabilities)
            lowered[capability / 32].effective &= ~(1u << (capability % 32));
        active = ::syscall(SYS_capset, &header, lowered) == 0;
    }
    ~TWithoutCapabilities() {
        if (active)
            ::syscall(SYS_capset, &header, saved);
    }
    TWithoutCapabilities(const TWithoutCapabilities&) = delete;
    TWithoutCapabilities& operator=(const TWithoutCapabilities&) = delete;

    // Whether the thread now works without them: lowered, or never held.
    bool Holds() const { return active || ::geteuid() != 0; }

private:
    __user_cap_header_struct header{};
    __user_cap_data_struct saved[2]{};
    bool active = false;
};

// Without the capabilities that let root ignore permission bits, so that an unreadable file or a
// read-only directory refuses root as it refuses everybody else.
class TWithoutPermissionOverrides : public TWithoutCapabilities {
public:
    TWithoutPermissionOverrides()
        : TWithoutCapabilities({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {}
};

} // namespace kovarin::test
