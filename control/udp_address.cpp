/*
 * Wraps the system's socket addresses as values that can be printed, compared and given another
 * port, and fills them from a host name or number. The helpers look at the family before reading a
 * storage as IPv4 or IPv6, and a length of 0 marks an address that was never set. isThisMachine
 * first reduces an IPv4-mapped address to plain IPv4, then tries the loopback ranges and last the
 * interface list.
 */
#include "control/udp_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstring>

namespace {

// Valid only once ss_family is known to be AF_INET; the cast itself checks nothing.
const sockaddr_in& asIpv4(const sockaddr_storage& storage) {
    return *reinterpret_cast<const sockaddr_in*>(&storage);
}
const sockaddr_in6& asIpv6(const sockaddr_storage& storage) {
    return *reinterpret_cast<const sockaddr_in6*>(&storage);
}

bool isLoopbackIpv4(const in_addr& address) { return (ntohl(address.s_addr) >> 24) == 127; }

// An IPv4 address that came through an IPv6 socket (::ffff:a.b.c.d) as the IPv4 address it is.
sockaddr_storage unmapped(const sockaddr_storage& storage) {
    if (storage.ss_family != AF_INET6 || !IN6_IS_ADDR_V4MAPPED(&asIpv6(storage).sin6_addr)) {
        return storage;
    }
    sockaddr_storage plain{};
    auto* ipv4 = reinterpret_cast<sockaddr_in*>(&plain);
    ipv4->sin_family = AF_INET;
    ipv4->sin_port = asIpv6(storage).sin6_port;
    // The last four of the sixteen bytes are the IPv4 address, already in network order, so they
    // are copied without a swap.
    std::memcpy(&ipv4->sin_addr, &asIpv6(storage).sin6_addr.s6_addr[12], sizeof ipv4->sin_addr);
    return plain;
}

bool isLoopback(const sockaddr_storage& storage) {
    if (storage.ss_family == AF_INET) return isLoopbackIpv4(asIpv4(storage).sin_addr);
    return storage.ss_family == AF_INET6 && IN6_IS_ADDR_LOOPBACK(&asIpv6(storage).sin6_addr);
}

// Whether the hosts of a and b are the same address, whatever their ports.
bool sameHost(const sockaddr_storage& a, const sockaddr* b) {
    // An interface entry may have a null address. Different families never match, so a mapped
    // address has to go through unmapped() before it can equal an IPv4 one.
    if (b == nullptr || a.ss_family != b->sa_family) return false;
    if (a.ss_family == AF_INET) {
        return asIpv4(a).sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in*>(b)->sin_addr.s_addr;
    }
    if (a.ss_family == AF_INET6) {
        return std::memcmp(&asIpv6(a).sin6_addr,
                           &reinterpret_cast<const sockaddr_in6*>(b)->sin6_addr,
                           sizeof(in6_addr)) == 0;
    }
    return false;
}

}  // namespace

std::string UdpAddress::text() const {
    char host[INET6_ADDRSTRLEN] = "";
    if (length != 0 && storage.ss_family == AF_INET) {
        inet_ntop(AF_INET, &asIpv4(storage).sin_addr, host, sizeof host);
        return std::string(host) + ":" + std::to_string(port());
    }
    if (length != 0 && storage.ss_family == AF_INET6) {
        inet_ntop(AF_INET6, &asIpv6(storage).sin6_addr, host, sizeof host);
        return "[" + std::string(host) + "]:" + std::to_string(port());
    }
    return "(none)";
}

int UdpAddress::port() const {
    if (length != 0 && storage.ss_family == AF_INET) return ntohs(asIpv4(storage).sin_port);
    if (length != 0 && storage.ss_family == AF_INET6) return ntohs(asIpv6(storage).sin6_port);
    return 0;
}

// An address of neither family comes back unchanged.
UdpAddress UdpAddress::withPort(int port) const {
    UdpAddress moved = *this;
    const auto network = htons(static_cast<std::uint16_t>(port));
    if (storage.ss_family == AF_INET) {
        reinterpret_cast<sockaddr_in*>(&moved.storage)->sin_port = network;
    } else if (storage.ss_family == AF_INET6) {
        reinterpret_cast<sockaddr_in6*>(&moved.storage)->sin6_port = network;
    }
    return moved;
}

bool UdpAddress::operator==(const UdpAddress& other) const {
    // Two empty addresses are equal, and an empty one equals no other.
    if (length == 0 || other.length == 0) return length == other.length;
    // Fields are compared rather than the raw storage, whose unused bytes may differ for the same
    // address.
    return sameHost(storage, reinterpret_cast<const sockaddr*>(&other.storage)) &&
           port() == other.port();
}

bool resolveUdpAddress(const EndpointAddress& address, UdpAddress* resolved, std::string* error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, the resolver could list the same address once for each type.
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(address.port);
    const int status = getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found);
    // On failure *resolved is left untouched.
    if (status != 0 || found == nullptr) {
        *error = address.text() + ": " + (status != 0 ? gai_strerror(status) : "no address");
        return false;
    }
    // A name may give IPv4 and IPv6 addresses ("localhost": 127.0.0.1 and ::1); its IPv4 one is
    // taken, where OSC tools send by default.
    const addrinfo* chosen = found;
    // The first IPv4 entry wins; with none, as for "::1", the first entry of the list stays
    // chosen.
    for (const addrinfo* at = found; at != nullptr; at = at->ai_next) {
        if (at->ai_family == AF_INET) {
            chosen = at;
            break;
        }
    }
    // The list owns this address, so it is copied out before freeaddrinfo.
    std::memcpy(&resolved->storage, chosen->ai_addr, chosen->ai_addrlen);
    resolved->length = chosen->ai_addrlen;
    freeaddrinfo(found);
    return true;
}

bool isThisMachine(const UdpAddress& address) {
    if (address.length == 0) return false;
    const sockaddr_storage host = unmapped(address.storage);
    if (isLoopback(host)) return true;
    ifaddrs* interfaces = nullptr;
    // If the interfaces cannot be read, only loopback addresses count as this machine's.
    if (getifaddrs(&interfaces) != 0) return false;
    bool own = false;
    // A match ends the loop through its condition, not a return, so the list is freed either way.
    for (const ifaddrs* at = interfaces; at != nullptr && !own; at = at->ifa_next) {
        own = sameHost(host, at->ifa_addr);
    }
    freeifaddrs(interfaces);
    return own;
}
