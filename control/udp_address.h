// UdpAddress: one address and port of UDP, IPv4 or IPv6, in the form the socket calls take. It is
// a plain value: copied freely, compared whole (family, address and port), and safe to read from
// any thread.
#pragma once

#include <sys/socket.h>

#include <string>

#include "control/endpoint_address.h"

struct UdpAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;  // 0: no address

    // "127.0.0.1:5000", "[::1]:5000"; "(none)" for no address.
    std::string text() const;
    int port() const;
    // The same host at another port.
    UdpAddress withPort(int port) const;

    bool operator==(const UdpAddress& other) const;
    bool operator!=(const UdpAddress& other) const { return !(*this == other); }
};

// Resolves address into *resolved: numbers at once, a host name through the system's resolver
// (which may wait on the network, so only at start-up), taking its IPv4 address when it has one.
// False with *error naming the address and the resolver's reason.
bool resolveUdpAddress(const EndpointAddress& address, UdpAddress* resolved, std::string* error);

// True when address is one of this machine's own: a loopback address (127.0.0.0/8, ::1, or the
// first as IPv6) or an address of one of its interfaces, read from the system on each call.
bool isThisMachine(const UdpAddress& address);
