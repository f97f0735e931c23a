#include "sound/simple_sound.h"

#include <SDL.h>

#include <memory>
#include <utility>

#include "decode/sound_paths.h"
#include "mixer/mixer_clock.h"
#include "mixer/mixer_settings.h"
#include "mixer/sample_chunk.h"
#include "mixer/scene_events.h"
#include "mixer/scene_names.h"
#include "mixer/sdl_error_text.h"
#include "mixer/speaker_placement.h"
#include "sound/chunk_bank.h"
#include "sound/decode_ahead.h"
#include "sound/sound_loading.h"
#include "text/console_lines.h"

SimpleSound::SimpleSound()
    : eventName(0),
      frequency(kDefaultMixerRate),
      format(kMixerFormat),
      channels(mixerOutputChannels()),
      chunkSize(kMixerBufferFrames),
      chunk(nullptr),
      angle(0),
      distance(100),
      ownsChunk(true) {}

SimpleSound::~SimpleSound() {
    if (chunk == nullptr) return;
    // Its own starts; those of other sounds of the file go only with the samples.
    SDL_LockAudio();
    dropScheduledStarts(nullptr, &fileName);
    SDL_UnlockAudio();
    samples.reset();
}

bool SimpleSound::load(std::string* name) {
    const std::string path = soundFilePath(*name);
    SoundLoading* loading = soundLoading();
    std::shared_ptr<DecodedSamples> found = chunkbank.findSamples(*name);
    // A file a scene loaded before may have changed since; one this load bound has not.
    if (found != nullptr && loading != nullptr && !loading->loadedHere(*name) &&
        !(fileIdentity(path) == found->identity))
        found = nullptr;
    if (found != nullptr) {
        ownsChunk = false;
    } else {
        std::string reason;
        found = decode(path, *name, &reason);
        if (found == nullptr) {
            printLoadLine(" : Unable to Open Audio File : \"" + *name + "\" : " + reason);
            return false;
        }
        ownsChunk = true;
        chunkbank.keepSamples(found);
    }
    if (loading != nullptr) loading->countLoad(*name, ownsChunk);
    samples = std::move(found);
    chunk = samples->chunk;
    fileName = *name;
    eventName = sceneName(fileName);
    mixerFormat(&frequency, &format, &channels);
    return true;
}

std::shared_ptr<DecodedSamples> SimpleSound::decode(const std::string& path,
                                                    const std::string& name, std::string* reason) {
    int rate = 0, channelCount = 0;
    Uint16 sampleFormat = 0;
    if (!mixerFormat(&rate, &sampleFormat, &channelCount)) {
        *reason = "the mixer is not open";
        return nullptr;
    }
    if (sampleFormat != kMixerFormat) {
        *reason = "the mixer does not play signed 16-bit samples";
        return nullptr;
    }
    auto made = std::make_unique<DecodedSamples>();
    made->name = name;
    // The samples are converted on the decode pool, most often handed ahead while the trees
    // began to grow.
    DecodeResult decoded = takeDecoded(name, requestFor(path, rate, channelCount), &made->identity);
    if (!decoded.ok) {
        *reason = decoded.error;
        return nullptr;
    }
    made->samples = std::move(decoded.samples);
    // Made over the samples where they will stay: the vector is not moved again.
    made->chunk = chunkOverSamples(&made->samples);
    if (made->chunk == nullptr) {
        *reason = sdlErrorText();
        return nullptr;
    }
    return shareSamples(std::move(made));
}

bool SimpleSound::play() {
    ChunkStart start;
    start.refusal = NoteRefusal::kNullChunk;  // the mixer's own words for a sound without sample
    if (chunk != nullptr) start = startChunk(*chunk, kNextBuffer, angle, distance);
    if (start.channel == -1) {
        // Off the mixer's thread, the refusal is SDL's error too, as the mixer would have set it.
        SDL_SetError("%s", refusalText(start.refusal));
        printLine(fileName + " : Unable to play channel : " + refusalText(start.refusal));
        return false;
    }
    return true;
}

bool SimpleSound::playAt(std::int64_t frame, const StartOrder& order) {
    if (chunk == nullptr) {
        SceneEvent refused;
        refused.kind = SceneEventKind::kRefused;
        refused.refusal = NoteRefusal::kNullChunk;
        refused.angle = angle;
        refused.distance = distance;
        refused.song = order.song;
        refused.pass = order.pass;
        refused.note = order.note;
        refused.name = eventName;  // numbered at load: a render calls this on the mixer's thread
        refused.frame = frame;
        recordSceneEvent(refused);
        return false;
    }
    scheduleChunk(*chunk, frame, angle, distance, &fileName, eventName, order);
    return true;
}

void SimpleSound::setPosition(short angle, unsigned char distance) {
    this->angle = angle;
    this->distance = distance;
}
