// How much each channel of a mix counts towards its loudness, as EBU R128 (after ITU-R BS.1770)
// weighs them: the front channels fully, the surrounds beside and behind the listener by 1.41
// (+1.5 dB), the low-frequency channel not at all.
#pragma once

#include <vector>

enum class ChannelWeight { kFront, kSurround, kExcluded };

// The weights of a mix of channels in the order WAV files keep them: left and right; front left,
// front right, rear left, rear right for 4; front left, front right, centre, low frequencies,
// rear left, rear right for 6. Every other count is taken as all front channels.
std::vector<ChannelWeight> standardChannelWeights(int channels);

// The weight of a speaker at angle degrees clockwise from straight ahead (any value, taken modulo
// 360): a surround from 60 to 120 degrees off the front on either side, a front channel elsewhere
// (behind the listener too, as the standard has it); excluded for a negative angle, which marks a
// channel that is no speaker of the ring.
ChannelWeight channelWeightAt(int angle);
