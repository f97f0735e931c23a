/*
 * Takes packets on the endpoint's receiving thread and sorts their messages: subscriptions are
 * carried out here, other commands go to the sink, and the rest is refused or counted as
 * malformed. packetReceived gives dispatchPacket a short-lived PacketHandler, whose callbacks lead
 * back into the port with the sender attached; packetsEnd then tells the sink that a batch is
 * over. The counters are atomic because other threads may read them meanwhile.
 */
#include "control/control_port.h"

#include <utility>

#include "control/packet_dispatch.h"
#include "control/replies.h"
#include "text/console_lines.h"
#include "text/diagnostics.h"

// One packet's messages, told apart for the port, with the sender they came from.
class ControlPort::PacketHandler : public PacketVisitor {
public:
    PacketHandler(ControlPort* port, const UdpAddress& sender) : port(port), sender(sender) {}

    void command(const Command& command) override {
        // Tested before the sink, so subscriptions work on a port started without one, where other
        // commands are dropped silently.
        if (command.kind == CommandKind::Subscribe || command.kind == CommandKind::Unsubscribe) {
            port->subscription(command, sender);
        } else if (port->sink != nullptr) {
            port->sink->commandReceived(command, sender);
        }
    }
    void refused(const std::string& address, const std::string& reason) override {
        port->refuse(sender, address, reason);
    }
    void malformed(const std::string& why) override { port->malformed(sender, why); }

private:
    ControlPort* const port;
    // A reference is enough, as the handler lives on packetReceived's stack, within the life of
    // the address passed in.
    const UdpAddress& sender;
};

std::unique_ptr<ControlPort> ControlPort::open(const EndpointAddress& address, std::string* error,
                                               ControlPortSeams seams) {
    std::unique_ptr<UdpEndpoint> endpoint = UdpEndpoint::bind(address, error);
    if (endpoint == nullptr) return nullptr;
    return std::unique_ptr<ControlPort>(new ControlPort(std::move(endpoint), std::move(seams)));
}

ControlPort::ControlPort(std::unique_ptr<UdpEndpoint> endpoint, ControlPortSeams seams)
    : endpoint(std::move(endpoint)),
      isOwn(seams.isOwn ? std::move(seams.isOwn) : isThisMachine),
      report(
          "quellvar: osc: ",
          seams.report ? std::move(seams.report)
                       : [](std::string_view line) { printErrorLine(line); },
          seams.clock ? std::move(seams.clock) : RateLimitedReport::steadyMillis) {}

ControlPort::~ControlPort() { stop(); }

void ControlPort::start(CommandSink* commandSink, ReadPacing pacing) {
    // Set before the endpoint starts, so that the receiving thread finds the sink at its first
    // packet.
    sink = commandSink;
    endpoint->start(this, std::move(pacing));
}

void ControlPort::stop() {
    // Receiving ends before the flush, so lines held back for the last packets are counted too.
    // The destructor calls stop() again after an explicit one, so both steps must bear repeating.
    endpoint->stop();
    report.flush();
}

bool ControlPort::reply(const UdpAddress& to, const std::vector<char>& packet) const {
    return endpoint->send(to, packet);
}

std::size_t ControlPort::reply(const UdpAddress& to,
                               const std::vector<std::vector<char>>& packets) const {
    return endpoint->send(to, packets);
}

void ControlPort::refuse(const UdpAddress& to, const std::string& address,
                         const std::string& reason) {
    ++refusedCount;
    endpoint->send(to, errorReply(address, reason));
    report.sayMade(
        [&] { return "refused " + inQuotes(address) + " from " + to.text() + ": " + reason; });
}

void ControlPort::sendToSubscribers(const std::vector<char>& packet) const {
    for (const UdpAddress& destination : subscriberSet.destinations()) {
        endpoint->send(destination, packet);
    }
}

void ControlPort::packetReceived(const char* data, std::size_t size, const UdpAddress& from) {
    PacketHandler handler(this, from);
    dispatchPacket(data, size, &handler);
}

void ControlPort::packetsEnd() {
    if (sink != nullptr) sink->commandsEnd();
}

void ControlPort::subscription(const Command& command, const UdpAddress& sender) {
    const std::string address = commandAddress(command);
    // Port 0 means that the command named none. From port 5000, a bare subscribe means port 5000
    // of the sender's host, and one with 9000 means port 9000 of that host.
    const UdpAddress destination =
        sender.withPort(command.port != 0 ? command.port : sender.port());
    if (command.kind == CommandKind::Unsubscribe) {
        // The destination must be the one subscribed: a subscription for port 9000 is ended by
        // naming 9000 or by sending from it.
        if (!subscriberSet.unsubscribe(destination)) {
            refuse(sender, address, "no subscriber at " + destination.text());
        }
        return;
    }
    // Asked about the sender; the destination differs from it at most in its port.
    if (!isOwn(sender)) {
        refuse(sender, address,
               "honoured only from this machine's own addresses; other destinations of notes "
               "are named on the command line");
        return;
    }
    subscriberSet.subscribe(destination);
}

void ControlPort::malformed(const UdpAddress& sender, const std::string& why) {
    ++malformedCount;
    report.sayMade([&] { return "dropped a malformed packet from " + sender.text() + ": " + why; });
}
