#include "control/udp_endpoint.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/osc_peer.h"

namespace {

// Keeps the sizes of the packets received, for the test's thread to wait on.
class SizeCollector : public PacketReceiver {
public:
    void packetReceived(const char* data, std::size_t size, const UdpAddress& from) override {
        std::lock_guard<std::mutex> lock(mutex);
        sizes.push_back(size);
        firstBytes.push_back(size > 0 ? data[0] : 0);
        senders.push_back(from);
        arrived.notify_all();
    }
    std::vector<std::size_t> waitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        arrived.wait_for(lock, std::chrono::seconds(10), [&] { return sizes.size() >= count; });
        return sizes;
    }

    void packetsEnd() override {
        std::lock_guard<std::mutex> lock(mutex);
        ++batches;
    }

    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::size_t> sizes;
    std::vector<char> firstBytes;
    std::vector<UdpAddress> senders;
    int batches = 0;
};

// A pacing the test holds: each call waits until the test lets the next read come (standing for
// the time until the next mixer buffer), and counts itself.
class HeldPacing {
public:
    ReadPacing pacing() {
        return [this] {
            std::unique_lock<std::mutex> lock(mutex);
            ++calls;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
            return std::int64_t(0);
        };
    }
    // Waits until the thread has asked count times.
    int waitForCalls(int count) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return calls >= count; });
        return calls;
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    int callsSoFar() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    bool released = false;
};

std::unique_ptr<UdpEndpoint> bindOrFail(const std::string& text) {
    EndpointAddress address;
    std::string error;
    EXPECT_TRUE(parseEndpointAddress(text, &address, &error)) << error;
    std::unique_ptr<UdpEndpoint> endpoint = UdpEndpoint::bind(address, &error);
    EXPECT_NE(endpoint, nullptr) << error;
    return endpoint;
}

TEST(UdpEndpointTest, APortWithoutItsHostListensOnTheLoopbackOnly) {
    std::unique_ptr<UdpEndpoint> endpoint = bindOrFail("0");
    ASSERT_NE(endpoint, nullptr);
    const std::string bound = endpoint->localAddress().text();
    EXPECT_EQ(bound, "127.0.0.1:" + std::to_string(endpoint->localAddress().port()));
    EXPECT_NE(endpoint->localAddress().port(), 0);
}

TEST(UdpEndpointTest, SaysWhichAddressCannotBeOpenedAndWhy) {
    std::unique_ptr<UdpEndpoint> taken = bindOrFail("0");
    ASSERT_NE(taken, nullptr);
    const int port = taken->localAddress().port();
    struct Case {
        EndpointAddress address;
        std::string error;
    };
    const Case cases[] = {
        {{"127.0.0.1", port},
         "cannot listen on 127.0.0.1:" + std::to_string(port) + ": Address already in use"},
        // An address of a documentation network, which no machine of ours has.
        {{"192.0.2.1", 9000}, "cannot listen on 192.0.2.1:9000: Cannot assign requested address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.text());
        std::string error;
        EXPECT_EQ(UdpEndpoint::bind(c.address, &error), nullptr);
        EXPECT_EQ(error, c.error);
    }
}

TEST(UdpEndpointTest, HandsOverEveryPacketWholeInItsOrderWithItsSender) {
    std::unique_ptr<UdpEndpoint> endpoint = bindOrFail("127.0.0.1:0");
    ASSERT_NE(endpoint, nullptr);
    OscPeer peer;
    // Sent before the thread starts: they wait in the socket.
    peer.send(endpoint->localAddress().port(), std::vector<char>(12, 'a'));
    SizeCollector collector;
    endpoint->start(&collector);
    peer.send(endpoint->localAddress().port(), {});
    peer.send(endpoint->localAddress().port(), {'c'});
    peer.send(endpoint->localAddress().port(),
              std::vector<char>(65507, 'd'));  // the most IPv4 takes
    peer.send(endpoint->localAddress().port(), std::vector<char>(300, 'e'));
    EXPECT_EQ(collector.waitFor(5), (std::vector<std::size_t>{12, 0, 1, 65507, 300}));
    endpoint->stop();
    EXPECT_EQ(collector.firstBytes, (std::vector<char>{'a', 0, 'c', 'd', 'e'}));
    for (const UdpAddress& sender : collector.senders) EXPECT_EQ(sender, peer.address());
}

TEST(UdpEndpointTest, WhilePacketsKeepComingReadsThemOnlyAtThePacingsMoments) {
    std::unique_ptr<UdpEndpoint> endpoint = bindOrFail("127.0.0.1:0");
    ASSERT_NE(endpoint, nullptr);
    const int port = endpoint->localAddress().port();
    OscPeer peer;
    SizeCollector collector;
    HeldPacing held;
    endpoint->start(&collector, held.pacing());
    // The first packet is read as it comes; then the thread waits for the pacing's moment, and
    // what comes meanwhile stays in the socket.
    peer.send(port, {'a'});
    ASSERT_EQ(held.waitForCalls(1), 1);
    for (char c = 'b'; c <= 'k'; ++c) peer.send(port, {c});
    EXPECT_EQ(collector.waitFor(0).size(), 1u);
    held.release();
    collector.waitFor(11);
    endpoint->stop();
    EXPECT_EQ(collector.firstBytes,
              (std::vector<char>{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k'}));
    // The pacing is asked after every read that found packets (a few, not a flood), and after no
    // other: an idle endpoint sleeps in poll(2) with no moment to wake at.
    EXPECT_EQ(held.callsSoFar(), collector.batches);
    EXPECT_GE(collector.batches, 2);
}

TEST(UdpEndpointTest, SendsFromItsOwnPort) {
    std::unique_ptr<UdpEndpoint> endpoint = bindOrFail("0");
    ASSERT_NE(endpoint, nullptr);
    OscPeer peer;
    const std::vector<char> packet = oscPacket("/quellvar/status/end");
    EXPECT_TRUE(endpoint->send(peer.address(), packet));
    std::vector<char> received;
    ASSERT_TRUE(peer.receive(&received));
    EXPECT_EQ(received, packet);
    EXPECT_FALSE(endpoint->send(UdpAddress(), packet));  // no address at all

    // Many packets at once, in their order: more than one call's worth.
    std::vector<std::vector<char>> packets;
    for (int i = 0; i < 40; ++i) packets.push_back(oscPacket("/quellvar/status/song", {i}));
    EXPECT_EQ(endpoint->send(peer.address(), packets), packets.size());
    for (const std::vector<char>& expected : packets) {
        ASSERT_TRUE(peer.receive(&received));
        EXPECT_EQ(received, expected);
    }
    EXPECT_EQ(endpoint->send(UdpAddress(), packets), 0u);
}

TEST(UdpEndpointTest, StopsAtOnceIdleOrInAFlood) {
    SizeCollector idleCollector;
    std::unique_ptr<UdpEndpoint> idle = bindOrFail("0");
    ASSERT_NE(idle, nullptr);
    idle->start(&idleCollector);
    idle->stop();  // the thread sleeps in poll: the pipe wakes it
    idle->stop();  // and again does nothing

    for (bool paced : {false, true}) {
        SCOPED_TRACE(paced ? "paced" : "not paced");
        std::unique_ptr<UdpEndpoint> flooded = bindOrFail("0");
        ASSERT_NE(flooded, nullptr);
        SizeCollector collector;
        // Paced, the thread is mostly asleep until the next moment when stop() comes.
        flooded->start(&collector,
                       paced ? ReadPacing([] { return kMaxPacingMicros; }) : ReadPacing());
        std::atomic<bool> sending{true};
        const int port = flooded->localAddress().port();
        std::thread flood([&] {
            OscPeer peer;
            const std::vector<char> packet = oscPacket("/quellvar/status");
            while (sending.load()) peer.send(port, packet);
        });
        collector.waitFor(100);  // well within the flood
        flooded->stop();
        const std::size_t received = collector.waitFor(0).size();
        sending.store(false);
        flood.join();
        EXPECT_GE(received, 100u);
        EXPECT_EQ(collector.waitFor(0).size(), received);  // nothing after stop() returned
    }
}

}  // namespace
