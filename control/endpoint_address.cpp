/*
 * Splits "[HOST:]PORT" into a host and a port by looking at the text alone, and joins the two
 * again. parseEndpointAddress picks one of three forms (a host in brackets, a host before the last
 * colon, a port alone) and then puts the result through shared checks. It works on local strings
 * and writes *address after the last check, which keeps the caller's value unchanged on a refusal.
 */
#include "control/endpoint_address.h"

namespace {

constexpr const char* kExpected = "[HOST:]PORT such as 9000 or 0.0.0.0:9000";

// Five characters keep value below 100000, so the int cannot overflow before the range is tested:
// "900000" fails on its length, "65536" on its range.
bool readPort(const std::string& text, int* port) {
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value > 65535) return false;
    *port = value;
    return true;
}

bool hostCharacters(const std::string& host, std::string* expected) {
    for (char c : host) {
        if (c == ' ' || c == '\t' || c == '/' || static_cast<unsigned char>(c) < 0x20) {
            *expected = kExpected + std::string(", a host without blanks or slashes");
            return false;
        }
    }
    return true;
}

}  // namespace

std::string EndpointAddress::text() const {
    // A parsed host holds a colon only when it came in brackets, so a colon is enough to tell that
    // they must be put back.
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool parseEndpointAddress(const std::string& text, EndpointAddress* address,
                          std::string* expected) {
    std::string host = kDefaultControlHost;
    std::string port = text;
    if (!text.empty() && text[0] == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            *expected = kExpected + std::string(", an IPv6 host in brackets ([::1]:9000)");
            return false;
        }
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (!hostCharacters(host, expected)) return false;
        if (host.find(':') != std::string::npos) {
            *expected = kExpected + std::string(", an IPv6 host in brackets ([::1]:9000)");
            return false;
        }
    }
    if (host.empty()) {
        *expected = kExpected + std::string(", with a host before the ':'");
        return false;
    }
    if (!hostCharacters(host, expected)) return false;
    int number = 0;
    if (!readPort(port, &number)) {
        *expected = kExpected + std::string(", the port a number from 0 to 65535");
        return false;
    }
    address->host = host;
    address->port = number;
    return true;
}
