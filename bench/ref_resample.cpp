// The least a program must do to have sound files ready to play at the mixer's rate: the mixer
// opened as the program opens it, then every file read with libsndfile and resampled to the mixer's
// default rate in stereo with libsoxr at its very high quality on one thread, blocks at a time,
// into 16-bit samples kept in memory. Prints "ready" once all are converted, and ends when standard
// input says "q" or ends. With --threads N, N threads take the files in turn, one file each at a
// time: the least a program decoding on N cores must do.
//
//   ref_resample [--threads N] FILE...
#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_mixer.h"

namespace {

constexpr int kRate = kDefaultMixerRate;
constexpr sf_count_t kBlock = 4096;

void keep(const float* frames, size_t count, std::vector<std::int16_t>* out) {
    for (size_t i = 0; i < count * 2; ++i) {
        const float v = std::round(frames[i] * 32768.0f);
        out->push_back(std::int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v));
    }
}

bool convert(const char* path, std::vector<std::int16_t>* out) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (file == nullptr || info.channels != 2) return false;
    out->reserve(size_t(double(info.frames) * kRate / info.samplerate + 64) * 2);
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_t resampler = soxr_create(info.samplerate, kRate, 2, &error, &io, &quality, &runtime);
    if (error != nullptr) return false;
    std::vector<float> in(size_t(kBlock) * 2), made(size_t(kBlock) * 2);
    for (;;) {
        const sf_count_t read = sf_readf_float(file, in.data(), kBlock);
        size_t done = 0, count = 0;
        if (read <= 0) {
            do {
                soxr_process(resampler, nullptr, 0, nullptr, made.data(), size_t(kBlock), &count);
                keep(made.data(), count, out);
            } while (count > 0);
            break;
        }
        for (size_t used = 0; used < size_t(read); used += done) {
            soxr_process(resampler, in.data() + used * 2, size_t(read) - used, &done, made.data(),
                         size_t(kBlock), &count);
            keep(made.data(), count, out);
        }
    }
    soxr_delete(resampler);
    sf_close(file);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    int threads = 1;
    if (argc > 2 && std::strcmp(argv[1], "--threads") == 0) {
        threads = std::max(1, std::atoi(argv[2]));
        first = 3;
    }
    if (!openBenchMixer()) return 1;
    const int count = argc - first;
    std::vector<std::vector<std::int16_t>> sounds(size_t(count > 0 ? count : 0));
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (int i = next++; i < count; i = next++) {
            if (!convert(argv[first + i], &sounds[size_t(i)])) failed = true;
        }
    };
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    if (failed) {
        std::cerr << "a file cannot be converted" << std::endl;
        return 1;
    }
    std::cout << "ready" << std::endl;

    std::string word;
    while (std::cin >> word && word != "q") {
    }
    Mix_CloseAudio();
    SDL_Quit();
    return 0;
}
