// Where a control port listens, or where notes are sent, as the command line writes it:
// [HOST:]PORT. HOST is an IPv4 address, a name, or an IPv6 address in brackets ("[::1]:9000");
// without it the port is on 127.0.0.1, so that only this machine reaches it. PORT is a decimal
// number from 0 to 65535, 0 asking the system for a free one. Nothing is resolved here: a HOST
// that names no address is found out when the socket opens (control/udp_address.h).
#pragma once

#include <string>

constexpr const char* kDefaultControlHost = "127.0.0.1";

struct EndpointAddress {
    std::string host;  // as written, brackets taken off; kDefaultControlHost when none was
    int port = 0;

    // "HOST:PORT", with an IPv6 host in brackets again.
    std::string text() const;
};

// Reads text into *address. False for a malformed value, leaving *address alone, with *expected
// saying what was expected instead and what text lacks, for a usage message ("invalid --osc 'x':
// expected " + *expected).
bool parseEndpointAddress(const std::string& text, EndpointAddress* address, std::string* expected);
