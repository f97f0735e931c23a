/*
 * Builds OSC replies as bytes ready to be sent; sending is left to the caller. Each reply function
 * makes a liblo message, adds its values and hands it to packet, which serialises and frees it.
 * The order and types of the add calls are the format a receiver reads by position, so changing
 * them changes the protocol.
 */
#include "control/replies.h"

#include <lo/lo.h>

#include <cstdlib>

namespace {

// Serialises message to path and frees it.
std::vector<char> packet(lo_message message, const char* path) {
    std::size_t size = 0;
    void* bytes = lo_message_serialise(message, path, nullptr, &size);
    std::vector<char> serialised;
    // Given no buffer, liblo allocates one with malloc, hence std::free. If it returns null the
    // reply is an empty vector, and the message is still freed below.
    if (bytes != nullptr) {
        serialised.assign(static_cast<char*>(bytes), static_cast<char*>(bytes) + size);
        std::free(bytes);
    }
    lo_message_free(message);
    return serialised;
}

// The caller owns the message returned and passes it to packet, which frees it. noteReply and
// refusedReply share these six values, so a refusal differs by its path and a seventh value, the
// reason.
lo_message noteMessage(const NoteReport& note) {
    lo_message message = lo_message_new();
    lo_message_add_string(message, note.song.c_str());
    lo_message_add_string(message, note.sound.c_str());
    // Sent as 64 bits because a count of frames outgrows 32: at 48000 a second, 2147483647 frames
    // last about 12.4 hours.
    lo_message_add_int64(message, note.frame);
    lo_message_add_float(message, note.seconds);
    lo_message_add_int32(message, note.angle);
    lo_message_add_int32(message, note.distance);
    return message;
}

}  // namespace

const char* songStateName(SongState state) {
    switch (state) {
        case SongState::Playing:
            return "playing";
        case SongState::Ended:
            return "ended";
        case SongState::Stopped:
            return "stopped";
    }
    // A value outside the three states gives an empty string and not null, so the reply keeps a
    // string in this place.
    return "";
}

std::vector<char> songStatusReply(const SongStatus& song) {
    lo_message message = lo_message_new();
    lo_message_add_string(message, song.name.c_str());
    lo_message_add_string(message, songStateName(song.state));
    lo_message_add_int32(message, song.passes);
    lo_message_add_float(message, song.gainDb);
    lo_message_add_int32(message, song.muted ? 1 : 0);
    lo_message_add_int32(message, song.soloed ? 1 : 0);
    return packet(message, "/quellvar/status/song");
}

std::vector<char> sceneStatusReply(const SceneStatus& scene) {
    lo_message message = lo_message_new();
    lo_message_add_float(message, scene.gainDb);
    lo_message_add_int32(message, scene.songs);
    lo_message_add_int64(message, scene.framesMixed);
    lo_message_add_float(message, scene.seconds);
    return packet(message, "/quellvar/status/scene");
}

std::vector<char> statusEndReply() { return packet(lo_message_new(), "/quellvar/status/end"); }

std::vector<char> noteReply(const NoteReport& note) {
    return packet(noteMessage(note), "/quellvar/note");
}

std::vector<char> refusedReply(const NoteReport& note, const std::string& reason) {
    lo_message message = noteMessage(note);
    lo_message_add_string(message, reason.c_str());
    return packet(message, "/quellvar/refused");
}

std::vector<char> errorReply(const std::string& address, const std::string& reason) {
    lo_message message = lo_message_new();
    // substr shortens a long address and takes a shorter one whole. The temporary string lives
    // until the call returns, by which time liblo has copied it.
    lo_message_add_string(message, address.substr(0, kMaxQuotedAddressBytes).c_str());
    lo_message_add_string(message, reason.c_str());
    return packet(message, "/quellvar/error");
}
