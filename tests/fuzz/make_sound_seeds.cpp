// Writes the seeds of the sound fuzzer into a folder: one short file of each form libsndfile
// reads that a user might name, mono and stereo where the form allows both.
//
//   make_sound_seeds FOLDER
#include <sndfile.h>

#include <iostream>
#include <string>

#include "tests/wav_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_sound_seeds FOLDER" << std::endl;
        return 2;
    }
    // The format joins a container and an encoding with a bitwise or. It is passed on separately
    // from the name, so a changed format needs its extension changed by hand.
    struct Form {
        const char* name;
        int format;
        int rate;
        int channels;
    };
    // Rate and channels must suit the encoding: Opus has no 44100 rate, for example, and GSM 6.10
    // in a WAV file is mono only.
    const Form forms[] = {
        {"pcm_u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8000, 1},
        {"pcm_16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 2},
        {"pcm_24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 1},
        {"pcm_32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 48000, 2},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 32000, 1},
        {"double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 16000, 1},
        {"ima_adpcm.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 11025, 2},
        {"ms_adpcm.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 22050, 1},
        {"ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000, 1},
        {"alaw.wav", SF_FORMAT_WAV | SF_FORMAT_ALAW, 8000, 1},
        {"gsm.wav", SF_FORMAT_WAV | SF_FORMAT_GSM610, 8000, 1},
        {"six.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 48000, 6},
        {"pcm_16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2},
        {"ulaw.aifc", SF_FORMAT_AIFF | SF_FORMAT_ULAW, 22050, 1},
        {"alaw.aifc", SF_FORMAT_AIFF | SF_FORMAT_ALAW, 22050, 1},
        {"pcm_16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2},
        {"pcm_24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000, 1},
        {"vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, 1},
        {"opus.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 1},
        {"layer3.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 22050, 1},
        {"pcm_16.voc", SF_FORMAT_VOC | SF_FORMAT_PCM_16, 11025, 1},
        {"pcm_s8.8svx", SF_FORMAT_SVX | SF_FORMAT_PCM_S8, 8000, 1},
        {"pcm_16.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 8000, 1},
        {"pcm_16.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 22050, 1},
        {"pcm_16.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 22050, 1},
        {"pcm_16.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 22050, 1},
    };
    int failures = 0;
    // A form that cannot be written is reported and counted, and the loop goes on, so one encoding
    // the installed libsndfile lacks does not cost the other seeds.
    for (const Form& form : forms) {
        // Only the rate and the channel count change from form to form, so six.wav gets the same
        // tone at 48000 with six channels.
        const SoundData tone = sineSound(440, 20, form.rate, form.channels);
        if (!writeSoundFile(std::string(argv[1]) + "/" + form.name, tone, form.format)) {
            std::cerr << "cannot write " << form.name << std::endl;
            ++failures;
        }
    }
    // The count is reduced to 0 or 1, because two failures returned as 2 would look like the usage
    // error above. A status of 1 can still leave usable seeds in the folder.
    return failures == 0 ? 0 : 1;
}
