#include "control/udp_endpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The largest UDP payload there is, and one byte more to tell a datagram that did not fit.
constexpr std::size_t kBufferBytes = 65536;

std::string reason(int error) { return std::strerror(error); }

}  // namespace

std::unique_ptr<UdpEndpoint> UdpEndpoint::bind(const EndpointAddress& address, std::string* error) {
    const std::string where = "cannot listen on " + address.text() + ": ";
    UdpAddress wanted;
    std::string why;
    if (!resolveUdpAddress(address, &wanted, &why)) {
        *error = "cannot listen on " + why;
        return nullptr;
    }
    const int fd = socket(wanted.storage.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = where + reason(errno);
        return nullptr;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&wanted.storage), wanted.length) != 0) {
        *error = where + reason(errno);
        close(fd);
        return nullptr;
    }
    UdpAddress local;
    local.length = sizeof local.storage;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local.storage), &local.length) != 0) {
        *error = where + reason(errno);
        close(fd);
        return nullptr;
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
        *error = where + reason(errno);
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<UdpEndpoint>(new UdpEndpoint(fd, pipeFds[0], pipeFds[1], local));
}

UdpEndpoint::UdpEndpoint(int socket, int wakeRead, int wakeWrite, const UdpAddress& local)
    : socketFd(socket), wakeRead(wakeRead), wakeWrite(wakeWrite), local(local) {}

UdpEndpoint::~UdpEndpoint() {
    stop();
    close(socketFd);
    close(wakeRead);
    close(wakeWrite);
}

void UdpEndpoint::start(PacketReceiver* packetReceiver) {
    if (thread.joinable() || stopping.load()) return;
    receiver = packetReceiver;
    buffer.resize(kBufferBytes);
    thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "quellvar-osc");  // for ps and the benchmark
        receive();
    });
}

void UdpEndpoint::stop() {
    stopping.store(true);
    if (!thread.joinable()) return;
    const char byte = 0;
    // The pipe holds far more than one byte; a full one already wakes the thread.
    while (write(wakeWrite, &byte, 1) < 0 && errno == EINTR) {
    }
    thread.join();
}

bool UdpEndpoint::send(const UdpAddress& to, const std::vector<char>& packet) const {
    if (to.length == 0) return false;
    const ssize_t sent = sendto(socketFd, packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&to.storage), to.length);
    return sent == static_cast<ssize_t>(packet.size());
}

void UdpEndpoint::receive() {
    pollfd waits[2] = {{socketFd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
    while (!stopping.load()) {
        waits[0].revents = waits[1].revents = 0;
        if (poll(waits, 2, -1) < 0) continue;  // EINTR; nothing else can fail with valid fds
        if (waits[1].revents != 0) return;
        if (waits[0].revents & POLLERR) {
            // A pending socket error (the ICMP answer to a reply sent): read it, so poll sleeps.
            int pending = 0;
            socklen_t size = sizeof pending;
            getsockopt(socketFd, SOL_SOCKET, SO_ERROR, &pending, &size);
        }
        if (waits[0].revents & POLLIN) drainSocket();
    }
}

// Hands over every packet waiting in the socket, then returns to poll(2).
void UdpEndpoint::drainSocket() {
    while (!stopping.load()) {
        UdpAddress from;
        from.length = sizeof from.storage;
        const ssize_t size = recvfrom(socketFd, buffer.data(), buffer.size(), MSG_TRUNC,
                                      reinterpret_cast<sockaddr*>(&from.storage), &from.length);
        if (size < 0) {
            if (errno == EINTR) continue;
            return;  // EAGAIN: nothing more for now; anything else is the next poll's
        }
        // A datagram longer than the buffer comes cut; its reader finds it truncated.
        const std::size_t kept = std::min(static_cast<std::size_t>(size), buffer.size());
        receiver->packetReceived(buffer.data(), kept, from);
    }
}
