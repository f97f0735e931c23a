// The other end of a control port in a test: OSC packets built with liblo (or any bytes at all,
// for packets that are not OSC), and a UDP socket of its own on 127.0.0.1, at a port the system
// picks, that sends them and receives what comes back.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "control/udp_address.h"

// One argument of a message built for a test; its C++ type chooses the OSC type.
struct OscValue {
    OscValue(int value) : type('i'), number(value) {}
    OscValue(float value) : type('f'), number(value) {}
    OscValue(double value) : type('d'), number(value) {}
    OscValue(std::int64_t value) : type('h'), number(double(value)) {}
    OscValue(const char* value) : type('s'), text(value) {}
    OscValue(const std::string& value) : type('s'), text(value) {}

    char type;
    double number = 0;
    std::string text;
};

// A message serialised by liblo.
std::vector<char> oscPacket(const std::string& address, const std::vector<OscValue>& values = {});
// A bundle, to be carried out at once, of the given elements (messages or bundles).
std::vector<char> oscBundle(const std::vector<std::vector<char>>& elements);
// A packet as one line, to compare in a test: "/quellvar/error ,ss /quellvar/x unknown address".
// Integers as digits, floats as %g; "(not OSC)" when liblo cannot read it.
std::string describeOsc(const std::vector<char>& packet);

class OscPeer {
public:
    OscPeer();
    ~OscPeer();
    OscPeer(const OscPeer&) = delete;
    OscPeer& operator=(const OscPeer&) = delete;

    const UdpAddress& address() const { return local; }

    // Sends bytes to port on 127.0.0.1.
    void send(int port, const std::vector<char>& packet) const;
    // Waits up to bound for a packet; false when none came in time.
    bool receive(std::vector<char>* packet,
                 std::chrono::milliseconds bound = std::chrono::seconds(10)) const;
    // The next packet, as describeOsc writes it; "(nothing)" when none came in time.
    std::string receiveDescribed(std::chrono::milliseconds bound = std::chrono::seconds(10)) const;

private:
    int fd;
    UdpAddress local;
};
