// SPDX-License-Identifier: GPL-3.0-or-later
// The ways the model and a queue-like holder are meant to be used: all of them pass Clang's
// -Wthread-safety. The companion of Faults.cpp, which breaks each rule once.
#include "device/DeviceState.h"
#include "device/Guarded.h"

#include <chrono>
#include <condition_variable>

namespace kovarin {

// The shape of the command queue: a TMutex, fields GUARDED_BY it, a helper that REQUIRES it and
// entry points that EXCLUDE it.
class TQueueLike {
public:
    void Add(int value) EXCLUDES(mutex) {
        const TMutexLock guard(mutex);
        AddLocked(value);
    }
    bool WaitUntilEmpty(std::chrono::milliseconds limit) EXCLUDES(mutex) {
        const TMutexLock guard(mutex);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (count != 0) {
            if (emptied.wait_until(mutex, deadline) == std::cv_status::timeout) {
                return count == 0;
            }
        }
        return true;
    }

private:
    void AddLocked(int value) REQUIRES(mutex) { count += value; }

    TMutex mutex;
    std::condition_variable_any emptied;
    int count GUARDED_BY(mutex) = 0;
};

int UseTheModel(TDeviceState& state) {
    {
        TDeviceState::TLocked model(state);
        model->channels[0].mode = cmManual;
        (*model).stepUp = 3;
    }
    TDeviceState::TLocked(state)->stepDown = 4; // a guard for one statement
    int level = 0;
    {
        TDeviceState::TReadLocked model(state);
        level = model->channels[0].outputLevel;
    }
    level += state.WithLock([](TDeviceModel& model) { return model.stepUp; });
    level += state.Snapshot().stepDown;
    return state.LockIsFree() ? level : -1;
}

int UseTheQueue(TQueueLike& queue) {
    queue.Add(1);
    return queue.WaitUntilEmpty(std::chrono::milliseconds(1)) ? 0 : 1;
}

} // namespace kovarin
