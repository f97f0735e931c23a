/*
 * Builds the whole --check report as text and prints it once. One pass over the songs adds up the
 * sub-patterns and collects the per-song lines and the endless names; the sound totals then come
 * from the chunk bank and the rate from the mixer. It changes none of these, so the songs and the
 * bank must be complete before the call.
 */
#include "driver/check.h"

#include <SDL_mixer.h>

#include <cstddef>
#include <iostream>
#include <string>

#include "mixer/mixer_settings.h"
#include "mixer/speaker_layout.h"
#include "patterns/song.h"
#include "sound/chunk_bank.h"

namespace {

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

void printCheckSummary(const std::list<Song*>& songs) {
    std::size_t subPatterns = 0;
    std::string perSong;
    std::string endless;
    for (const Song* song : songs) {
        subPatterns += song->lst_alies.size();
        // Tested before the count is printed, so the endless marker never shows up as a number of
        // times.
        const bool isEndless = song->loops == kEndlessLoops;
        perSong += "song " + quoted(song->songName) + ": plays " +
                   (isEndless ? "endlessly" : std::to_string(song->loops) + " time(s)") + ", " +
                   std::to_string(song->lst_alies.size()) + " sub-pattern(s)\n";
        // The separator goes before every name but the first: songs a and b give "a", "b".
        if (isEndless) endless += (endless.empty() ? "" : ", ") + quoted(song->songName);
    }
    // The bank holds every sound file once, however many notes name it.
    std::size_t bytes = 0;
    // alen is the chunk's length in bytes, not in samples or frames.
    for (const ChunkAndName& entry : chunkbank.lst_chunk) bytes += entry.chunk->alen;
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    // The call fills in three values, but only the rate is printed.
    mixerFormat(&rate, &format, &channels);
    // Stereo says nothing, as before there were other layouts.
    const std::string speakers = speakerLayout().isRing()
                                     ? "speakers: " + describeSpeakerLayout(speakerLayout()) + "\n"
                                     : "";

    std::cout << "check: " + std::to_string(songs.size()) + " song(s), " +
                     std::to_string(subPatterns) + " sub-pattern(s), " +
                     std::to_string(chunkbank.lst_chunk.size()) + " sound(s) decoded into " +
                     std::to_string(bytes) + " bytes at " + std::to_string(rate) + " Hz\n" +
                     speakers + perSong + "endless: " + (endless.empty() ? "none" : endless) + "\n"
              << std::flush;
}
