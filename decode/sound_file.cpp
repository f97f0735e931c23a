#include "decode/sound_file.h"

#include <fcntl.h>

#include <mutex>

namespace {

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

// libsndfile keeps the reason of a failed open in globals of its own (the error code, and the
// text of a system error), which sf_strerror(nullptr) reads: opening and reading that reason are
// one step, so files opened on several threads at once each get their own reason. Everything else
// is the file's own state.
std::mutex openingMutex;

}  // namespace

SoundFile::~SoundFile() {
    if (file != nullptr) sf_close(file);
}

bool SoundFile::open(const std::string& path, std::string* error) {
    info = SF_INFO{};
    // The system opens the path and libsndfile reads the descriptor: libsndfile keeps a path in a
    // buffer of its own of about a thousand bytes and refuses longer ones that the system opens.
    // A path the system refuses goes to libsndfile as it is, so its refusal keeps libsndfile's
    // words.
    // libsndfile owns the descriptor from here: it closes it with the file, and also when it
    // refuses the file, even when told not to (1.2.0 does), so closing it here as well would
    // close whatever another thread opened under the same number meanwhile.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::lock_guard<std::mutex> opening(openingMutex);
    if (descriptor == -1) {
        file = sf_open(path.c_str(), SFM_READ, &info);
    } else {
        file = sf_open_fd(descriptor, SFM_READ, &info, SF_TRUE);
    }
    if (file == nullptr) {
        *error = sf_strerror(nullptr);
        return false;
    }
    return true;
}

bool SoundFile::fitsSixteenBits() const {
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
        default:
            return false;
    }
}

std::vector<ChannelSide> SoundFile::channelSides() const {
    const int count = info.channels;
    std::vector<int> positions(static_cast<size_t>(count), SF_CHANNEL_MAP_INVALID);
    const bool mapped = sf_command(file, SFC_GET_CHANNEL_MAP_INFO, positions.data(),
                                   static_cast<int>(positions.size() * sizeof(int))) == SF_TRUE;
    std::vector<ChannelSide> sides;
    for (int c = 0; c < count; ++c) {
        const int wavPosition =
            c < int(sizeof kWavOrder / sizeof kWavOrder[0]) ? kWavOrder[c] : SF_CHANNEL_MAP_INVALID;
        sides.push_back(sideOf(mapped ? positions[size_t(c)] : wavPosition));
    }
    return sides;
}

sf_count_t SoundFile::readFrames(short* buffer, sf_count_t count) {
    return sf_readf_short(file, buffer, count);
}

sf_count_t SoundFile::readFrames(float* buffer, sf_count_t count) {
    return sf_readf_float(file, buffer, count);
}
