// The packets the control port sends: the answers to /quellvar/status, the notes out to
// subscribers, and the refusal of a message that cannot be carried out. Each builder returns one
// whole OSC message, ready for UdpEndpoint::send.
//
//   /quellvar/status/song   name s, state s (playing, ended, stopped), passes i, gain dB f,
//                           muted i (0/1), soloed i (0/1)    one per song, then
//   /quellvar/status/scene  gain dB f, songs i, frames mixed h, seconds f    and
//   /quellvar/status/end
//   /quellvar/note          song s, sound s, frame h, seconds f, angle i, distance i
//   /quellvar/refused       the same, and the reason s
//   /quellvar/error         address s, reason s
//
// Frames are int64, exact for as long as a scene plays; seconds are float32, for the eye.
// Pure functions, safe on any thread (they allocate: not for the mixer's thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class SongState { Playing, Ended, Stopped };

struct SongStatus {
    std::string name;
    SongState state = SongState::Playing;
    int passes = 0;  // played so far
    float gainDb = 0;
    bool muted = false;
    bool soloed = false;
};

struct SceneStatus {
    float gainDb = 0;
    int songs = 0;
    std::int64_t framesMixed = 0;
    float seconds = 0;
};

// A note that started, or was refused.
struct NoteReport {
    std::string song;
    std::string sound;
    std::int64_t frame = 0;
    float seconds = 0;
    int angle = 0;
    int distance = 0;
};

// The longest address an error reply quotes: a refused 64 KB address is answered with its start.
constexpr std::size_t kMaxQuotedAddressBytes = 1024;

const char* songStateName(SongState state);

std::vector<char> songStatusReply(const SongStatus& song);
std::vector<char> sceneStatusReply(const SceneStatus& scene);
std::vector<char> statusEndReply();
std::vector<char> noteReply(const NoteReport& note);
std::vector<char> refusedReply(const NoteReport& note, const std::string& reason);
std::vector<char> errorReply(const std::string& address, const std::string& reason);
