// How much stack decoding one sound file takes: each file of a small bank (every form the program
// decodes, resampled or not, to stereo and to a ring of six) is decoded as a decode pool's thread
// decodes it, on a thread whose stack is a painted buffer of 8 MB; the bytes no longer holding the
// paint are the most the decoding used. The pool's threads are sized from this figure, with room.
//
//     build/<tree>/bench/decode_stack
#include <pthread.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "decode/decode_pool.h"
#include "tests/wav_writer.h"

namespace {

constexpr std::size_t kStackBytes = 8 << 20;
constexpr unsigned char kPaint = 0xa5;

struct Job {
    DecodeRequest request;
    DecodeResult result;
};

void* decode(void* job) {
    Job& j = *static_cast<Job*>(job);
    j.result = decodeSoundFile(j.request);
    return nullptr;
}

// The bytes of stack decoding request took, counted from the stack's top; 0 when no thread ran.
std::size_t stackUsed(const DecodeRequest& request, bool* ok) {
    std::vector<unsigned char> stack(kStackBytes, kPaint);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, stack.data(), stack.size());
    Job job{request, {}};
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, decode, &job) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) return 0;
    pthread_join(thread, nullptr);
    *ok = job.result.ok;
    // The stack grows down: the lowest byte changed marks its depth.
    const auto touched =
        std::find_if(stack.begin(), stack.end(), [](unsigned char c) { return c != kPaint; });
    return std::size_t(stack.end() - touched);
}

}  // namespace

int main() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("quellvar-decode-stack-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    struct Form {
        const char* name;
        int format;
        int rate;
        int channels;
    };
    const Form forms[] = {
        {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 2},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2},
        {"pcm24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 96000, 1},
        {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 2},
        {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 2},
        {"mono.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 11025, 1},
        {"tone.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 32000, 1},
        {"tone.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2},
        {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2},
    };
    const MixerFormat mixers[] = {{22050, 2}, {48000, 2}, {22050, 6, 0, 1}};
    std::size_t most = 0;
    int failures = 0;
    std::printf("%-12s %8s %8s  %s\n", "file", "rate", "channels", "stack used (KB)");
    for (const Form& form : forms) {
        const std::string path = (dir / form.name).string();
        if (!writeSoundFile(path, sineSound(440, 3000, form.rate, form.channels), form.format)) {
            std::printf("%-12s cannot be written here\n", form.name);
            continue;
        }
        for (const MixerFormat& mixer : mixers) {
            bool ok = false;
            const std::size_t used =
                stackUsed({path, mixer, std::size_t(512 * mixer.channels)}, &ok);
            if (!ok) ++failures;
            most = std::max(most, used);
            std::printf("%-12s %8d %8d  %.1f%s\n", form.name, mixer.rate, mixer.channels,
                        used / 1024.0, ok ? "" : " (failed)");
        }
    }
    std::filesystem::remove_all(dir);
    std::printf("most: %.1f KB\n", most / 1024.0);
    return failures == 0 ? 0 : 1;
}
