// Writes the playlists and sound files that the limit scripts (bench/*.py) measure the program
// with, so that every script and every reference program works on the same inputs:
//
//   make_inputs startup DIR BYTES             a playlist of about BYTES bytes: many songs of many
//                                             sub-patterns of every kind, over four short shared
//                                             sound files a.wav .. d.wav; no song plays (loops 0)
//   make_inputs playing DIR SONGS REST NOTE   SONGS endless songs, each a sequence of the four
//                                             files of NOTE ms, with a rest of REST ms after each
//   make_inputs memory DIR NOTES FILES BYTES  one endless song of NOTES notes naming FILES files
//                                             of BYTES bytes each, with long rests between them
//   make_inputs stop DIR SONGS                SONGS endless songs that sit in rests of many seconds
//   make_inputs sounds DIR FILES SECONDS      a bank of FILES 48000 Hz stereo WAV files w<n>.wav
//                                             and FILES 44100 Hz stereo Ogg Vorbis files o<n>.ogg
//                                             of SECONDS each, named by one song that never
//                                             plays (loops 0)
//
// Everything goes to DIR/playlist.txt and DIR/<name>.wav. The sound files are mono at the
// mixer's default rate, so the mixer (stereo) converts them at load time, as it would a user's
// files; those of "sounds" are at the rates most recordings have, so every one is resampled.
#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "mixer/mixer_settings.h"
#include "tests/wav_writer.h"

namespace {

const char* const kShortFiles[] = {"a.wav", "b.wav", "c.wav", "d.wav"};

bool writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out);
}

bool writeShortFiles(const std::string& dir, int milliseconds) {
    double frequency = 330.0;
    for (const char* name : kShortFiles) {
        if (!writeWav(dir + "/" + name, sineWave(frequency, milliseconds))) return false;
        frequency *= 1.25;
    }
    return true;
}

// One sub-pattern as people write them: blanks, a comment, a sequence holding a note, rests, a
// weighted choice, a random rest, a reference to another sub-pattern and a nested sequence.
void appendSubPattern(int song, int index, std::string* text) {
    const std::string n = std::to_string(index);
    const char* file = kShortFiles[(song + index) % 4];
    *text += "    p" + n + " = (\"" + file + "\", 250, (\"c.wav\" : \"d.wav\" : 120 = 3 : 2 : 1),";
    *text += " 40to90, base, (15, \"a.wav\"), " + std::to_string(10 + index % 90) + ");";
    *text += "  // variation " + n + "\n";
}

// Songs of 25 sub-patterns each until the text reaches bytes; the root plays every sub-pattern.
std::string startupPlaylist(std::size_t bytes) {
    const int subPatterns = 25;
    std::string text;
    text.reserve(bytes + 8192);
    for (int song = 0; text.size() < bytes; ++song) {
        text += "// song " + std::to_string(song) + ": a scene of many parts\n";
        text += "s" + std::to_string(song) + " = (\n    _main = (";
        for (int p = 0; p < subPatterns; ++p) text += (p == 0 ? "p" : ", p") + std::to_string(p);
        text += ");\n    _param = (0, " + std::to_string(song % 361) + ", 40);\n";
        text += "    base = \"b.wav\";\n";
        for (int p = 0; p < subPatterns; ++p) appendSubPattern(song, p, &text);
        text += ");\n";
    }
    return text;
}

// Every song plays the four files in turn with a rest after each; songs differ in their angle.
std::string playingPlaylist(int songs, int restMs) {
    std::string text;
    const std::string rest = std::to_string(restMs);
    for (int song = 0; song < songs; ++song) {
        text += "dense" + std::to_string(song) + " = (\n    _main = (";
        for (int f = 0; f < 4; ++f) {
            text += std::string(f == 0 ? "" : ", ") + "\"" + kShortFiles[f] + "\", " + rest;
        }
        text += ");\n    _param = (_infinite, " + std::to_string(song * 45) + ", 50);\n";
        text += "    unused = 0;\n);\n";
    }
    return text;
}

// One song whose root names the files in turn, notes times over, each note followed by a rest
// long enough that the run stays silent but for the first notes.
std::string memoryPlaylist(int notes, int files) {
    std::string text = "bank = (\n    _main = (";
    for (int n = 0; n < notes; ++n) {
        text +=
            std::string(n == 0 ? "" : ", ") + "\"m" + std::to_string(n % files) + ".wav\", 60000";
    }
    text += ");\n    _param = (_infinite, 0, 100);\n    unused = 0;\n);\n";
    return text;
}

// Songs resting most of the time: long fixed rests, random rests of many seconds, and a rest
// whose last part is a remainder shorter than a slice, each after a short note.
std::string stopPlaylist(int songs) {
    std::string text;
    for (int song = 0; song < songs; ++song) {
        text += "calm" + std::to_string(song) + " = (\n";
        text += "    _main = (\"a.wav\", 30000, \"b.wav\", 20000to90000, \"c.wav\", 45250);\n";
        text += "    _param = (_infinite, " + std::to_string(song * 45) + ", 80);\n";
        text += "    unused = 0;\n);\n";
    }
    return text;
}

// One song that names every file of the bank once and never plays.
std::string soundsPlaylist(int files) {
    std::string text = "bank = (\n    _main = (";
    for (int f = 0; f < files; ++f) {
        text += std::string(f == 0 ? "" : ", ") + "\"w" + std::to_string(f) + ".wav\", \"o" +
                std::to_string(f) + ".ogg\"";
    }
    text += ", 1000);\n    _param = (0, 0, 100);\n    unused = 0;\n);\n";
    return text;
}

// A chord that changes with the file, with a little noise, so the encoder has work like music's.
SoundData musicLike(int index, int seconds, int rate) {
    SoundData data = sineSound(220.0 + 20.0 * index, seconds * 1000, rate, 2, 0.3);
    const SoundData fifth = sineSound(330.0 + 30.0 * index, seconds * 1000, rate, 2, 0.2);
    std::uint32_t noise = 12345u + std::uint32_t(index);
    for (size_t i = 0; i < data.samples.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        data.samples[i] += fifth.samples[i] + 0.05f * (float(noise >> 8) / 16777216.0f - 0.5f);
    }
    return data;
}

int usage() {
    std::cerr << "usage: make_inputs startup DIR BYTES | playing DIR SONGS REST_MS NOTE_MS |"
                 " memory DIR NOTES FILES BYTES | stop DIR SONGS |"
                 " sounds DIR FILES SECONDS"
              << std::endl;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return usage();
    const std::string kind = argv[1];
    const std::string dir = argv[2];
    const std::string playlist = dir + "/playlist.txt";

    if (kind == "startup" && argc == 4) {
        const std::size_t bytes = std::strtoull(argv[3], nullptr, 10);
        if (!writeShortFiles(dir, 20) || !writeText(playlist, startupPlaylist(bytes))) return 1;
        return 0;
    }
    if (kind == "playing" && argc == 6) {
        const int songs = std::atoi(argv[3]);
        const int restMs = std::atoi(argv[4]);
        const int noteMs = std::atoi(argv[5]);
        if (!writeShortFiles(dir, noteMs) || !writeText(playlist, playingPlaylist(songs, restMs)))
            return 1;
        return 0;
    }
    if (kind == "memory" && argc == 6) {
        const int notes = std::atoi(argv[3]);
        const int files = std::atoi(argv[4]);
        const long bytes = std::atol(argv[5]);
        // 16-bit mono: the data block holds bytes / 2 samples, the header 44 bytes more.
        const int milliseconds = static_cast<int>((bytes - 44) / 2 * 1000 / kDefaultMixerRate);
        for (int f = 0; f < files; ++f) {
            WavData wave = sineWave(220.0 + 55.0 * f, milliseconds);
            wave.samples.resize(static_cast<std::size_t>((bytes - 44) / 2));
            if (!writeWav(dir + "/m" + std::to_string(f) + ".wav", wave)) return 1;
        }
        if (!writeText(playlist, memoryPlaylist(notes, files))) return 1;
        return 0;
    }
    if (kind == "sounds" && argc == 5) {
        const int files = std::atoi(argv[3]);
        const int seconds = std::atoi(argv[4]);
        for (int f = 0; f < files; ++f) {
            if (!writeSoundFile(dir + "/w" + std::to_string(f) + ".wav",
                                musicLike(f, seconds, 48000), SF_FORMAT_WAV | SF_FORMAT_PCM_16))
                return 1;
        }
        // Encoding is slow, so the Ogg files are one encoding under many names; each name is
        // still decoded once.
        const std::string ogg =
            soundFileBytes(musicLike(0, seconds, 44100), SF_FORMAT_OGG | SF_FORMAT_VORBIS);
        for (int f = 0; f < files; ++f) {
            if (ogg.empty() || !writeText(dir + "/o" + std::to_string(f) + ".ogg", ogg)) return 1;
        }
        if (!writeText(playlist, soundsPlaylist(files))) return 1;
        return 0;
    }
    if (kind == "stop" && argc == 4) {
        if (!writeShortFiles(dir, 20) || !writeText(playlist, stopPlaylist(std::atoi(argv[3]))))
            return 1;
        return 0;
    }
    return usage();
}
