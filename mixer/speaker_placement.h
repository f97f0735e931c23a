// Placing the sound a mixer channel plays on the speakers of the open mixer's layout
// (speaker_layout.h). Stereo keeps SDL_mixer's own position effect (Mix_SetPosition), so its output
// stays what it always was. A ring is placed by an effect of this program's own on the channel:
// SDL_mixer hands every chunk to the device's channels as it stands, so a sound for a ring is
// held in frames of the output's width whose first samples carry its points (below), and the
// effect turns each frame into the speakers' samples, every point at its angle by the ring's
// gains, all scaled by the distance as SDL_mixer's stereo law scales it ((255 - distance) / 255).
//
// Threads: placeChannel runs under the audio lock, on the mixer's thread or another; the effect
// on the mixer's thread, allocating nothing and taking no lock (the mixer's thread's rules:
// mixer_engine.h). SDL_mixer itself copies each buffer of a channel with an effect into memory it
// allocates and frees, on the mixer's thread.
#pragma once

// Where a sound's points stand in a frame for a ring: a single point (a mono sound, or one of
// more channels mixed down to one) at kMonoPointSlot, heard at the channel's angle; a stereo
// sound's left and right at kStereoPointSlot and the one after, heard 30 degrees to either side
// of it. Every other sample of the frame is silent.
constexpr int kMonoPointSlot = 0;
constexpr int kStereoPointSlot = 1;
// How far to either side of its angle a stereo sound's channels are heard, in degrees.
constexpr int kStereoPointSpread = 30;

// Places what channel plays at angle (degrees) and distance (0 near to 255 far) for the open
// mixer. Under the audio lock, right after the channel was started. silentFrames: the frames of
// silence the channel plays first (a view's lead, chunk_views.h), which a ring's effect leaves
// as they are, since placing silence makes silence. False with SDL's error set.
bool placeChannel(int channel, short angle, unsigned char distance, int silentFrames = 0);
