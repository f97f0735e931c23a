// A level the mix can be steered to while it plays: a factor that moves to a new one over a number
// of frames on the raised-cosine curve of the fades (mix_level.h), leaving and reaching each end
// with no slope, so no step and no click; once there it is exactly the new factor. A move that
// begins part way through a buffer leaves the frames before it on the way they were going.
//
// A plain value, read and changed by the mixer's thread alone.
#pragma once

#include <cstdint>

class SteeredLevel {
public:
    // The factor on frame.
    double at(std::int64_t frame) const {
        return frame < current.start ? previous.at(frame) : current.at(frame);
    }
    // From frame on, moves from where the level stands there to factor over frames frames (0: at
    // once); an earlier move still under way is left where it stood on frame.
    void moveTo(std::int64_t frame, double factor, std::int64_t frames);
    // True, with the factor in *steady, when every frame from frame on has that one factor.
    bool steadyFrom(std::int64_t frame, double* steady) const;
    // The factor the level is going to.
    double target() const { return current.to; }

private:
    struct Ramp {
        double from = 1;
        double to = 1;
        std::int64_t start = 0;
        std::int64_t length = 0;
        double at(std::int64_t frame) const;
    };
    Ramp previous;
    Ramp current;
};
