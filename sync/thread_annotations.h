// Attributes for clang's thread-safety analysis (-Wthread-safety): a field says which mutex
// guards it, a function which mutex it needs held, and the compiler checks every access. Other
// compilers ignore them.
#pragma once

#if defined(__clang__)
#define QUELLVAR_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define QUELLVAR_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) QUELLVAR_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY QUELLVAR_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) QUELLVAR_THREAD_ATTRIBUTE(guarded_by(x))
#define PT_GUARDED_BY(x) QUELLVAR_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define REQUIRES(...) QUELLVAR_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) QUELLVAR_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) QUELLVAR_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) QUELLVAR_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) QUELLVAR_THREAD_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
#define RETURN_CAPABILITY(x) QUELLVAR_THREAD_ATTRIBUTE(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS QUELLVAR_THREAD_ATTRIBUTE(no_thread_safety_analysis)
