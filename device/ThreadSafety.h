// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Clang's thread-safety attributes: with -Wthread-safety, Clang checks at compile time that a
// guarded field is touched only with its lock held, that a lock is not taken twice and that every
// lock taken is given back. Other compilers see nothing.
#if defined(__clang__)
#define KOVARIN_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define KOVARIN_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(name) KOVARIN_THREAD_ANNOTATION(capability(name))
#define SCOPED_CAPABILITY KOVARIN_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(lock) KOVARIN_THREAD_ANNOTATION(guarded_by(lock))
#define PT_GUARDED_BY(lock) KOVARIN_THREAD_ANNOTATION(pt_guarded_by(lock))
#define REQUIRES(...) KOVARIN_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) KOVARIN_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) KOVARIN_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) KOVARIN_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) KOVARIN_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS KOVARIN_THREAD_ANNOTATION(no_thread_safety_analysis)
