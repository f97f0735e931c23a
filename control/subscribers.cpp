/*
 * Keeps fixed and subscribed destinations in two lists under one mutex, and mirrors in an atomic
 * flag whether either holds anything. The flag changes before the mutex is released. Readers get a
 * copy of the lists, so they can send with no lock held.
 */
#include "control/subscribers.h"

#include <algorithm>

void SubscriberSet::subscribe(const UdpAddress& destination) {
    MutexLock lock(mutex);
    const auto found = std::find(subscribed.begin(), subscribed.end(), destination);
    // Erasing first keeps a repeat from evicting another: a full 16 drops to 15, then returns to
    // 16.
    if (found != subscribed.end()) subscribed.erase(found);
    if (subscribed.size() == kMaxSubscribers) subscribed.pop_front();
    subscribed.push_back(destination);
    any = true;
}

bool SubscriberSet::unsubscribe(const UdpAddress& destination) {
    MutexLock lock(mutex);
    const auto found = std::find(subscribed.begin(), subscribed.end(), destination);
    if (found == subscribed.end()) return false;
    subscribed.erase(found);
    // Fixed destinations keep the flag true after the last subscriber leaves.
    any = !fixed.empty() || !subscribed.empty();
    return true;
}

void SubscriberSet::addFixed(const UdpAddress& destination) {
    MutexLock lock(mutex);
    if (std::find(fixed.begin(), fixed.end(), destination) == fixed.end()) {
        fixed.push_back(destination);
    }
    any = true;
}

std::vector<UdpAddress> SubscriberSet::destinations() const {
    MutexLock lock(mutex);
    std::vector<UdpAddress> all = fixed;
    all.insert(all.end(), subscribed.begin(), subscribed.end());
    return all;
}

std::size_t SubscriberSet::subscribers() const {
    MutexLock lock(mutex);
    return subscribed.size();
}
