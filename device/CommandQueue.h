#pragma once

#include "device/Clock.h"
#include "device/DeviceState.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace kovarin {

// An argument of NoArgument means the command goes out alone, without an argument byte.
inline constexpr int NoArgument = -1;

struct TCommandPair {
    int16_t command = -1;
    int16_t argument = NoArgument;
    bool operator==(const TCommandPair&) const = default;
};

// Carries commands from the windows (and the worker's own refresh requests) to the worker.
// Two rules: a power command of a Manual channel replaces a waiting one for the same channel,
// and power commands jump ahead of everything else when the worker takes the next command.
class TCommandQueue {
public:
    static constexpr int Capacity = 49; // pairs

    explicit TCommandQueue(const TDeviceState& state);

    // A command that arrives in an empty queue wakes the worker (see SetWaker).
    void Enqueue(int command, int argument = NoArgument);
    std::optional<TCommandPair> TakeNext();
    void Clear();

    // The worker sleeps while it has nothing to do. It names the clock it waits on here, before
    // it starts, and takes it back with RemoveWaker when it ends; the clock must outlive both.
    void SetWaker(IClock* clock);
    void RemoveWaker(IClock* clock); // only when `clock` is the one set
    // Something the worker acts on changed in the model without a command for the device (a
    // channel became an Effect channel): a sleeping worker wakes and looks again.
    void WakeWorker();

    int Count() const;                          // queued pairs
    std::vector<TCommandPair> Contents() const; // front to back; for tests and diagnostics

private:
    bool IsManualPowerCommand(int command) const;

    const TDeviceState& state;
    mutable std::mutex lock;
    std::array<TCommandPair, Capacity + 1> pairs; // 100 slots; the last pair is never used
    int count = 0;
    std::atomic<IClock*> waker{nullptr}; // read without the lock: Wake is called after releasing it
};

} // namespace kovarin
