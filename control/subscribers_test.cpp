/*
 * Checks the subscriber set's order, limit and fixed destinations by comparing whole destination
 * lists, and then which addresses isThisMachine accepts. The first two tests need no socket, only
 * resolved addresses; the last one also reads the interfaces of the machine it runs on.
 */
#include "control/subscribers.h"

#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstring>

namespace {

// The hosts passed here are numeric, so no name lookup is needed. A failed resolve is reported,
// and the test goes on with an empty address.
UdpAddress addressOf(const std::string& host, int port) {
    UdpAddress address;
    std::string error;
    EXPECT_TRUE(resolveUdpAddress({host, port}, &address, &error)) << error;
    return address;
}

UdpAddress local(int port) { return addressOf("127.0.0.1", port); }

TEST(SubscriberSetTest, KeepsSixteenSubscribersAndASeventeenthReplacesTheOldest) {
    SubscriberSet set;
    for (int port = 1; port <= 16; ++port) set.subscribe(local(port));
    EXPECT_EQ(set.subscribers(), 16u);
    set.subscribe(local(1));   // again: now the newest, so port 2 is the oldest
    set.subscribe(local(17));  // the seventeenth
    std::vector<UdpAddress> expected;
    // The repeat leaves the order 2 to 16, then 1; port 17 pushes out 2. What remains is 3 to 16,
    // 1 and 17, sixteen in all.
    for (int port = 3; port <= 16; ++port) expected.push_back(local(port));
    expected.push_back(local(1));
    expected.push_back(local(17));
    EXPECT_EQ(set.destinations(), expected);
}

TEST(SubscriberSetTest, UnsubscribesOneDestinationAndKeepsTheFixedOnes) {
    SubscriberSet set;
    set.addFixed(addressOf("192.0.2.7", 9001));
    set.addFixed(addressOf("192.0.2.7", 9001));  // once is enough
    set.subscribe(local(5000));
    set.subscribe(local(5001));
    EXPECT_TRUE(set.unsubscribe(local(5000)));
    EXPECT_FALSE(set.unsubscribe(local(5000)));
    EXPECT_FALSE(set.unsubscribe(addressOf("192.0.2.7", 9001)));  // fixed: not a subscriber
    EXPECT_EQ(set.destinations(),
              (std::vector<UdpAddress>{addressOf("192.0.2.7", 9001), local(5001)}));
    EXPECT_EQ(set.subscribers(), 1u);
    // With 5001 already in, 21 subscribers compete for 16 places: 5001 and ports 1 to 4 drop out,
    // while the fixed destination stays in front.
    for (int port = 1; port <= 20; ++port) set.subscribe(local(port));
    EXPECT_EQ(set.subscribers(), 16u);
    EXPECT_EQ(set.destinations().front(), addressOf("192.0.2.7", 9001));
}

TEST(SubscriberSetTest, OnlyLoopbackAndInterfaceAddressesAreThisMachines) {
    struct Case {
        const char* host;
        bool own;
    };
    const Case cases[] = {
        {"127.0.0.1", true},        {"127.200.1.2", true},       {"::1", true},
        {"::ffff:127.0.0.1", true}, {"192.0.2.1", false},        {"198.51.100.20", false},
        {"2001:db8::1", false},     {"::ffff:192.0.2.1", false}, {"0.0.0.0", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isThisMachine(addressOf(c.host, 9000)), c.own) << c.host;
    EXPECT_FALSE(isThisMachine(UdpAddress()));

    // Each address of an interface is this machine's, at any port.
    ifaddrs* interfaces = nullptr;
    ASSERT_EQ(getifaddrs(&interfaces), 0);
    for (const ifaddrs* at = interfaces; at != nullptr; at = at->ifa_next) {
        // getifaddrs may list an interface that has no address.
        if (at->ifa_addr == nullptr) continue;
        const int family = at->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        UdpAddress address;
        // The entry carries no length, so it follows from the family.
        address.length = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        std::memcpy(&address.storage, at->ifa_addr, address.length);
        EXPECT_TRUE(isThisMachine(address.withPort(4000))) << address.text();
    }
    freeifaddrs(interfaces);
}

}  // namespace
