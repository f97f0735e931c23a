// SimpleSound: one playable sample and the position it is heard at. load runs at start-up; play
// runs on several players at once and never waits for the sample (threads:
// driver/scene.h). The converted samples and the chunk the mixer plays them through are
// shared by every sound of the file (decoded_samples.h): the first sound decodes them, those that
// find the file in the bank share them, and the last one to go frees them.
#pragma once

#include <SDL_mixer.h>

#include <cstdint>
#include <memory>
#include <string>

#include "mixer/scheduled_starts.h"
#include "sound/decoded_samples.h"

class SimpleSound {
public:
    SimpleSound();
    ~SimpleSound();  // drops its queued starts; frees chunk and samples if the last to hold them

    SimpleSound(const SimpleSound&) = delete;
    SimpleSound& operator=(const SimpleSound&) = delete;

    // Makes *name this sound's sample: from the bank, or decoded, converted to the open mixer's
    // format and registered there. While a scene loads (sound_loading.h), the bank's samples of
    // a file it has not bound yet are taken only when the file's identity is still the one
    // decoded, and the load is told what was bound and decoded.
    bool load(std::string* name);
    // Starts the sample on a free channel at this sound's position; true when it started.
    bool play();
    // Queues the sample at this sound's position to start with its first frame mixed at stream
    // frame frame of the mixer's clock (scheduled_starts.h), or in the next buffer for a frame
    // already mixed (a late start); true when queued. A refusal is recorded in the scene's events
    // (mixer/scene_events.h), which print its line.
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
    // Decodes the file at path into samples for the open mixer and a chunk over them, kept
    // under name; null with the reason.
    std::shared_ptr<DecodedSamples> decode(const std::string& path, const std::string& name,
                                           std::string* reason);

    std::string fileName;
    std::uint32_t eventName;  // fileName in the scene's events (mixer/scene_names.h)
    int frequency;
    Uint16 format;
    int channels;
    int chunkSize;
    Mix_Chunk* chunk;
    short angle;
    unsigned char distance;
    bool ownsChunk;  // true: decoded here; false: found in the bank
    // What chunk plays.
    std::shared_ptr<DecodedSamples> samples;
};
