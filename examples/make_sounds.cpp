// Synthesises the sound files of the two example scenes, all made here from sines, noise and
// envelopes so that no scene needs a recorded sound: for "scene", birds, drops, a brook, wind and
// chimes; for "tutorial", a clock, a knock, a drop, two bells and three plucked strings.
//
// Usage: make_sounds <scene|tutorial> <folder>. Writes mono 16-bit WAV files at the mixer's default
// rate into the folder (which must exist). The random parts use fixed seeds, so every build writes
// the same files.
#include <cmath>
#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "mixer/mixer_settings.h"
#include "tests/wav_writer.h"

namespace {

constexpr int kRate = kDefaultMixerRate;
constexpr double kTwoPi = 2.0 * M_PI;

using Signal = std::vector<double>;

Signal silence(double seconds) { return Signal(static_cast<size_t>(seconds * kRate), 0.0); }

double seconds(size_t sample) { return static_cast<double>(sample) / kRate; }

// A rise from 0 to 1 shaped like half a cosine, so that edges make no click.
double smoothStep(double x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    return 0.5 - 0.5 * std::cos(M_PI * x);
}

// Fades the first and the last stretch of a signal in and out.
void fadeEdges(Signal* signal, double fadeIn, double fadeOut) {
    const double length = seconds(signal->size());
    for (size_t i = 0; i < signal->size(); ++i) {
        const double t = seconds(i);
        (*signal)[i] *= smoothStep(t / fadeIn) * smoothStep((length - t) / fadeOut);
    }
}

// Adds source into target from the given time on, as far as target reaches.
void mixInto(Signal* target, const Signal& source, double at, double gain = 1.0) {
    const size_t offset = static_cast<size_t>(at * kRate);
    for (size_t i = 0; i < source.size() && offset + i < target->size(); ++i)
        (*target)[offset + i] += gain * source[i];
}

// Scales the signal so its largest magnitude is peak (on the 16-bit scale) and converts it.
WavData toWav(const Signal& signal, double peak) {
    double largest = 0;
    for (double s : signal) largest = std::max(largest, std::fabs(s));
    const double scale = largest > 0 ? peak / largest : 0;
    WavData wav;
    wav.sampleRate = kRate;
    wav.channels = 1;
    for (double s : signal)
        wav.samples.push_back(static_cast<std::int16_t>(std::lround(s * scale)));
    return wav;
}

// A sine whose frequency follows pitch(t) and whose loudness follows level(t), t in seconds.
template <typename Pitch, typename Level>
Signal sweep(double length, Pitch pitch, Level level, double overtone = 0.0) {
    Signal out = silence(length);
    double phase = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = seconds(i);
        phase += kTwoPi * pitch(t) / kRate;
        out[i] = level(t) * (std::sin(phase) + overtone * std::sin(2 * phase));
    }
    return out;
}

// A bird's chirp: a quick upward glide, loudest in its middle.
Signal chirp(double length, double from, double to) {
    return sweep(
        length, [=](double t) { return from + (to - from) * std::pow(t / length, 0.7); },
        [=](double t) { return std::pow(std::sin(M_PI * t / length), 2); }, 0.12);
}

Signal threeChirps() {
    Signal out = silence(0.42);
    mixInto(&out, chirp(0.075, 2900, 4300), 0.0);
    mixInto(&out, chirp(0.070, 3100, 4500), 0.13, 0.9);
    mixInto(&out, chirp(0.085, 2800, 4100), 0.26, 0.8);
    return out;
}

// A descending trill: the pitch shakes 26 times a second while it falls.
Signal warble() {
    const double length = 0.65;
    return sweep(
        length,
        [=](double t) { return 4200 - 1100 * (t / length) + 450 * std::sin(kTwoPi * 26 * t); },
        [=](double t) {
            return smoothStep(t / 0.03) * smoothStep((length - t) / 0.15) *
                   (0.75 + 0.25 * std::sin(kTwoPi * 26 * t));
        },
        0.08);
}

// A two-note call, high then lower, each note gliding down a little with a slow vibrato.
Signal teeOo() {
    auto note = [](double length, double from, double to) {
        return sweep(
            length,
            [=](double t) {
                return from + (to - from) * t / length + 40 * std::sin(kTwoPi * 7 * t);
            },
            [=](double t) { return smoothStep(t / 0.02) * smoothStep((length - t) / 0.06); }, 0.1);
    };
    Signal out = silence(0.58);
    mixInto(&out, note(0.18, 3950, 3800), 0.0);
    mixInto(&out, note(0.30, 3150, 2900), 0.25, 0.85);
    return out;
}

// A water drop: a bubble ringing at a pitch that rises as it dies away.
Signal bubble(double base, double decay, double length, double attack = 0.001) {
    return sweep(
        length, [=](double t) { return base * (1 + 0.9 * (1 - std::exp(-t / decay))); },
        [=](double t) { return smoothStep(t / attack) * std::exp(-t / decay); });
}

// Softens the highs with a one-pole low-pass filter; coefficient 1 leaves the signal as it is.
void soften(Signal* signal, double coefficient) {
    double state = 0;
    for (double& s : *signal) {
        state += coefficient * (s - state);
        s = state;
    }
}

// A brook: a bed of soft low noise and many tiny bubbles.
Signal brook(std::mt19937* random) {
    const double length = 6.0;
    Signal out = silence(length);
    std::normal_distribution<double> noise(0.0, 1.0);
    double low = 0, lower = 0;
    for (double& s : out) {
        low += 0.08 * (noise(*random) - low);
        lower += 0.08 * (low - lower);
        s = 0.6 * lower;
    }
    std::uniform_real_distribution<double> when(0.0, length - 0.1);
    std::uniform_real_distribution<double> pitch(500, 2000);
    std::uniform_real_distribution<double> decay(0.004, 0.018);
    std::uniform_real_distribution<double> gain(0.02, 0.12);
    for (int i = 0; i < 420; ++i) {
        const double d = decay(*random);
        // A slower attack than a single drop's: the stream murmurs instead of crackling.
        mixInto(&out, bubble(pitch(*random), d, 6 * d, 0.003), when(*random), gain(*random));
    }
    soften(&out, 0.4);
    // One-second fades: played every five seconds, two copies cross-fade into a steady stream.
    fadeEdges(&out, 1.0, 1.0);
    return out;
}

// Wind: noise through a resonant filter whose pitch and loudness drift with slow gusts.
Signal wind(std::mt19937* random, double drift) {
    const double length = 9.0;
    Signal out = silence(length);
    std::normal_distribution<double> noise(0.0, 1.0);
    double low = 0, band = 0, smooth = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = seconds(i);
        const double gust = 0.5 + 0.3 * std::sin(kTwoPi * 0.13 * t + drift) +
                            0.2 * std::sin(kTwoPi * 0.31 * t + 2 * drift);
        const double cutoff = 250 + 500 * gust;
        const double f = 2 * std::sin(M_PI * cutoff / kRate);
        const double damping = 0.35;  // a narrow band: the wind whistles a little
        const double high = noise(*random) - low - damping * band;
        band += f * high;
        low += f * band;
        smooth += 0.05 * (noise(*random) - smooth);
        out[i] = gust * (0.7 * band + 0.5 * smooth);
    }
    fadeEdges(&out, 3.0, 4.0);
    return out;
}

// A chime: the inharmonic partials of a struck tube, the higher ones dying sooner, with a
// slightly detuned twin of the lowest one so the tone beats gently as it fades.
Signal chime(double base) {
    struct Partial {
        double ratio, level, decay;
    };
    const Partial partials[] = {{1.0, 1.0, 1.1},
                                {1.0017, 0.5, 1.0},
                                {2.76, 0.45, 0.6},
                                {5.40, 0.22, 0.3},
                                {8.93, 0.08, 0.15}};
    const double length = 3.0;
    Signal out = silence(length);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = seconds(i);
        double s = 0;
        for (const Partial& p : partials) {
            if (base * p.ratio >= kRate / 2.0) continue;
            s += p.level * std::exp(-t / p.decay) * std::sin(kTwoPi * base * p.ratio * t);
        }
        out[i] = smoothStep(t / 0.003) * s;
    }
    fadeEdges(&out, 0.0001, 0.3);
    return out;
}

// A click of a clock: a burst of noise ringing at one pitch, gone within a few milliseconds.
Signal click(std::mt19937* random, double pitch, double decay) {
    const double length = 8 * decay;
    Signal out = silence(length);
    std::normal_distribution<double> noise(0.0, 1.0);
    const double f = 2 * std::sin(M_PI * pitch / kRate);
    const double damping = 0.12;  // narrow: the click has a clear pitch
    double low = 0, band = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = seconds(i);
        const double high = noise(*random) * std::exp(-t / decay) - low - damping * band;
        band += f * high;
        low += f * band;
        out[i] = band;
    }
    fadeEdges(&out, 0.0005, 0.005);
    return out;
}

// A knuckle on a wooden door: a few low resonances that die at once.
Signal knock() {
    struct Mode {
        double pitch, level, decay;
    };
    const Mode modes[] = {{190, 1.0, 0.035}, {470, 0.6, 0.02}, {910, 0.35, 0.01}};
    Signal out = silence(0.2);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = seconds(i);
        double s = 0;
        for (const Mode& m : modes)
            s += m.level * std::exp(-t / m.decay) * std::sin(kTwoPi * m.pitch * t);
        out[i] = smoothStep(t / 0.001) * s;
    }
    fadeEdges(&out, 0.0001, 0.03);
    return out;
}

// A plucked string: a burst of noise fed back through a delay one period long and a gentle
// average, which keeps the string's pitch and lets its brightness fade (Karplus and Strong's way).
Signal pluck(std::mt19937* random, double pitch) {
    const double length = 1.6;
    Signal out = silence(length);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::vector<double> string(static_cast<size_t>(kRate / pitch));
    for (double& s : string) s = noise(*random);
    size_t at = 0;
    for (double& s : out) {
        const size_t next = (at + 1) % string.size();
        const double value = string[at];
        string[at] = 0.996 * 0.5 * (value + string[next]);
        s = value;
        at = next;
    }
    soften(&out, 0.5);
    fadeEdges(&out, 0.001, 0.4);
    return out;
}

struct Sound {
    std::string name;
    Signal signal;
    double peak;
};

std::vector<Sound> sceneSounds() {
    std::mt19937 random(20261220);
    return {
        {"chirp.wav", threeChirps(), 13000},
        {"warble.wav", warble(), 11000},
        {"teeoo.wav", teeOo(), 12000},
        {"drop_1.wav", bubble(720, 0.045, 0.25), 12000},
        {"drop_2.wav", bubble(960, 0.035, 0.22), 11000},
        {"drop_3.wav", bubble(1280, 0.028, 0.2), 10000},
        {"brook.wav", brook(&random), 7000},
        {"wind_1.wav", wind(&random, 0.0), 8000},
        {"wind_2.wav", wind(&random, 2.1), 8000},
        // D major pentatonic: D, E, F sharp, A, B.
        {"chime_d.wav", chime(587.33), 10000},
        {"chime_e.wav", chime(659.26), 10000},
        {"chime_fs.wav", chime(739.99), 10000},
        {"chime_a.wav", chime(880.00), 9500},
        {"chime_b.wav", chime(987.77), 9000},
    };
}

std::vector<Sound> tutorialSounds() {
    std::mt19937 random(20261221);
    return {
        {"tick.wav", click(&random, 3200, 0.004), 11000},
        {"tock.wav", click(&random, 1700, 0.006), 11000},
        {"knock.wav", knock(), 13000},
        {"drop.wav", bubble(850, 0.04, 0.25), 11000},
        {"bell.wav", chime(783.99), 9500},
        // The blank is part of the name: the tutorial shows that quotes keep it.
        {"low bell.wav", chime(392.00), 10000},
        // G major: G, B, D.
        {"pluck_g.wav", pluck(&random, 392.00), 11000},
        {"pluck_b.wav", pluck(&random, 493.88), 11000},
        {"pluck_d.wav", pluck(&random, 587.33), 11000},
    };
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string scene = argc == 3 ? argv[1] : "";
    if (scene != "scene" && scene != "tutorial") {
        std::cerr << "usage: make_sounds <scene|tutorial> <folder>" << std::endl;
        return 2;
    }
    const std::string folder = argv[2];
    const std::vector<Sound> sounds = scene == "scene" ? sceneSounds() : tutorialSounds();
    for (const Sound& sound : sounds) {
        const std::string path = folder + "/" + sound.name;
        if (!writeWav(path, toWav(sound.signal, sound.peak))) {
            std::cerr << "make_sounds: cannot write " << path << std::endl;
            return 1;
        }
    }
    return 0;
}
