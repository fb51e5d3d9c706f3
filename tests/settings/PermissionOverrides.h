#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kovarin::test {

// While it lives, the calling thread works without the capabilities that let root ignore
// permission bits, so that an unreadable file or a read-only directory refuses root as it refuses
// everybody else. The capabilities stay permitted and come back at the end. Capabilities belong to
// a thread: only code on the constructing thread meets the bits. A process without these
// capabilities (an ordinary user) is unaffected.
class TWithoutPermissionOverrides {
public:
    TWithoutPermissionOverrides() {
        header.version = _LINUX_CAPABILITY_VERSION_3;
        header.pid = 0;
        if (::syscall(SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {saved[0], saved[1]};
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            lowered[capability / 32].effective &= ~(1u << (capability % 32));
        active = ::syscall(SYS_capset, &header, lowered) == 0;
    }
    ~TWithoutPermissionOverrides() {
        if (active)
            ::syscall(SYS_capset, &header, saved);
    }
    TWithoutPermissionOverrides(const TWithoutPermissionOverrides&) = delete;
    TWithoutPermissionOverrides& operator=(const TWithoutPermissionOverrides&) = delete;

    // Whether permission bits now hold for this thread: capabilities lowered, or never held.
    bool Holds() const { return active || ::geteuid() != 0; }

private:
    __user_cap_header_struct header{};
    __user_cap_data_struct saved[2]{};
    bool active = false;
};

} // namespace kovarin::test
