// ControlPort: the control port of a playing scene, as the driver uses it. It binds a UdpEndpoint
// and, on the endpoint's receiving thread, reads every packet (packet_dispatch.h):
//   - a command goes to the CommandSink, with its sender;
//   - /quellvar/subscribe and /quellvar/unsubscribe it carries out itself, on its subscriber set,
//     and honours the first only from this machine's own addresses, so that a forged packet
//     cannot turn the program into a source of traffic toward a third machine;
//   - a message that is no command is answered to its sender with /quellvar/error (address,
//     reason) and said on standard error, at most once a second (RateLimitedReport);
//   - a malformed packet is dropped, and counted and said the same way.
// What only the driver can answer (status, a pattern no song matches, a full queue of commands)
// it answers through reply() and refuse().
//
// Threads: open() and start() on one thread; the sink is called on the receiving thread; every
// other member may be called from any thread but the mixer's (they lock and allocate); stop()
// and the destructor not from the receiving thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/endpoint_address.h"
#include "control/rate_limited_report.h"
#include "control/subscribers.h"
#include "control/udp_endpoint.h"
#include "control/vocabulary.h"

class CommandSink {
public:
    virtual ~CommandSink() = default;
    // On the receiving thread, for each command but subscribe and unsubscribe. It must not
    // block: hand the command on through a queue, and refuse it on the port when that is full.
    virtual void commandReceived(const Command& command, const UdpAddress& sender) = 0;
    // On the receiving thread, after the commands of the packets read at one moment.
    virtual void commandsEnd() {}
};

// What a ControlPort reaches outside itself, replaceable in tests.
struct ControlPortSeams {
    RateLimitedReport::Output report;              // default: standard error
    std::function<bool(const UdpAddress&)> isOwn;  // default: isThisMachine
    RateLimitedReport::Clock clock;                // default: the steady clock
};

class ControlPort : private PacketReceiver {
public:
    // Binds the port (UdpEndpoint::bind); null with *error when it cannot.
    static std::unique_ptr<ControlPort> open(const EndpointAddress& address, std::string* error,
                                             ControlPortSeams seams = {});
    ~ControlPort() override;
    ControlPort(const ControlPort&) = delete;
    ControlPort& operator=(const ControlPort&) = delete;

    // Starts receiving; commands go to sink (not owned; it must outlive stop()). While packets
    // keep coming the socket is read as pacing says (UdpEndpoint::start).
    void start(CommandSink* sink, ReadPacing pacing = nullptr);
    // Stops receiving, at once, and says how many lines the report held back.
    void stop();

    const UdpAddress& localAddress() const { return endpoint->localAddress(); }

    // Sends packet to `to` from the port's address; false when the system did not take it.
    bool reply(const UdpAddress& to, const std::vector<char>& packet) const;
    // Sends the packets to `to` in their order, at once; how many the system took, from the first.
    std::size_t reply(const UdpAddress& to, const std::vector<std::vector<char>>& packets) const;
    // Answers `to` with /quellvar/error (address, reason) and says so on standard error.
    void refuse(const UdpAddress& to, const std::string& address, const std::string& reason);
    // Sends packet to every subscriber and fixed destination.
    void sendToSubscribers(const std::vector<char>& packet) const;

    SubscriberSet& subscribers() { return subscriberSet; }
    std::uint64_t malformedPackets() const { return malformedCount.load(); }
    std::uint64_t refusedMessages() const { return refusedCount.load(); }

private:
    class PacketHandler;

    ControlPort(std::unique_ptr<UdpEndpoint> endpoint, ControlPortSeams seams);
    void packetReceived(const char* data, std::size_t size, const UdpAddress& from) override;
    void packetsEnd() override;
    void subscription(const Command& command, const UdpAddress& sender);
    void malformed(const UdpAddress& sender, const std::string& why);

    std::unique_ptr<UdpEndpoint> endpoint;
    const std::function<bool(const UdpAddress&)> isOwn;
    RateLimitedReport report;
    SubscriberSet subscriberSet;
    CommandSink* sink = nullptr;
    std::atomic<std::uint64_t> malformedCount{0};
    std::atomic<std::uint64_t> refusedCount{0};
};
