// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What /proc tells of a process: its CPU time, its memory, its threads' wake-ups and its open
// descriptors.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kovarin::test {

// The CPU time used by a process so far, and when that was read.
struct TCpuSample {
    double cpuSeconds = 0; // user + system, all threads
    std::chrono::steady_clock::time_point at;
};

// Throws std::runtime_error when the process has gone.
TCpuSample SampleCpu(pid_t pid);

// The share of one core the process used between two samples (1.0 = a core busy all the time).
double CpuShare(const TCpuSample& from, const TCpuSample& to);

// One thread of a process as /proc shows it at one moment.
struct TTaskSample {
    pid_t tid = 0;
    std::string name;
    uint64_t voluntarySwitches = 0; // each one is the thread going to sleep, i.e. one wake-up later
    uint64_t runNanoseconds = 0;    // time on a CPU, from the scheduler's own count (schedstat)
};

// A whole process at one moment: every thread's voluntary context switches and the CPU time
// used so far by all threads together.
struct TProcessSample {
    std::chrono::steady_clock::time_point at;
    std::vector<TTaskSample> tasks;
    double cpuSeconds = 0; // user + system, from /proc/PID/stat
};

// Empty when the process has gone.
std::optional<TProcessSample> SampleProcess(pid_t pid);

// The peak resident set size (VmHWM) in KiB; empty when the process has gone.
std::optional<long> PeakRssKiB(pid_t pid);

// The resident set size now (VmRSS) in KiB; empty when the process has gone.
std::optional<long> RssKiB(pid_t pid);

// The descriptors the process holds open; empty when it has gone.
std::optional<int> OpenDescriptorCount(pid_t pid);
// This process's own, the one that lists them included; throws std::runtime_error when /proc
// cannot be read.
int OpenDescriptorCount();

// Wake-ups of one thread between two samples of its process.
struct TTaskWakeups {
    pid_t tid = 0;
    std::string name;
    uint64_t switches = 0;
    double cpuMs = 0;            // time on a CPU, to the nanosecond rather than in clock ticks
    bool endedMeanwhile = false; // present in the first sample only: its last switches are lost
};

struct TWakeups {
    double seconds = 0;
    uint64_t switches = 0; // all threads
    std::vector<TTaskWakeups> tasks;
    double PerSecond() const { return seconds > 0 ? static_cast<double>(switches) / seconds : 0; }
};

// Voluntary context switches of every thread between the two samples. A thread that started in
// between counts with everything it did.
TWakeups WakeupsBetween(const TProcessSample& from, const TProcessSample& to);

} // namespace kovarin::test
