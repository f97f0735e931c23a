// Fuzz target: bytes taken as one UDP packet at the control port and read as the port reads them
// (messages and bundles, by liblo, into commands, refusals, or a malformed packet). Each command
// read must also survive the control log: written as a log line and read back by the replay
// reader, it is the same command. Song patterns are tried against a name, as the driver will.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/packet_dispatch.h"
#include "control/replay.h"

namespace {

class CheckingVisitor : public PacketVisitor {
public:
    void command(const Command& command) override {
        if (!command.songs.empty()) songMatches(command.songs, "birds_at_dawn");
        const bool answersASender = command.kind == CommandKind::Status ||
                                    command.kind == CommandKind::Subscribe ||
                                    command.kind == CommandKind::Unsubscribe;
        if (answersASender) return;  // no replay takes these
        std::vector<ReplayEntry> entries;
        std::string error;
        const std::string line = "512 " + formatCommand(command) + "\n";
        if (!parseReplay(line, "log", 44100, &entries, &error) || entries.size() != 1 ||
            entries[0].frame != 512 || entries[0].command != command) {
            std::abort();  // a command the log cannot carry
        }
    }
    void refused(const std::string& address, const std::string& reason) override {
        if (reason.empty() || address.empty()) std::abort();
    }
    void malformed(const std::string& why) override {
        if (why.empty()) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckingVisitor visitor;
    dispatchPacket(reinterpret_cast<const char*>(data), size, &visitor);
    return 0;
}
