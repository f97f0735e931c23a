/*
 * Turns the bytes of one packet into calls on a PacketVisitor, in two passes. PacketReader first
 * walks the packet, going down into nested bundles, and gathers the messages into one flat list in
 * packet order. Only when that succeeds does dispatchPacket decode the list, giving each message
 * to command or refused. A packet that fails in the first pass causes a single call of malformed.
 */
#include "control/packet_dispatch.h"

#include <lo/lo.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The closing zero is one of the eight bytes compared, so sizeof gives the length to test as it
// stands.
constexpr char kBundleHeader[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', '\0'};
constexpr std::size_t kBundleHeaderBytes = 16;  // the header and the time tag

struct Message {
    std::string address;
    std::vector<Argument> arguments;
};

// The bytes are read as unsigned, since a plain char of 0x80 or more may be negative and would
// fill the higher bits with ones. Reading byte by byte also needs no alignment: 0, 0, 1, 4 gives
// 256 + 4 = 260.
std::uint32_t bigEndian32(const char* at) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(at);
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
           std::uint32_t(bytes[2]) << 8 | std::uint32_t(bytes[3]);
}

// The size is tested first so that memcmp stays inside the data. A packet of 8 to 15 bytes can
// pass here and is then refused by readBundle for its time tag.
bool isBundle(const char* data, std::size_t size) {
    return size >= sizeof kBundleHeader &&
           std::memcmp(data, kBundleHeader, sizeof kBundleHeader) == 0;
}

class PacketReader {
public:
    // Reads the packet into messages; false, with why, for a malformed one.
    bool read(const char* data, std::size_t size, std::vector<Message>* messages,
              std::string* why) {
        out = messages;
        problem = why;
        return readElement(data, size, 0);
    }

private:
    bool fail(const std::string& why) {
        *problem = why;
        return false;
    }

    // Depth counts bundles, not messages: the outermost bundle is read at depth 1, so eight may
    // lie inside one another and a ninth is refused.
    bool readElement(const char* data, std::size_t size, int depth) {
        if (isBundle(data, size)) return readBundle(data, size, depth + 1);
        return readMessage(data, size);
    }

    bool readBundle(const char* data, std::size_t size, int depth) {
        if (depth > kMaxBundleDepth) {
            return fail("bundles nested more than " + std::to_string(kMaxBundleDepth) + " deep");
        }
        if (size < kBundleHeaderBytes) return fail("a bundle cut short in its time tag");
        // A bundle of exactly 16 bytes skips the loop and is accepted with no messages.
        std::size_t at = kBundleHeaderBytes;
        while (at < size) {
            if (size - at < 4) return fail("a bundle cut short in an element's size");
            const std::uint32_t length = bigEndian32(data + at);
            at += 4;
            // The length is compared with what is left, not added to at, so a huge length cannot
            // wrap round. In a bundle of 24 bytes the first element's size ends at 20, leaving 4:
            // a length of 8 is refused.
            if (length == 0 || length % 4 != 0 || length > size - at) {
                return fail("a bundle element's size does not fit the bundle");
            }
            if (!readElement(data + at, length, depth)) return false;
            at += length;
        }
        return true;
    }

    bool readMessage(const char* data, std::size_t size) {
        if (size == 0 || data[0] != '/') return fail("neither an OSC message nor a bundle");
        // All levels of nesting append to the same list, so this limit holds for the packet as a
        // whole.
        if (out->size() >= std::size_t(kMaxMessagesInPacket)) {
            return fail("more than " + std::to_string(kMaxMessagesInPacket) + " messages");
        }
        // liblo reads from a copy: an aligned one, which it may change as it likes.
        std::vector<char> copy(data, data + size);
        int result = 0;
        lo_message message = lo_message_deserialise(copy.data(), copy.size(), &result);
        if (message == nullptr)
            return fail("a message liblo cannot read (error " + std::to_string(result) + ")");
        Message read;
        read.address = copy.data();  // deserialised, so ended within the message
        const int count = lo_message_get_argc(message);
        const char* types = lo_message_get_types(message);
        lo_arg** values = lo_message_get_argv(message);
        for (int i = 0; i < count; ++i) {
            // liblo's arguments lie 4 bytes apart, not at the alignment of its union lo_arg, so
            // their bytes are copied out rather than read through the union.
            const char* value = reinterpret_cast<const char*>(values[i]);
            Argument argument;
            // An argument of a type not handled below still gets its type letter and its place in
            // the list, so the ones after it do not shift and decodeCommand sees the true count.
            argument.type = types[i];
            if (types[i] == LO_INT32) {
                std::int32_t number = 0;
                std::memcpy(&number, value, sizeof number);
                argument.number = number;
            } else if (types[i] == LO_FLOAT) {
                float number = 0;
                std::memcpy(&number, value, sizeof number);
                argument.number = number;
            } else if (types[i] == LO_STRING || types[i] == LO_SYMBOL) {
                argument.text = value;
            }
            read.arguments.push_back(argument);
        }
        // Freed after the loop, because values and types point into memory that belongs to the
        // message.
        lo_message_free(message);
        out->push_back(std::move(read));
        return true;
    }

    std::vector<Message>* out = nullptr;
    std::string* problem = nullptr;
};

}  // namespace

void dispatchPacket(const char* data, std::size_t size, PacketVisitor* visitor) {
    std::vector<Message> messages;
    std::string why;
    if (!PacketReader().read(data, size, &messages, &why)) {
        visitor->malformed(why);
        return;
    }
    for (const Message& message : messages) {
        Command command;
        std::string reason;
        if (decodeCommand(message.address, message.arguments, &command, &reason)) {
            visitor->command(command);
        } else {
            visitor->refused(message.address, reason);
        }
    }
}
