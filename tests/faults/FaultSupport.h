// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the fault runs look at from outside the program: its CPU use, its stderr, the requests the
// emulator received; and the means to make the settings file's directory refuse writes.

#include "tests/support/ProcStats.h"
#include "tests/support/ProcessHarness.h"

#include "device/Protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

namespace kovarin::faults {

using namespace kovarin::e2e;

// ---- CPU use and descriptors ------------------------------------------------------------------------

using test::CpuShare;
using test::OpenDescriptorCount;
using test::SampleCpu;
using test::TCpuSample;

// ---- What the program wrote to stderr ---------------------------------------------------------------

// Fails with the report when a sanitizer (ASan, LSan, UBSan, TSan) wrote one.
inline ::testing::AssertionResult NoSanitizerReport(const std::string& stderrText) {
    for (const char* mark : {"Sanitizer", "runtime error:"}) {
        if (stderrText.find(mark) != std::string::npos) {
            return ::testing::AssertionFailure() << "sanitizer report:\n" << stderrText;
        }
    }
    return ::testing::AssertionSuccess();
}

// ---- What the device received -------------------------------------------------------------------------

// Whether the received bytes begin with the probe and the complete full refresh.
inline bool BeginsWithScanAndFullRefresh(const std::vector<int>& received) {
    std::vector<int> expected = {ProbeByte};
    expected.insert(expected.end(), FullRefresh.begin(), FullRefresh.end());
    return received.size() >= expected.size() &&
           std::equal(expected.begin(), expected.end(), received.begin());
}

// The periodic-refresh groups (51, 49, 57, 60 in this order; other commands may come in between, as
// power commands go first) after the probe and the full refresh.
inline int PeriodicGroupsAfterFullRefresh(const std::vector<int>& received) {
    if (!BeginsWithScanAndFullRefresh(received)) {
        return 0;
    }
    // A group's requests go out in a row, with no other request between them (set commands, such
    // as an effect's powers, may come between). The refresh's own second asks, for answers that were
    // refused or short, hold the same requests with others between them.
    std::vector<int> requests;
    for (std::size_t i = 1 + FullRefresh.size(); i < received.size(); ++i) {
        if (IsReadCommand(received[i])) {
            requests.push_back(received[i]);
        }
    }
    int groups = 0;
    for (auto at = requests.begin();;) {
        at = std::search(at, requests.end(), PeriodicRefresh.begin(), PeriodicRefresh.end());
        if (at == requests.end()) {
            return groups;
        }
        ++groups;
        at += static_cast<long>(PeriodicRefresh.size());
    }
}

// Whether the program has certainly shown its first complete refresh, after which its shutdown
// saves the channel modes: the refresh is shown at once, and the first periodic group follows
// about two seconds later.
inline bool FirstRefreshShown(const std::vector<int>& received) {
    return PeriodicGroupsAfterFullRefresh(received) >= 1;
}

inline std::string Describe(const std::vector<int>& bytes) {
    return ::testing::PrintToString(bytes);
}

// ---- Refusing writes for real ------------------------------------------------------------------------

// Root meets permission bits only without these capabilities.
inline const std::vector<int> PermissionOverrides = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};

// Whether a child may take capabilities out of its bounding set (it needs CAP_SETPCAP), which is
// what TChildSetup::droppedCapabilities does.
inline bool CanDropCapabilities() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0 ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A small tmpfs mounted for the test's lifetime. Mounting needs CAP_SYS_ADMIN, which a container
// may not grant: Error() then says why.
class TTmpfsMount {
public:
    TTmpfsMount(fs::path where, std::uintmax_t bytes) : path(std::move(where)) {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
            mounted = true;
        } else {
            error = std::string("mount -t tmpfs: ") + std::strerror(errno);
        }
    }
    ~TTmpfsMount() {
        if (mounted) {
            ::umount2(path.c_str(), MNT_DETACH);
        }
    }
    TTmpfsMount(const TTmpfsMount&) = delete;
    TTmpfsMount& operator=(const TTmpfsMount&) = delete;

    const std::string& Error() const { return error; } // empty when mounted

private:
    fs::path path;
    bool mounted = false;
    std::string error;
};

// Writes `file` until its file system has no byte left; true when it got there.
inline bool FillFileSystem(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const std::string chunk(64 * 1024, 'f');
    std::size_t size = chunk.size();
    for (;;) {
        const ssize_t put = ::write(fd, chunk.data(), size);
        if (put >= 0) {
            continue; // partial writes fill the last pages
        }
        if (errno != ENOSPC) {
            ::close(fd);
            return false;
        }
        if (size == 1) {
            break;
        }
        size /= 2;
    }
    ::close(fd);
    struct statvfs space {};
    return ::statvfs(file.parent_path().c_str(), &space) == 0 && space.f_bavail == 0;
}

} // namespace kovarin::faults
