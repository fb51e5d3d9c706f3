// SPDX-License-Identifier: GPL-3.0-or-later
// Each FAULT_ block breaks one locking rule; tests/layers/CheckThreadSafety.cmake compiles the file
// once per block and expects Clang to refuse it with that rule's diagnostic. Without any FAULT_
// macro the file compiles.
#include "device/DeviceState.h"
#include "device/Guarded.h"

namespace kovarin {

class TQueueLike {
public:
    void Add(int value) EXCLUDES(mutex) {
        const TMutexLock guard(mutex);
        AddLocked(value);
    }
    void Faults(int value);

private:
    void AddLocked(int value) REQUIRES(mutex) { count += value; }

    TMutex mutex;
    int count GUARDED_BY(mutex) = 0;
};

void TQueueLike::Faults([[maybe_unused]] int value) {
#ifdef FAULT_HELPER_WITHOUT_LOCK
    AddLocked(value);
#endif
#ifdef FAULT_FIELD_WITHOUT_LOCK
    count = value;
#endif
#ifdef FAULT_QUEUE_LOCK_TWICE
    const TMutexLock guard(mutex);
    const TMutexLock again(mutex);
#endif
#ifdef FAULT_ENTRY_POINT_UNDER_LOCK
    const TMutexLock guard(mutex);
    Add(value);
#endif
#ifdef FAULT_LOCK_KEPT_AT_RETURN
    mutex.lock();
#endif
}

int ModelFaults([[maybe_unused]] TDeviceState& state) {
    int level = 0;
#ifdef FAULT_MODEL_GUARD_TWICE
    TDeviceState::TLocked model(state);
    TDeviceState::TReadLocked again(state);
#endif
#ifdef FAULT_WITH_LOCK_UNDER_GUARD
    TDeviceState::TLocked model(state);
    level = state.WithLock([](TDeviceModel& locked) { return locked.stepUp; });
#endif
#ifdef FAULT_SNAPSHOT_UNDER_GUARD
    TDeviceState::TReadLocked model(state);
    level = state.Snapshot().stepUp;
#endif
#ifdef FAULT_FIELD_WITHOUT_GUARD
    level = state.channels[0].outputLevel;
#endif
#ifdef FAULT_VALUE_WITHOUT_GUARD
    level = state.value.stepUp;
#endif
    return level;
}

} // namespace kovarin
