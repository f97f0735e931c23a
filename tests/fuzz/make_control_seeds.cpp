// Writes the seeds of the control fuzzer into a folder: one packet of each message the control
// port reads, with int32 and float32 numbers, and bundles of them, one nested.
//
//   make_control_seeds FOLDER
#include <lo/lo.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// A message to path of the numbers given, as int32 ('i') or float32 ('f') by types.
std::vector<char> message(const char* path, const char* types = "", float first = 0,
                          float second = 0) {
    lo_message built = lo_message_new();
    const float values[] = {first, second};
    // The loop ends at the end of types or after two values, so the default empty string adds no
    // argument, and "fi" with -3 and 1 adds float32 -3 and then int32 1.
    for (int i = 0; types[i] != '\0' && i < 2; ++i) {
        if (types[i] == 'i') lo_message_add_int32(built, int(values[i]));
        if (types[i] == 'f') lo_message_add_float(built, values[i]);
    }
    std::size_t size = 0;
    // Given no buffer, liblo allocates one and sets size. The bytes are copied into packet before
    // the buffer is freed here.
    void* bytes = lo_message_serialise(built, path, nullptr, &size);
    std::vector<char> packet(static_cast<char*>(bytes), static_cast<char*>(bytes) + size);
    std::free(bytes);
    lo_message_free(built);
    return packet;
}

std::vector<char> bundle(const std::vector<std::vector<char>>& elements) {
    // The header is 16 bytes: "#bundle" with its zero byte, then an eight-byte time tag whose
    // value 1 means "immediately" in OSC.
    std::vector<char> packet = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (const std::vector<char>& element : elements) {
        // Each element follows its size as a big-endian int32. The quit message takes 20 bytes, so
        // 0, 0, 0, 20 stands before it. A bundle is a packet too, so it nests the same way.
        for (int shift = 24; shift >= 0; shift -= 8)
            packet.push_back(char(element.size() >> shift));
        packet.insert(packet.end(), element.begin(), element.end());
    }
    return packet;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_control_seeds FOLDER" << std::endl;
        return 2;
    }
    const std::vector<std::vector<char>> seeds = {
        message("/quellvar/gain", "i", -6),
        message("/quellvar/gain", "ff", -6.5f, 2),
        message("/quellvar/fade_out", "f", 30),
        message("/quellvar/fade_out"),
        message("/quellvar/quit"),
        message("/quellvar/reload"),
        message("/quellvar/status"),
        message("/quellvar/subscribe", "i", 9001),
        message("/quellvar/unsubscribe"),
        message("/quellvar/song/rain/gain", "fi", -3, 1),
        message("/quellvar/song/*/mute"),
        message("/quellvar/song/{rain,wind}/unmute"),
        message("/quellvar/song/r?in/solo"),
        message("/quellvar/song/[a-m]*/unsolo"),
        message("/quellvar/song/birds/start"),
        message("/quellvar/song/birds/stop"),
        bundle({message("/quellvar/song/rain/mute"), message("/quellvar/gain", "f", -12)}),
        bundle({bundle({message("/quellvar/quit")}), message("/quellvar/reload")}),
    };
    // A seed's place in the list gives its file name, so the first is seed_0.osc, and inserting
    // one renumbers those after it.
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        const std::string path = std::string(argv[1]) + "/seed_" + std::to_string(i) + ".osc";
        std::ofstream file(path, std::ios::binary);
        file.write(seeds[i].data(), std::streamsize(seeds[i].size()));
        // A failed open leaves the stream failed too, so this also catches a folder that does not
        // exist.
        if (!file) {
            std::cerr << "make_control_seeds: cannot write " << path << std::endl;
            return 1;
        }
    }
    return 0;
}
