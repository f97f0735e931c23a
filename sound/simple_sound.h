// SimpleSound: one playable sample and the position it is heard at. load runs at start-up; play
// runs on several players at once and never waits for the sample (threads:
// driver/program_state.h). A sound that decodes its file owns the converted samples and the chunk
// the mixer plays them through; sounds that find the file in the bank borrow that chunk.
#pragma once

#include <SDL_mixer.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mixer/scheduled_starts.h"

class SimpleSound {
public:
    SimpleSound();
    ~SimpleSound();  // drops its queued starts; frees chunk and samples if it decoded them

    SimpleSound(const SimpleSound&) = delete;
    SimpleSound& operator=(const SimpleSound&) = delete;

    // Makes *name this sound's sample: from the bank, or decoded, converted to the open mixer's
    // format and registered there.
    bool load(std::string* name);
    // Starts the sample on a free channel at this sound's position; true when it started.
    bool play();
    // Queues the sample at this sound's position to start with its first frame mixed at stream
    // frame frame of the mixer's clock (scheduled_starts.h), or in the next buffer for a frame
    // already mixed (a late start); true when queued. A refusal's line waits for
    // printRefusedStarts. Callable on the mixer's thread too.
    bool playAt(std::int64_t frame, const StartOrder& order);
    // Takes effect at the next play.
    void setPosition(short angle, unsigned char distance);

    const std::string& getFileName() const { return fileName; }
    Mix_Chunk* getChunk() const { return chunk; }
    bool getOwnsChunk() const { return ownsChunk; }
    short getAngle() const { return angle; }
    unsigned char getDistance() const { return distance; }
    int getChunkSize() const { return chunkSize; }

private:
    // Decodes the file named name, opened at path, into samples for the open mixer and a chunk
    // over them; null with the reason.
    Mix_Chunk* decode(const std::string& name, const std::string& path, std::string* reason);

    std::string fileName;
    int frequency;
    Uint16 format;
    int channels;
    int chunkSize;
    Mix_Chunk* chunk;
    short angle;
    unsigned char distance;
    bool ownsChunk;  // true: decoded here and freed with this sound; false: borrowed from the bank
    // What chunk plays, when this sound owns it, behind kLeadSilenceFrames frames of silence
    // (chunk_views.h), so that views may start before it.
    std::vector<std::int16_t> samples;
};
