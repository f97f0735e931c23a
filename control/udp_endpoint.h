// UdpEndpoint: a UDP socket bound to one local address, and the thread that receives its packets.
//
// The receiving thread sleeps in poll(2) on two descriptors, the socket and a pipe of its own,
// with no timeout: an idle endpoint costs no wake-up at all. Woken by a packet, it reads every
// packet waiting (recvmmsg(2), many a call) and hands them over; then, with a ReadPacing, it
// leaves the socket alone until the pacing's next moment and reads what came meanwhile, and so on
// while packets keep coming, back to poll(2) once a read finds none. So a stream of packets costs
// a wake-up per moment of the pacing (a mixer buffer), not one per packet; only a flood, whose
// packets would overflow the socket's buffer meanwhile, is read as it comes. stop() writes a byte
// to the pipe, which either sleep watches, so the thread ends at once; within a burst of packets it
// looks at the stop flag between any two. Every packet, whatever its bytes, is handed to the
// PacketReceiver as it is; the socket does not block, so nothing a peer sends can hold the thread
// anywhere but in its sleeps.
//
// Threads: bind() and start() on one thread, before any other call; send() and localAddress()
// from any thread, the receiving one included; stop() and the destructor from any thread but the
// receiving one.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "control/endpoint_address.h"
#include "control/udp_address.h"

class PacketReceiver {
public:
    virtual ~PacketReceiver() = default;
    // On the receiving thread, once for each packet, in the order they came; data lives until
    // this returns. It must not block: the next packet waits for it.
    virtual void packetReceived(const char* data, std::size_t size, const UdpAddress& from) = 0;
    // On the receiving thread, after the packets read at one moment have all been handed over.
    virtual void packetsEnd() {}
};

// When the receiving thread reads the socket again after a read that found packets: the
// microseconds from now until then. Called on the receiving thread; it must not block. A pacing
// that answers more than kMaxPacingMicros is taken as that.
using ReadPacing = std::function<std::int64_t()>;
constexpr std::int64_t kMaxPacingMicros = 100000;

class UdpEndpoint {
public:
    // Opens a socket bound to address (port 0: one the system picks). Null when it cannot, with
    // *error naming the address and the system's reason ("cannot listen on 127.0.0.1:9000:
    // Address already in use"). Packets that come before start() wait in the socket.
    static std::unique_ptr<UdpEndpoint> bind(const EndpointAddress& address, std::string* error);
    ~UdpEndpoint();
    UdpEndpoint(const UdpEndpoint&) = delete;
    UdpEndpoint& operator=(const UdpEndpoint&) = delete;

    // Starts the receiving thread, which hands every packet to receiver (not owned; it must
    // outlive stop()), reading as the pacing says while packets keep coming (none: again at once,
    // so every packet wakes it). Once only.
    void start(PacketReceiver* receiver, ReadPacing pacing = nullptr);
    // Ends the receiving thread, at once, and waits for it; a packet being handed over is
    // finished first. Calling it again, or without start(), does nothing.
    void stop();

    // The address and port the socket is bound to.
    const UdpAddress& localAddress() const { return local; }

    // Sends packet to `to` from the endpoint's own address and port, without waiting. False when
    // the system does not take it (a full send buffer, no route): UDP may lose packets anyway.
    bool send(const UdpAddress& to, const std::vector<char>& packet) const;
    // Sends the packets to `to` in their order, in one call to the system where it can; how many
    // it took, from the first.
    std::size_t send(const UdpAddress& to, const std::vector<std::vector<char>>& packets) const;

private:
    UdpEndpoint(int socket, int wakeRead, int wakeWrite, const UdpAddress& local);
    void receive();
    std::size_t drainSocket();
    bool sleepFor(std::int64_t micros);

    const int socketFd;   // owned
    const int wakeRead;   // owned: the pipe that stop() writes to
    const int wakeWrite;  // owned
    const UdpAddress local;
    PacketReceiver* receiver = nullptr;
    ReadPacing pacing;
    std::atomic<bool> stopping{false};
    std::thread thread;
    // The receiving thread's: room for a batch of whole datagrams, their headers and senders.
    // Allocated, not filled, so only the pages a datagram is written to become resident.
    std::unique_ptr<char[]> buffers;
    std::vector<mmsghdr> headers;
    std::vector<iovec> slots;
    std::vector<UdpAddress> senders;
};
