/*
 * Picks loudness weights either by a channel's place in a known layout or by its speaker's angle.
 */
#include "measure/channel_weights.h"

std::vector<ChannelWeight> standardChannelWeights(int channels) {
    using W = ChannelWeight;
    if (channels == 4) return {W::kFront, W::kFront, W::kSurround, W::kSurround};
    if (channels == 6)
        return {W::kFront, W::kFront, W::kFront, W::kExcluded, W::kSurround, W::kSurround};
    // A count of zero or less gives an empty list; converting a negative one to size_t would ask
    // for a huge vector.
    return std::vector<ChannelWeight>(channels > 0 ? std::size_t(channels) : 0, W::kFront);
}

ChannelWeight channelWeightAt(int angle) {
    if (angle < 0) return ChannelWeight::kExcluded;
    const int turned = angle % 360;
    // Folds the left side onto the right, so one range serves both: 270 becomes 90, a surround.
    const int offFront = turned > 180 ? 360 - turned : turned;
    return offFront >= 60 && offFront <= 120 ? ChannelWeight::kSurround : ChannelWeight::kFront;
}
