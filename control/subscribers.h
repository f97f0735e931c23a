// SubscriberSet: where notes go out. Subscribers come and go by /quellvar/subscribe and
// /quellvar/unsubscribe, at most kMaxSubscribers of them: a new one when the set is full replaces
// the one that subscribed longest ago, and one that subscribes again counts from then. Beside
// them, fixed destinations (named on the command line) stay for the whole run and are not
// counted.
//
// Who may subscribe (this machine's own addresses only) is the control port's rule, not the
// set's. Thread-safe: the receiving thread changes the set while another sends to it.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "control/udp_address.h"
#include "sync/mutex.h"

constexpr std::size_t kMaxSubscribers = 16;

class SubscriberSet {
public:
    void subscribe(const UdpAddress& destination);
    // False when destination was no subscriber.
    bool unsubscribe(const UdpAddress& destination);
    void addFixed(const UdpAddress& destination);

    // Every destination: the fixed ones, then the subscribers from the oldest.
    std::vector<UdpAddress> destinations() const;
    std::size_t subscribers() const;
    // Whether there is any destination at all; without a lock, for a thread that must not wait.
    bool anyDestination() const { return any.load(std::memory_order_relaxed); }

private:
    mutable Mutex mutex;
    std::vector<UdpAddress> fixed GUARDED_BY(mutex);
    std::deque<UdpAddress> subscribed GUARDED_BY(mutex);  // the oldest first
    std::atomic<bool> any{false};                         // written under mutex
};
