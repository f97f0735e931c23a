// Mutex and MutexLock: std::mutex and a scoped lock over it, annotated so that clang's
// thread-safety analysis checks every GUARDED_BY field (thread_annotations.h). A condition
// variable waits on a Mutex through MutexLock::native.
#pragma once

#include <condition_variable>
#include <mutex>

#include "sync/thread_annotations.h"

class CAPABILITY("mutex") Mutex {
public:
    void lock() ACQUIRE() { mutex.lock(); }
    bool try_lock() TRY_ACQUIRE(true) { return mutex.try_lock(); }
    void unlock() RELEASE() { mutex.unlock(); }
    std::mutex& native() { return mutex; }

private:
    std::mutex mutex;
};

class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : held(mutex.native()) {}
    ~MutexLock() RELEASE() {}
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    // Lets the mutex go for a while, and takes it back.
    void unlock() RELEASE() { held.unlock(); }
    void lock() ACQUIRE() { held.lock(); }

    // For a condition variable's wait, which lets the mutex go and takes it back before it
    // returns: the analysis sees the mutex held throughout.
    std::unique_lock<std::mutex>& native() { return held; }

private:
    std::unique_lock<std::mutex> held;
};
