#include "control/udp_endpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

namespace {

// The largest UDP payload there is, and one byte more to tell a datagram that did not fit.
constexpr std::size_t kBufferBytes = 65536;
// Datagrams read a call: a mixer buffer's worth of a steady stream in a call or two.
constexpr std::size_t kBatch = 16;
// A read that finds this many waiting is followed by no pacing: they came at 5,000 a second or
// more, and the socket's buffer holds only some 300 small datagrams by the system's default.
constexpr std::size_t kBusyRead = 128;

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

void UdpEndpoint::start(PacketReceiver* packetReceiver, ReadPacing readPacing) {
    if (thread.joinable() || stopping.load()) return;
    receiver = packetReceiver;
    pacing = std::move(readPacing);
    buffers.reset(new char[kBatch * kBufferBytes]);
    headers.assign(kBatch, mmsghdr{});
    slots.assign(kBatch, iovec{});
    senders.assign(kBatch, UdpAddress{});
    for (std::size_t i = 0; i < kBatch; ++i) {
        slots[i].iov_base = buffers.get() + i * kBufferBytes;
        slots[i].iov_len = kBufferBytes;
        headers[i].msg_hdr.msg_iov = &slots[i];
        headers[i].msg_hdr.msg_iovlen = 1;
        headers[i].msg_hdr.msg_name = &senders[i].storage;
    }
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

std::size_t UdpEndpoint::send(const UdpAddress& to,
                              const std::vector<std::vector<char>>& packets) const {
    if (to.length == 0) return 0;
    std::size_t sent = 0;
    while (sent < packets.size()) {
        mmsghdr headers[kBatch] = {};
        iovec parts[kBatch];
        const std::size_t count = std::min(kBatch, packets.size() - sent);
        for (std::size_t i = 0; i < count; ++i) {
            const std::vector<char>& packet = packets[sent + i];
            parts[i] = {const_cast<char*>(packet.data()), packet.size()};
            headers[i].msg_hdr.msg_name = const_cast<sockaddr_storage*>(&to.storage);
            headers[i].msg_hdr.msg_namelen = to.length;
            headers[i].msg_hdr.msg_iov = &parts[i];
            headers[i].msg_hdr.msg_iovlen = 1;
        }
        const int taken = sendmmsg(socketFd, headers, unsigned(count), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (taken < 0 && errno == EINTR) continue;
        if (taken <= 0) break;
        sent += std::size_t(taken);
        if (std::size_t(taken) < count) break;  // the system took no more
    }
    return sent;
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
        if ((waits[0].revents & POLLIN) == 0) continue;
        // While packets keep coming, they are read at the pacing's moments only; but so many at
        // once are a flood or a burst, which a wait could make overflow the socket's buffer:
        // those are read as they come, back in poll(2).
        std::size_t handed = drainSocket();
        while (pacing && handed > 0 && handed < kBusyRead) {
            if (!sleepFor(std::min(pacing(), kMaxPacingMicros))) return;
            handed = drainSocket();
        }
    }
}

// Hands over every packet waiting in the socket, in the order they came; how many.
std::size_t UdpEndpoint::drainSocket() {
    std::size_t handed = 0;
    while (!stopping.load()) {
        for (std::size_t i = 0; i < kBatch; ++i) {
            headers[i].msg_hdr.msg_namelen = sizeof senders[i].storage;
            headers[i].msg_hdr.msg_flags = 0;
        }
        const int count =
            recvmmsg(socketFd, headers.data(), unsigned(kBatch), MSG_DONTWAIT | MSG_TRUNC, nullptr);
        if (count < 0) {
            if (errno == EINTR) continue;
            break;  // EAGAIN: nothing more for now; anything else is the next poll's
        }
        for (int i = 0; i < count && !stopping.load(); ++i) {
            UdpAddress& from = senders[std::size_t(i)];
            from.length = headers[std::size_t(i)].msg_hdr.msg_namelen;
            // A datagram longer than its slot comes cut; its reader finds it truncated.
            const std::size_t kept =
                std::min(std::size_t(headers[std::size_t(i)].msg_len), kBufferBytes);
            receiver->packetReceived(buffers.get() + std::size_t(i) * kBufferBytes, kept, from);
            ++handed;
        }
        if (std::size_t(count) < kBatch) break;  // the socket is empty, or was a moment ago
    }
    if (handed > 0) receiver->packetsEnd();
    return handed;
}

// Sleeps for micros, the socket unwatched; false when stop() came meanwhile.
bool UdpEndpoint::sleepFor(std::int64_t micros) {
    pollfd wait = {wakeRead, POLLIN, 0};
    if (micros > 0) {
        const timespec timeout = {time_t(micros / 1000000), long(micros % 1000000) * 1000};
        // A signal cuts it short: the socket is read a little early, no harm.
        ppoll(&wait, 1, &timeout, nullptr);
    }
    return !stopping.load();
}
