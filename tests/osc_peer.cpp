/*
 * Builds, sends, receives and prints OSC messages over loopback UDP, so that a test can play the
 * other end of a connection. Typed values are serialised with liblo into raw bytes, which can be
 * wrapped in a bundle or sent as they are through a peer's socket. Incoming datagrams take the
 * reverse path: a bounded wait, a read, then decoding into one line of text that a test can
 * compare. Socket setup and send failures are reported through gtest expectations, while a receive
 * that gets nothing is an ordinary result.
 */
#include "tests/osc_peer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <lo/lo.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

std::vector<char> oscPacket(const std::string& address, const std::vector<OscValue>& values) {
    lo_message message = lo_message_new();
    for (const OscValue& value : values) {
        switch (value.type) {
            case 'i':
                lo_message_add_int32(message, int(value.number));
                break;
            case 'f':
                lo_message_add_float(message, float(value.number));
                break;
            case 'd':
                lo_message_add_double(message, value.number);
                break;
            case 'h':
                lo_message_add_int64(message, std::int64_t(value.number));
                break;
            // Any other type letter is sent as a string taken from text, and number is ignored.
            default:
                lo_message_add_string(message, value.text.c_str());
        }
    }
    std::size_t size = 0;
    // Given a null buffer, liblo allocates one of the right size with malloc, hence the free below
    // once the bytes are copied.
    void* bytes = lo_message_serialise(message, address.c_str(), nullptr, &size);
    std::vector<char> packet(static_cast<char*>(bytes), static_cast<char*>(bytes) + size);
    std::free(bytes);
    lo_message_free(message);
    return packet;
}

std::vector<char> oscBundle(const std::vector<std::vector<char>>& elements) {
    // The header, then the time tag 1, "at once".
    std::vector<char> bundle = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (const std::vector<char>& element : elements) {
        const std::uint32_t size = std::uint32_t(element.size());
        // Each element is preceded by its size as four bytes, most significant first: 20 bytes
        // give 0, 0, 0, 20.
        for (int shift = 24; shift >= 0; shift -= 8) bundle.push_back(char(size >> shift));
        bundle.insert(bundle.end(), element.begin(), element.end());
    }
    return bundle;
}

// Gives the address, the type tags and then the values, separated by spaces: "/a" with int 5 and
// string "x" becomes "/a ,is 5 x". Numeric types without a branch below, such as 'd', show as "?".
std::string describeOsc(const std::vector<char>& packet) {
    std::vector<char> copy = packet;
    int result = 0;
    lo_message message = lo_message_deserialise(copy.data(), copy.size(), &result);
    if (message == nullptr) return "(not OSC)";
    std::string text = std::string(copy.data()) + " ," + lo_message_get_types(message);
    const char* types = lo_message_get_types(message);
    lo_arg** values = lo_message_get_argv(message);
    for (int i = 0; i < lo_message_get_argc(message); ++i) {
        // Copied out: liblo's arguments are not aligned as its union lo_arg is.
        const char* value = reinterpret_cast<const char*>(values[i]);
        std::int32_t int32 = 0;
        std::int64_t int64 = 0;
        float float32 = 0;
        char number[64] = "?";
        if (types[i] == 'i') {
            std::memcpy(&int32, value, sizeof int32);
            std::snprintf(number, sizeof number, "%d", int32);
        } else if (types[i] == 'h') {
            std::memcpy(&int64, value, sizeof int64);
            std::snprintf(number, sizeof number, "%lld", static_cast<long long>(int64));
        } else if (types[i] == 'f') {
            std::memcpy(&float32, value, sizeof float32);
            std::snprintf(number, sizeof number, "%g", double(float32));
        }
        text += " ";
        text += types[i] == 's' ? std::string(value) : std::string(number);
    }
    // The values point into the message, so it is freed only after the last one has been printed.
    lo_message_free(message);
    return text;
}

OscPeer::OscPeer() : fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback), 0);
    // getsockname reads the length as the room available and overwrites it with the real size. The
    // port was left at 0 for bind, so this is where the one picked by the system becomes known.
    local.length = sizeof local.storage;
    EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&local.storage), &local.length), 0);
}

OscPeer::~OscPeer() { close(fd); }

void OscPeer::send(int port, const std::vector<char>& packet) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(std::uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const ssize_t sent =
        sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    EXPECT_EQ(sent, ssize_t(packet.size()));
}

// False means a timeout or a socket error; an empty datagram still returns true, with an empty
// packet. A timeout leaves the packet untouched.
bool OscPeer::receive(std::vector<char>* packet, std::chrono::milliseconds bound) const {
    pollfd wait = {fd, POLLIN, 0};
    if (poll(&wait, 1, int(bound.count())) != 1) return false;
    // Larger than any UDP payload over IPv4, so recv cannot cut a datagram short; the vector is
    // then shrunk to the size received.
    packet->resize(65536);
    const ssize_t size = recv(fd, packet->data(), packet->size(), 0);
    if (size < 0) return false;
    packet->resize(std::size_t(size));
    return true;
}

std::string OscPeer::receiveDescribed(std::chrono::milliseconds bound) const {
    std::vector<char> packet;
    return receive(&packet, bound) ? describeOsc(packet) : "(nothing)";
}
