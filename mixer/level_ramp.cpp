/*
 * Computes a steered level from two ramps, the newer taking over at its start frame.
 */
#include "mixer/level_ramp.h"

#include "mixer/mix_level.h"

double SteeredLevel::Ramp::at(std::int64_t frame) const {
    // Tested first, so a length of zero never reaches the division below.
    if (frame >= start + length) return to;
    if (frame < start) return from;
    return from + (to - from) * fadeInCurve(double(frame - start) / double(length));
}

void SteeredLevel::moveTo(std::int64_t frame, double factor, std::int64_t frames) {
    double steady = 0;
    // Already there and staying: a fader held still costs no ramp.
    if (steadyFrom(frame, &steady) && steady == factor) return;
    const double from = at(frame);
    // The replaced ramp still answers for frames before the new start.
    previous = current;
    current = Ramp{from, factor, frame, frames < 0 ? 0 : frames};
}

bool SteeredLevel::steadyFrom(std::int64_t frame, double* steady) const {
    if (frame < current.start + current.length) return false;
    *steady = current.to;
    return true;
}
