// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/ThreadSafety.h"

#include <atomic>
#include <cassert>
#include <cstdint>
#include <mutex>

namespace kovarin {

// A std::mutex that Clang's thread-safety analysis knows as a lock. It is Lockable, so a
// std::condition_variable_any waits on it directly.
class CAPABILITY("mutex") TMutex {
public:
    void lock() ACQUIRE() { mutex.lock(); }
    bool try_lock() TRY_ACQUIRE(true) { return mutex.try_lock(); }
    void unlock() RELEASE() { mutex.unlock(); }

private:
    std::mutex mutex;
};

// Holds a TMutex for the scope it lives in.
class SCOPED_CAPABILITY TMutexLock {
public:
    explicit TMutexLock(TMutex& held) ACQUIRE(held) : held(held) { held.lock(); }
    ~TMutexLock() RELEASE() { held.unlock(); }
    TMutexLock(const TMutexLock&) = delete;
    TMutexLock& operator=(const TMutexLock&) = delete;

private:
    TMutex& held;
};

namespace guarded_detail {
#ifndef NDEBUG
// How many TGuarded guards the calling thread holds; kept by debug builds only.
inline thread_local int heldGuards = 0;
#endif
} // namespace guarded_detail

// Whether the calling thread holds the guard of any TGuarded value. Debug builds only; release
// builds always answer false and keep no count.
inline bool HoldsGuardedValue() {
#ifndef NDEBUG
    return guarded_detail::heldGuards > 0;
#else
    return false;
#endif
}

// A value reached only under its own lock. There is no other way to its fields than a guard:
//     TGuarded<T>::TLocked value(owner);      // reads and writes
//     TGuarded<T>::TReadLocked value(owner);  // reads
//     value->field = 3;
// or one call of WithLock or Snapshot. With -Wthread-safety Clang refuses a second guard of the
// same owner in one scope and a WithLock or Snapshot call while a guard is held.
template <class T> class TGuarded {
public:
    class SCOPED_CAPABILITY TLocked {
    public:
        explicit TLocked(TGuarded& owner) ACQUIRE(owner.mutex) : owner(owner) {
            owner.mutex.lock();
            owner.CountLock();
            CountGuard(+1);
        }
        ~TLocked() RELEASE() {
            CountGuard(-1);
            owner.mutex.unlock();
        }
        TLocked(const TLocked&) = delete;
        TLocked& operator=(const TLocked&) = delete;
        // The analysis cannot see that this guard holds the owner's lock for its whole life.
        T* operator->() const NO_THREAD_SAFETY_ANALYSIS { return &owner.value; }
        T& operator*() const NO_THREAD_SAFETY_ANALYSIS { return owner.value; }

    private:
        TGuarded& owner;
    };

    class SCOPED_CAPABILITY TReadLocked {
    public:
        explicit TReadLocked(const TGuarded& owner) ACQUIRE(owner.mutex) : owner(owner) {
            owner.mutex.lock();
            owner.CountLock();
            CountGuard(+1);
        }
        ~TReadLocked() RELEASE() {
            CountGuard(-1);
            owner.mutex.unlock();
        }
        TReadLocked(const TReadLocked&) = delete;
        TReadLocked& operator=(const TReadLocked&) = delete;
        const T* operator->() const NO_THREAD_SAFETY_ANALYSIS { return &owner.value; }
        const T& operator*() const NO_THREAD_SAFETY_ANALYSIS { return owner.value; }

    private:
        const TGuarded& owner;
    };

    // `access(T&)` with the lock held; returns what it returns.
    template <class Access> decltype(auto) WithLock(Access&& access) EXCLUDES(mutex) {
        const TLocked value(*this);
        return access(*value);
    }
    template <class Access> decltype(auto) WithLock(Access&& access) const EXCLUDES(mutex) {
        const TReadLocked value(*this);
        return access(*value);
    }
    // A copy of the whole value, taken in one go.
    T Snapshot() const EXCLUDES(mutex) {
        const TReadLocked value(*this);
        return *value;
    }

    // Whether nobody holds the lock at this moment: it is tried and given back at once. For the
    // tests that check that no lock is held while bytes go out or a file is written.
    bool LockIsFree() const EXCLUDES(mutex) {
        if (!mutex.try_lock()) {
            return false;
        }
        mutex.unlock();
        return true;
    }

    // How many times the lock has been taken so far, by any guard. For the tests that count the
    // copies a reader takes; one relaxed increment per lock costs nothing worth measuring.
    uint64_t LocksTaken() const { return locksTaken.load(std::memory_order_relaxed); }

private:
    void CountLock() const { locksTaken.fetch_add(1, std::memory_order_relaxed); }

    static void CountGuard([[maybe_unused]] int step) {
#ifndef NDEBUG
        guarded_detail::heldGuards += step;
        assert(guarded_detail::heldGuards >= 0);
#endif
    }

    mutable TMutex mutex;
    mutable std::atomic<uint64_t> locksTaken{0};
    T value GUARDED_BY(mutex){};
};

} // namespace kovarin
