/*
 * Wraps one libsndfile handle and the SF_INFO that opening it fills in. open has to succeed before
 * the channel sides are asked for or frames are read, since those calls hand the handle to the
 * library. The format test and the channel count come from the stored SF_INFO alone. The library
 * keeps the read position, so each read goes on where the last one stopped, whichever sample type
 * it asks for.
 */
#include "decode/sound_file.h"

#include "soundfiles/sndfile_open.h"

namespace {

// Centre, low-frequency and rear centre positions, and SF_CHANNEL_MAP_INVALID, fall to the
// default, so a channel with no known side counts for both.
ChannelSide sideOf(int position) {
    switch (position) {
        case SF_CHANNEL_MAP_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT:
        case SF_CHANNEL_MAP_REAR_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
        case SF_CHANNEL_MAP_SIDE_LEFT:
        case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
        case SF_CHANNEL_MAP_TOP_REAR_LEFT:
            return ChannelSide::kLeft;
        case SF_CHANNEL_MAP_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT:
        case SF_CHANNEL_MAP_REAR_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
        case SF_CHANNEL_MAP_SIDE_RIGHT:
        case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
        case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
            return ChannelSide::kRight;
        default:
            return ChannelSide::kBoth;
    }
}

// The channel order of a WAV file without a channel mask, for its first eleven channels.
const int kWavOrder[] = {SF_CHANNEL_MAP_FRONT_LEFT,
                         SF_CHANNEL_MAP_FRONT_RIGHT,
                         SF_CHANNEL_MAP_FRONT_CENTER,
                         SF_CHANNEL_MAP_LFE,
                         SF_CHANNEL_MAP_REAR_LEFT,
                         SF_CHANNEL_MAP_REAR_RIGHT,
                         SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER,
                         SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER,
                         SF_CHANNEL_MAP_REAR_CENTER,
                         SF_CHANNEL_MAP_SIDE_LEFT,
                         SF_CHANNEL_MAP_SIDE_RIGHT};

}  // namespace

SoundFile::~SoundFile() {
    if (file != nullptr) sf_close(file);
}

bool SoundFile::open(const std::string& path, std::string* error) {
    // libsndfile expects the format field to be zero when a file is opened for reading, unless it
    // is headerless raw data.
    info = SF_INFO{};
    file = openSoundFileToRead(path, &info, error);
    return file != nullptr;
}

bool SoundFile::fitsSixteenBits() const {
    // The mask drops the container type and the byte order, so 16-bit PCM gets the same answer in
    // a WAV as in an AIFF.
    switch (info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
        case SF_FORMAT_IMA_ADPCM:
        case SF_FORMAT_MS_ADPCM:
        case SF_FORMAT_GSM610:
        case SF_FORMAT_VOX_ADPCM:
        case SF_FORMAT_NMS_ADPCM_16:
        case SF_FORMAT_NMS_ADPCM_24:
        case SF_FORMAT_NMS_ADPCM_32:
        case SF_FORMAT_G721_32:
        case SF_FORMAT_G723_24:
        case SF_FORMAT_G723_40:
        case SF_FORMAT_DWVW_12:
        case SF_FORMAT_DWVW_16:
        case SF_FORMAT_DPCM_8:
        case SF_FORMAT_DPCM_16:
        case SF_FORMAT_ALAC_16:
            return true;
        // Wider PCM, float and any encoding not listed land here: false is the answer that claims
        // nothing about exactness.
        default:
            return false;
    }
}

std::vector<ChannelSide> SoundFile::channelSides() const {
    const int count = info.channels;
    std::vector<int> positions(static_cast<size_t>(count), SF_CHANNEL_MAP_INVALID);
    // The size is passed in bytes and has to match one int per channel, or the command fails and
    // the WAV order is used.
    const bool mapped = sf_command(file, SFC_GET_CHANNEL_MAP_INFO, positions.data(),
                                   static_cast<int>(positions.size() * sizeof(int))) == SF_TRUE;
    std::vector<ChannelSide> sides;
    for (int c = 0; c < count; ++c) {
        // Without a map, channel 4 is rear left and goes to kLeft; channel 11 lies past the eleven
        // entries, so it becomes invalid and goes to kBoth.
        const int wavPosition =
            c < int(sizeof kWavOrder / sizeof kWavOrder[0]) ? kWavOrder[c] : SF_CHANNEL_MAP_INVALID;
        sides.push_back(sideOf(mapped ? positions[size_t(c)] : wavPosition));
    }
    return sides;
}

sf_count_t SoundFile::readFrames(short* buffer, sf_count_t count) {
    // Counts are in frames, not samples: 512 frames of a stereo file fill 1024 shorts.
    return sf_readf_short(file, buffer, count);
}

sf_count_t SoundFile::readFrames(float* buffer, sf_count_t count) {
    return sf_readf_float(file, buffer, count);
}
