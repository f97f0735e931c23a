/*
 * Keeps a fixed array of voices and a sorted list of the indices in use, and adds those voices
 * into a 16-bit stream. start fills a free voice and inserts its index; mix walks the list, lets
 * mixVoice advance each voice through its sound, and releases it once no frames are left. halt
 * frees voices through the same release. Only the indices shift, never the voice records, so a
 * voice keeps its number while it sounds.
 */
#include "mixer/note_voices.h"

#include <algorithm>
#include <cstring>

namespace {

// SDL's mix of one sample into another: the source scaled by volume of MIX_MAX_VOLUME, the sum
// held to 16 bits.
void addClipped(std::int16_t* into, const std::int16_t* from, int samples, int volume) {
    for (int i = 0; i < samples; ++i) {
        int source = from[i];
        // The division truncates toward zero: -1000 at volume 64 of 128 adds -500.
        if (volume != MIX_MAX_VOLUME) source = source * volume / MIX_MAX_VOLUME;
        const int sum = into[i] + source;
        into[i] = std::int16_t(sum > 32767 ? 32767 : sum < -32768 ? -32768 : sum);
    }
}

}  // namespace

int NoteVoices::start(const VoiceStart& start) {
    // alen counts bytes, so 40 bytes of stereo make 10 frames; an incomplete last frame is left
    // out.
    const std::int64_t frames = std::int64_t(start.sound->alen) /
                                (std::int64_t(sizeof(std::int16_t)) * start.placement.channels);
    if (frames == 0) return 0;
    // The lowest voice not sounding: the first gap in the ordered list.
    int position = 0;
    while (position < activeCount && active[std::size_t(position)] == position) ++position;
    if (position >= voiceLimit) return -1;
    Voice& voice = voices[std::size_t(position)];
    voice.sound = start.sound;
    voice.next = reinterpret_cast<const std::int16_t*>(start.sound->abuf);
    voice.framesLeft = frames;
    voice.delayFrames = start.delayFrames;
    voice.song = start.song;
    voice.volume = start.sound->volume;
    voice.endFrame = start.endFrame;
    voice.placement = start.placement;
    // Shifting the later indices right keeps the list sorted, which the search for a gap relies
    // on: with {0, 1, 3}, voice 2 goes in before 3.
    std::uint16_t* const at = active.data() + position;
    std::memmove(at + 1, at, std::size_t(activeCount - position) * sizeof(active[0]));
    active[std::size_t(position)] = std::uint16_t(position);
    ++activeCount;
    return position;
}

void NoteVoices::mixVoice(Voice& voice, std::int16_t* stream, int frames, int channels,
                          std::int64_t bufferStart, SongLevelling levelling) {
    const int sliceFrames = int(slice.size()) / channels;
    // A delay longer than the buffer uses it up in silence: 100 frames against a buffer of 64
    // leave 36 for the next.
    int offset = std::min(voice.delayFrames, frames);
    voice.delayFrames -= offset;
    while (offset < frames && voice.framesLeft > 0) {
        const int count =
            int(std::min<std::int64_t>({frames - offset, voice.framesLeft, sliceFrames}));
        const int samples = count * channels;
        // Placement and levelling change samples in place, so they work on a copy; other voices
        // may be playing the same chunk.
        std::memcpy(slice.data(), voice.next, std::size_t(samples) * sizeof(std::int16_t));
        placeFrames(voice.placement, slice.data(), count);
        if (levelling != nullptr && voice.song >= 0)
            levelling(voice.song, slice.data(), count, channels, bufferStart + offset);
        addClipped(stream + std::size_t(offset) * std::size_t(channels), slice.data(), samples,
                   voice.volume);
        voice.next += samples;
        voice.framesLeft -= count;
        offset += count;
    }
}

void NoteVoices::mix(std::int16_t* stream, int frames, int channels, std::int64_t bufferStart,
                     SongLevelling levelling) {
    int i = 0;
    while (i < activeCount) {
        Voice& voice = voices[active[std::size_t(i)]];
        if (voice.placement.channels == channels) {
            mixVoice(voice, stream, frames, channels, bufferStart, levelling);
        } else {
            voice.framesLeft = 0;  // made for another mixer
        }
        if (voice.framesLeft == 0) {
            // The next index slides into place i, so i stays put.
            release(i);
        } else {
            ++i;
        }
    }
}

void NoteVoices::release(int activeIndex) {
    voices[active[std::size_t(activeIndex)]].sound = nullptr;
    std::uint16_t* const at = active.data() + activeIndex;
    std::memmove(at, at + 1, std::size_t(activeCount - activeIndex - 1) * sizeof(active[0]));
    --activeCount;
}

// endFrame itself no longer rings: a voice with endFrame 1050 counts at 1049 but not at 1050.
int NoteVoices::ringingAt(std::int64_t frame) const {
    int ringing = 0;
    for (int i = 0; i < activeCount; ++i)
        if (voices[active[std::size_t(i)]].endFrame > frame) ++ringing;
    return ringing;
}

void NoteVoices::halt(const Mix_Chunk* sound) {
    int i = 0;
    while (i < activeCount) {
        if (sound == nullptr || voices[active[std::size_t(i)]].sound == sound) {
            release(i);
        } else {
            ++i;
        }
    }
}

bool NoteVoices::plays(const Mix_Chunk* sound) const {
    for (int i = 0; i < activeCount; ++i)
        if (voices[active[std::size_t(i)]].sound == sound) return true;
    return false;
}

// Only start checks the limit, so lowering it halts nothing already sounding.
void NoteVoices::limit(int count) { voiceLimit = std::clamp(count, 0, kMixerChannels); }

NoteVoices& mixerVoices() {
    static NoteVoices voices;
    return voices;
}
