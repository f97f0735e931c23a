#include "sound/simple_sound.h"

#include <SDL.h>

#include <utility>

#include "decode/sound_paths.h"
#include "mixer/chunk_views.h"
#include "mixer/mixer_clock.h"
#include "mixer/mixer_settings.h"
#include "mixer/sdl_error_text.h"
#include "sound/chunk_bank.h"
#include "sound/decode_ahead.h"
#include "text/console_lines.h"

SimpleSound::SimpleSound()
    : frequency(kDefaultMixerRate),
      format(kMixerFormat),
      channels(kMixerOutputChannels),
      chunkSize(kMixerBufferFrames),
      chunk(nullptr),
      angle(0),
      distance(100),
      ownsChunk(true) {}

SimpleSound::~SimpleSound() {
    if (chunk == nullptr) return;
    SDL_LockAudio();
    dropScheduledStarts(ownsChunk ? chunk : nullptr, &fileName);
    SDL_UnlockAudio();
    if (!ownsChunk) return;
    chunkbank.forgetChunk(chunk, &fileName);
    // The mixer plays views of the samples, not the chunk itself, and freeing the chunk halts
    // only channels playing the chunk: the views are halted first. The chunk only points at the
    // samples, which go with this sound's members.
    SDL_LockAudio();
    mixerRecordPool().haltViewsOf(chunk);
    SDL_UnlockAudio();
    Mix_FreeChunk(chunk);
}

bool SimpleSound::load(std::string* name) {
    Mix_Chunk* found = chunkbank.getChunk(name);
    if (found != nullptr) {
        chunk = found;
        ownsChunk = false;
    } else {
        std::string reason;
        Mix_Chunk* decoded = decode(*name, soundFilePath(*name), &reason);
        if (decoded == nullptr) {
            printLine(" : Unable to Open Audio File : \"" + *name + "\" : " + reason);
            return false;
        }
        chunk = decoded;
        ownsChunk = true;
        chunkbank.assignChunk(chunk, name);
    }
    fileName = *name;
    Mix_QuerySpec(&frequency, &format, &channels);
    return true;
}

Mix_Chunk* SimpleSound::decode(const std::string& name, const std::string& path,
                               std::string* reason) {
    int rate = 0, channelCount = 0;
    Uint16 sampleFormat = 0;
    if (Mix_QuerySpec(&rate, &sampleFormat, &channelCount) == 0) {
        *reason = "the mixer is not open";
        return nullptr;
    }
    if (sampleFormat != kMixerFormat) {
        *reason = "the mixer does not play signed 16-bit samples";
        return nullptr;
    }
    // The samples are converted straight behind the lead silence that views start in, on the
    // decode pool, most often handed ahead while the trees began to grow.
    DecodeResult decoded = takeDecoded(name, requestFor(path, rate, channelCount));
    if (!decoded.ok) {
        *reason = decoded.error;
        return nullptr;
    }
    std::vector<std::int16_t> converted = std::move(decoded.samples);
    Mix_Chunk* made = chunkAfterSilence(&converted, channelCount);
    if (made == nullptr) {
        *reason = sdlErrorText();
        return nullptr;
    }
    // Moving a vector keeps its buffer, so the chunk still points at the samples.
    samples = std::move(converted);
    return made;
}

bool SimpleSound::play() {
    ChunkStart start{-1, false};
    if (chunk == nullptr) {
        SDL_SetError("Tried to play a NULL chunk");  // the mixer's own words
    } else {
        start = startChunk(*chunk, kNextBuffer, angle, distance);
    }
    if (start.channel == -1) {
        printLine(fileName + " : Unable to play channel : " + sdlErrorText());
        return false;
    }
    if (!start.positioned) printLine("Mix_SetPosition Failed : " + sdlErrorText());
    return true;
}

bool SimpleSound::playAt(std::int64_t frame, const StartOrder& order) {
    if (chunk == nullptr) {
        holdRefusalLine(fileName + " : Unable to play channel : Tried to play a NULL chunk");
        return false;
    }
    scheduleChunk(*chunk, frame, angle, distance, &fileName, order);
    return true;
}

void SimpleSound::setPosition(short angle, unsigned char distance) {
    this->angle = angle;
    this->distance = distance;
}
