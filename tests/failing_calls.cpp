// A library the end-to-end tests preload into the program to make system calls fail as a limited
// machine makes them fail, which a test cannot arrange otherwise (the limits on watches are the
// system's, and the limit on threads holds no process of the superuser). Each failure is asked
// for by an environment variable; without them every call goes through unchanged.
//
// QUELLVAR_TEST_NO_WATCHES: inotify_add_watch fails as when the system's watches are used up.
// QUELLVAR_TEST_THREADS_AFTER=n: threads started without attributes (std::thread's) fail as under
// a limit on processes, once n threads with attributes (the sound library's) have started.
#include <dlfcn.h>
#include <pthread.h>
#include <sys/inotify.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

std::atomic<long> attributedThreads{0};

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int inotify_add_watch(int fd, const char* path, std::uint32_t mask) {
    if (std::getenv("QUELLVAR_TEST_NO_WATCHES") != nullptr) {
        errno = ENOSPC;
        return -1;
    }
    static const auto real = next<int (*)(int, const char*, std::uint32_t)>("inotify_add_watch");
    return real(fd, path, mask);
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*routine)(void*), void* argument) {
    static const auto real =
        next<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
    const char* after = std::getenv("QUELLVAR_TEST_THREADS_AFTER");
    if (after != nullptr) {
        if (attributes != nullptr) {
            ++attributedThreads;
        } else if (attributedThreads >= std::atol(after)) {
            return EAGAIN;
        }
    }
    return real(thread, attributes, routine, argument);
}
