/*
 * Shares one wake callback between threads.
 */
#include "mixer/main_thread_wake.h"

#include <atomic>

namespace {

std::atomic<void (*)()> mainThreadWake{nullptr};

}  // namespace

void setMainThreadWake(void (*wake)()) { mainThreadWake.store(wake); }

void wakeMainThread() {
    // Loaded once, so the pointer tested is the one called.
    if (void (*wake)() = mainThreadWake.load()) wake();
}
