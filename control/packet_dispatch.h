// Reading one UDP packet as control messages. A packet is an OSC message or an OSC bundle of
// messages and bundles, at most kMaxBundleDepth deep and kMaxMessagesInPacket messages in all.
// A bundle's time tag is not waited for: every command is carried out as it arrives, which is
// the moment the mix takes it in.
//
// The packet is checked whole first (liblo reads each message), so a malformed part drops all of
// it and nothing in it is carried out; then each message is read as a command (vocabulary.h) in
// the order of the packet. No bytes, however formed, make this crash, loop or allocate more than
// a few times the packet's size.
//
// Threads: a pure function of its input, safe on any thread; the visitor is called on the caller's.
#pragma once

#include <cstddef>
#include <string>

#include "control/vocabulary.h"

constexpr int kMaxBundleDepth = 8;
constexpr int kMaxMessagesInPacket = 64;

class PacketVisitor {
public:
    virtual ~PacketVisitor() = default;
    virtual void command(const Command& command) = 0;
    // A message that is no command: its address, and why ("unknown address").
    virtual void refused(const std::string& address, const std::string& reason) = 0;
    // The packet is not OSC, or not OSC this program takes; why, in a few words.
    virtual void malformed(const std::string& why) = 0;
};

void dispatchPacket(const char* data, std::size_t size, PacketVisitor* visitor);
