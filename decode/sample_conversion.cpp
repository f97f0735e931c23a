#include "decode/sample_conversion.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "decode/sound_file.h"

namespace {

constexpr sf_count_t kBlockFrames = 4096;
// A centre channel (and any channel without a side) goes to both sides at this weight, -3 dB.
constexpr float kBothSidesWeight = 0.70710678f;

std::string megabytes(double bytes) {
    return std::to_string(static_cast<long long>(std::ceil(bytes / (1 << 20)))) + " MB";
}

std::string tooLarge(double bytes, int rate) {
    return "converted to " + std::to_string(rate) + " Hz the sound would take " + megabytes(bytes) +
           ", more than the limit of " + megabytes(kMaxConvertedBytes);
}

// Triangular dither of one step, from a fixed seed, and rounding to 16 bits.
class Dither {
public:
    std::int16_t toSixteenBits(float sample) {
        double value = double(sample) * 32768.0 + (uniform() - uniform());
        if (std::isnan(value)) return 0;
        value = std::floor(value + 0.5);
        if (value > 32767.0) return 32767;
        if (value < -32768.0) return -32768;
        return static_cast<std::int16_t>(value);
    }

private:
    double uniform() {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) * (1.0 / 16777216.0);
    }
    std::uint32_t state = 0x2545f491u;
};

// Where each sample of an output frame comes from: the index of a channel of the `width` (1 or
// 2) the sound has, or -1 for silence.
std::vector<int> frameSources(const MixerFormat& mixer, int width) {
    std::vector<int> sources(size_t(mixer.channels), -1);
    if (mixer.channels <= 2) {
        for (int c = 0; c < mixer.channels; ++c) sources[size_t(c)] = width == 1 ? 0 : c;
    } else if (width == 1) {
        sources[size_t(mixer.monoSlot)] = 0;
    } else {
        sources[size_t(mixer.stereoSlot)] = 0;
        sources[size_t(mixer.stereoSlot) + 1] = 1;
    }
    return sources;
}

// Collects the converted samples after those *samples holds already, and keeps them within
// kMaxConvertedBytes and to the caller's cancellation.
class Output {
public:
    Output(std::vector<std::int16_t>* samples, const MixerFormat& mixer,
           const std::atomic<bool>* cancelled)
        : samples(samples),
          start(samples->size()),
          rate(mixer.rate),
          sources{frameSources(mixer, 1), frameSources(mixer, 2)},
          cancelled(cancelled) {}

    // Appends frames of `width` (1 or 2) float channels.
    bool addFloat(const float* frames, size_t count, int width) {
        std::int16_t converted[2];
        for (size_t f = 0; f < count; ++f) {
            for (int c = 0; c < width; ++c)
                converted[c] = dither.toSixteenBits(frames[f * size_t(width) + size_t(c)]);
            addFrame(converted, width);
        }
        return withinLimit();
    }

    // Appends frames of `width` (1 or 2) 16-bit channels as they are.
    bool addExact(const short* frames, size_t count, int width) {
        for (size_t f = 0; f < count; ++f) addFrame(frames + f * size_t(width), width);
        return withinLimit();
    }

    std::string error() const {
        if (isCancelled()) return kCancelledReason;
        return tooLarge(double(samples->size() - start) * 2, rate);
    }

    bool isCancelled() const {
        return cancelled != nullptr && cancelled->load(std::memory_order_relaxed);
    }

private:
    void addFrame(const std::int16_t* frame, int width) {
        for (int source : sources[size_t(width - 1)])
            samples->push_back(source < 0 ? std::int16_t(0) : frame[source]);
    }
    bool withinLimit() const {
        return (samples->size() - start) * 2 <= kMaxConvertedBytes && !isCancelled();
    }

    std::vector<std::int16_t>* samples;
    const size_t start;
    int rate;
    const std::vector<int> sources[2];   // by the sound's width, 1 and 2
    const std::atomic<bool>* cancelled;  // may be null
    Dither dither;
};

// Weights that take a file's channels to `width` channels, row by row: each output channel
// gathers its inputs divided by their total weight, so it never exceeds the loudest of them.
std::vector<std::vector<float>> mixDownWeights(const SoundFile& file, int width) {
    const int channels = file.channels();
    std::vector<std::vector<float>> rows(size_t(width), std::vector<float>(size_t(channels), 0));
    const std::vector<ChannelSide> sides = file.channelSides();
    for (int c = 0; c < channels; ++c) {
        const ChannelSide side = sides[size_t(c)];
        if (width == 1) {
            rows[0][size_t(c)] = 1;
        } else {
            if (side != ChannelSide::kRight)
                rows[0][size_t(c)] = side == ChannelSide::kBoth ? kBothSidesWeight : 1;
            if (side != ChannelSide::kLeft)
                rows[1][size_t(c)] = side == ChannelSide::kBoth ? kBothSidesWeight : 1;
        }
    }
    for (std::vector<float>& row : rows) {
        float total = 0;
        for (float w : row) total += w;
        if (total > 0)
            for (float& w : row) w /= total;
    }
    return rows;
}

struct SoxrDeleter {
    void operator()(soxr* resampler) const { soxr_delete(resampler); }
};

bool copyExact(SoundFile* file, Output* output, std::string* error) {
    const int width = file->channels();
    std::vector<short> block(size_t(kBlockFrames) * size_t(width));
    for (;;) {
        const sf_count_t read = file->readFrames(block.data(), kBlockFrames);
        if (read <= 0) return true;
        if (!output->addExact(block.data(), size_t(read), width)) {
            *error = output->error();
            return false;
        }
    }
}

// The channels a file is converted in: mono stays one channel until the end; more than two are
// mixed down before resampling, to one for a mixer that places sounds itself.
int convertedWidth(int channels, const MixerFormat& mixer) {
    if (channels == 1 || mixer.channels == 1) return 1;
    return channels > 2 && mixer.channels > 2 ? 1 : 2;
}

bool convertFloat(SoundFile* file, const MixerFormat& mixer, Output* output, std::string* error) {
    const int channels = file->channels();
    const int width = convertedWidth(channels, mixer);
    const bool identity = channels == width;
    const std::vector<std::vector<float>> weights = mixDownWeights(*file, width);

    std::unique_ptr<soxr, SoxrDeleter> resampler;
    if (file->rate() != mixer.rate) {
        soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        io.flags |= SOXR_NO_DITHER;
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
        // soxr's default of several threads races; one is enough for sounds loaded at start-up.
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr_error_t failure = nullptr;
        resampler.reset(soxr_create(file->rate(), mixer.rate, unsigned(width), &failure, &io,
                                    &quality, &runtime));
        if (failure != nullptr) {
            *error = std::string("cannot resample: ") + failure;
            return false;
        }
    }

    std::vector<float> block(size_t(kBlockFrames) * size_t(channels));
    std::vector<float> mixed(size_t(kBlockFrames) * size_t(width));
    std::vector<float> resampled(size_t(kBlockFrames) * 4 * size_t(width));
    const size_t resampledFrames = resampled.size() / size_t(width);
    auto add = [&](const float* frames, size_t count) {
        if (output->addFloat(frames, count, width)) return true;
        *error = output->error();
        return false;
    };

    for (;;) {
        const sf_count_t read = file->readFrames(block.data(), kBlockFrames);
        const size_t frames = read > 0 ? size_t(read) : 0;
        const float* input = block.data();
        if (!identity && frames > 0) {
            for (size_t f = 0; f < frames; ++f) {
                for (int o = 0; o < width; ++o) {
                    float sum = 0;
                    for (int c = 0; c < channels; ++c)
                        sum +=
                            weights[size_t(o)][size_t(c)] * block[f * size_t(channels) + size_t(c)];
                    mixed[f * size_t(width) + size_t(o)] = sum;
                }
            }
            input = mixed.data();
        }
        if (!resampler) {
            if (frames == 0) return true;
            if (!add(input, frames)) return false;
            continue;
        }
        // With no input left, null input tells soxr to give out what it still holds.
        size_t used = 0;
        for (;;) {
            size_t taken = 0, made = 0;
            const soxr_error_t failure =
                frames == 0
                    ? soxr_process(resampler.get(), nullptr, 0, nullptr, resampled.data(),
                                   resampledFrames, &made)
                    : soxr_process(resampler.get(), input + used * size_t(width), frames - used,
                                   &taken, resampled.data(), resampledFrames, &made);
            if (failure != nullptr) {
                *error = std::string("cannot resample: ") + failure;
                return false;
            }
            used += taken;
            if (made > 0 && !add(resampled.data(), made)) return false;
            if (frames == 0 ? made == 0 : used >= frames || (taken == 0 && made == 0)) break;
        }
        if (frames == 0) return true;
    }
}

}  // namespace

const char* const kCancelledReason = "decoding was cancelled";

bool convertSound(SoundFile* file, const MixerFormat& mixer, std::vector<std::int16_t>* samples,
                  std::string* error, std::size_t leadSamples, const std::atomic<bool>* cancelled) {
    if (file->rate() < kMinSoundRate || file->rate() > kMaxSoundRate) {
        *error = "a sample rate of " + std::to_string(file->rate()) + " Hz, outside " +
                 std::to_string(kMinSoundRate) + " to " + std::to_string(kMaxSoundRate) + " Hz";
        return false;
    }
    const bool placed = mixer.channels > 2;
    if (mixer.channels < 1 ||
        (placed && (mixer.monoSlot < 0 || mixer.monoSlot >= mixer.channels ||
                    mixer.stereoSlot < 0 || mixer.stereoSlot + 1 >= mixer.channels))) {
        *error = "the mixer has " + std::to_string(mixer.channels) +
                 " channels, without room for a sound's channels";
        return false;
    }
    samples->assign(leadSamples, 0);
    // A length libsndfile cannot tell is checked while converting only.
    if (file->frames() != SF_COUNT_MAX) {
        const double frames = double(file->frames()) * mixer.rate / file->rate();
        const double bytes = frames * mixer.channels * 2;
        if (bytes > double(kMaxConvertedBytes)) {
            *error = tooLarge(bytes, mixer.rate);
            return false;
        }
        samples->reserve(leadSamples + size_t(frames + 64) * size_t(mixer.channels));
    }
    Output output(samples, mixer, cancelled);
    const bool exact = file->fitsSixteenBits() && file->rate() == mixer.rate &&
                       file->channels() <= std::min(mixer.channels, 2);
    const bool converted =
        exact ? copyExact(file, &output, error) : convertFloat(file, mixer, &output, error);
    if (!converted) {
        samples->clear();
        samples->shrink_to_fit();
    } else if (samples->capacity() > samples->size() + samples->size() / 8 + 4096) {
        // A header that claimed far more frames than the file held left room never used.
        samples->shrink_to_fit();
    }
    return converted;
}

bool loadSoundSamples(const std::string& path, const MixerFormat& mixer,
                      std::vector<std::int16_t>* samples, std::string* error,
                      std::size_t leadSamples, const std::atomic<bool>* cancelled) {
    SoundFile file;
    return file.open(path, error) &&
           convertSound(&file, mixer, samples, error, leadSamples, cancelled);
}
