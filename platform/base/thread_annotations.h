#pragma once

// What clang's thread-safety analysis checks: which lock guards a member, which locks a function
// takes, gives back or needs. Other compilers see nothing of it.

#if defined(__clang__)
#define VEK_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VEK_THREAD_ANNOTATION(x)
#endif

// On a class: it is a lock. On a guard: it holds the locks named in its constructor until its end.
#define VEK_CAPABILITY(kind) VEK_THREAD_ANNOTATION(capability(kind))
#define VEK_SCOPED_CAPABILITY VEK_THREAD_ANNOTATION(scoped_lockable)

// On data: it is read under either side of the lock, and written under its exclusive side. The
// second form says that of what a pointer points to.
#define VEK_GUARDED_BY(lock) VEK_THREAD_ANNOTATION(guarded_by(lock))
#define VEK_PT_GUARDED_BY(lock) VEK_THREAD_ANNOTATION(pt_guarded_by(lock))

// On functions: the caller holds the locks (or their shared side), or does not.
#define VEK_REQUIRES(...) VEK_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define VEK_REQUIRES_SHARED(...) VEK_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define VEK_EXCLUDES(...) VEK_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

// On functions: they take or give back the locks (`this` when none is named).
#define VEK_ACQUIRE(...) VEK_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define VEK_ACQUIRE_SHARED(...) VEK_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define VEK_RELEASE(...) VEK_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define VEK_RELEASE_SHARED(...) VEK_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define VEK_RELEASE_GENERIC(...) VEK_THREAD_ANNOTATION(release_generic_capability(__VA_ARGS__))
#define VEK_TRY_ACQUIRE(...) VEK_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define VEK_TRY_ACQUIRE_SHARED(...) \
  VEK_THREAD_ANNOTATION(try_acquire_shared_capability(__VA_ARGS__))

// On a function that returns normally only if the lock is held, which the analysis then assumes.
#define VEK_ASSERT_CAPABILITY(lock) VEK_THREAD_ANNOTATION(assert_capability(lock))

// On a function that the analysis cannot follow. Give the reason beside it.
#define VEK_NO_THREAD_SAFETY_ANALYSIS VEK_THREAD_ANNOTATION(no_thread_safety_analysis)
