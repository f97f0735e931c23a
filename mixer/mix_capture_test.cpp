#include "mixer/mix_capture.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mixer/mixer_settings.h"
#include "mixer/sdl_library.h"
#include "soundfiles/sndfile_open.h"
#include "tests/audio_analysis.h"
#include "tests/mixer_fixture.h"
#include "tests/temp_dir.h"

namespace {

// 300 ms of a 440 Hz sine in the mixer's own format, for looping.
std::vector<std::int16_t> sineInMixerFormat() {
    std::vector<std::int16_t> sine(std::size_t(kDefaultMixerRate) * 3 / 10 * 2);
    for (std::size_t i = 0; i < sine.size(); ++i) {
        sine[i] =
            std::int16_t(16000 * std::sin(2 * M_PI * 440 * double(i / 2) / kDefaultMixerRate));
    }
    return sine;
}

// The mix written to the file is what the mixer put out: a run of the disk driver's raw
// recording of the same mix, starting on a buffer, cut at the limit; a .raw file holds the bare
// samples, little-endian.
void expectCaptureOfTheMix(const std::string& raw, const std::string& capture) {
    const std::uint64_t limit = 20 * kMixerBufferFrames + 100;
    {
        DiskAudioRecording disk(raw, 0);
        ASSERT_TRUE(openMixer());
        std::vector<std::int16_t> sine = sineInMixerFormat();
        Mix_Chunk* chunk =
            Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(sine.data()), Uint32(sine.size() * 2));
        ASSERT_NE(chunk, nullptr);
        ASSERT_NE(Mix_PlayChannel(-1, chunk, -1), -1);

        std::string error;
        ASSERT_TRUE(startMixCapture(capture, limit, nullptr, &error)) << error;
        const Uint32 begin = SDL_GetTicks();
        while (mixCaptureRunning() && SDL_GetTicks() - begin < 30000) SDL_Delay(1);
        EXPECT_FALSE(mixCaptureRunning());
        EXPECT_EQ(mixCaptureFrames(), limit);
        stopMixCapture();
        closeMixer();
        Mix_FreeChunk(chunk);
    }

    StereoRecording captured;
    if (capture.size() > 4 && capture.substr(capture.size() - 4) == ".raw") {
        ASSERT_TRUE(readRawStereo(capture, &captured));  // the machine's order, little-endian here
    } else {
        int rate = 0;
        ASSERT_TRUE(readStereoFile(capture, &captured, &rate));
        EXPECT_EQ(rate, kDefaultMixerRate);
    }
    ASSERT_EQ(captured.frames(), limit);
    // The classic SDL 1.2's disk driver writes the mix as it is. The compatibility layer over
    // SDL 2 converts it to its device's rate first (44100 Hz), so its file is no mix to compare.
    if (!linkedSdlLibrary().isCompatibilityLayer()) {
        StereoRecording recording;
        ASSERT_TRUE(readRawStereo(raw, &recording));
        EXPECT_TRUE(containsRun(recording, captured, kMixerBufferFrames));
    }
    EXPECT_GT(peak(captured.left, 0, captured.frames()), 1000);
}

TEST(MixCaptureTest, WritesWhatTheMixerPutOutUpToItsLimit) {
    for (const char* name : {"capture.wav", "capture.raw"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        expectCaptureOfTheMix(dir.file("raw"), dir.file(name));
    }
}

TEST(MixCaptureTest, AFileThatCannotBeWrittenIsRefusedWithItsReason) {
    ASSERT_TRUE(openMixer());
    TempDir dir;
    std::string error;
    EXPECT_FALSE(startMixCapture(dir.file("missing/capture.wav"), 0, nullptr, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(mixCaptureRunning());
    closeMixer();
}

// A write that falls short (here the file size limit; a full disk alike) ends the capture, and
// stopping says so rather than passing an incomplete take off as complete.
TEST(MixCaptureTest, AWriteThatFallsShortIsReportedWhenTheCaptureStops) {
    ASSERT_TRUE(openMixer());
    TempDir dir;
    struct sigaction ignore = {};
    struct sigaction previous = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved = {};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;  // about 16,000 frames: the second write of the mix passes it
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    std::string error;
    EXPECT_TRUE(startMixCapture(dir.file("capture.wav"), 0, nullptr, &error)) << error;
    const Uint32 begin = SDL_GetTicks();
    while (mixCaptureRunning() && SDL_GetTicks() - begin < 30000) SDL_Delay(1);
    EXPECT_FALSE(mixCaptureRunning());
    EXPECT_FALSE(stopMixCapture(&error));
    EXPECT_FALSE(error.empty());

    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    closeMixer();
}

// Every format says the system's reason when the device is full, whether its header's first
// write or a later one meets it.
TEST(MixCaptureTest, AFullDeviceIsReportedWithTheSystemsReasonInEveryFormat) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full";
    ASSERT_TRUE(openMixer());
    TempDir dir;
    for (const char* name : {"full.wav", "full.flac", "full.w64", "full.rf64", "full.raw"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(symlink("/dev/full", dir.file(name).c_str()), 0);
        std::string error;
        if (startMixCapture(dir.file(name), 0, nullptr, &error)) {
            const Uint32 begin = SDL_GetTicks();
            while (mixCaptureRunning() && SDL_GetTicks() - begin < 30000) SDL_Delay(1);
            EXPECT_FALSE(mixCaptureRunning());
            EXPECT_FALSE(stopMixCapture(&error));
        }
        EXPECT_EQ(error, std::strerror(ENOSPC));
    }
    closeMixer();
}

// libsndfile refuses paths of more than about a thousand bytes; the system takes them.
TEST(MixCaptureTest, APathLongerThanLibsndfilesBufferIsWritten) {
    ASSERT_TRUE(openMixer());
    TempDir dir;
    std::string path = dir.path();
    while (path.size() < 1200) {
        path += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    }
    path += "/capture.flac";
    const std::uint64_t limit = 4 * kMixerBufferFrames;
    std::string error;
    ASSERT_TRUE(startMixCapture(path, limit, nullptr, &error)) << error;
    const Uint32 begin = SDL_GetTicks();
    while (mixCaptureRunning() && SDL_GetTicks() - begin < 30000) SDL_Delay(1);
    EXPECT_TRUE(stopMixCapture(&error)) << error;
    closeMixer();

    SF_INFO info = {};
    SNDFILE* file = openSoundFileToRead(path, &info, &error);
    ASSERT_NE(file, nullptr) << error;
    EXPECT_EQ(std::uint64_t(info.frames), limit);
    EXPECT_EQ(info.samplerate, kDefaultMixerRate);
    sf_close(file);
}

// Reads a named pipe for the test, without ever blocking on it.
class PipeReader {
public:
    explicit PipeReader(const std::string& path)
        : descriptor(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~PipeReader() { close(); }
    bool isOpen() const { return descriptor != -1; }
    void close() {
        if (descriptor != -1) ::close(descriptor);
        descriptor = -1;
    }
    // Reads until at least bytes have come, within a generous bound; what came.
    std::string readAtLeast(std::size_t bytes) {
        std::string got;
        const Uint32 begin = SDL_GetTicks();
        char buffer[65536];
        while (got.size() < bytes && SDL_GetTicks() - begin < 30000) {
            pollfd ready = {descriptor, POLLIN, 0};
            poll(&ready, 1, 100);
            const ssize_t count = read(descriptor, buffer, sizeof buffer);
            if (count > 0) got.append(buffer, std::size_t(count));
        }
        return got;
    }

private:
    int descriptor;
};

// Waits for the capture's news until a line starting with head has come; the lines seen.
std::vector<std::string> waitForNews(const std::string& head, std::vector<std::string>* seen) {
    const Uint32 begin = SDL_GetTicks();
    while (SDL_GetTicks() - begin < 30000) {
        for (std::string& line : takeMixCaptureNews()) seen->push_back(line);
        for (const std::string& line : *seen) {
            if (line.compare(0, head.size(), head) == 0) return *seen;
        }
        SDL_Delay(5);
    }
    ADD_FAILURE() << "no news starting \"" << head << "\"";
    return *seen;
}

// A pipe with no reader holds up neither the start nor the mix; each reader that opens it gets the
// mix as it is mixed from then on, and a reader that goes away ends neither the capture nor this
// test's process.
TEST(MixCaptureTest, APipeStreamsTheMixToEachReaderThatComesAndOutlivesThem) {
    ASSERT_TRUE(openMixer());
    std::vector<std::int16_t> sine = sineInMixerFormat();
    Mix_Chunk* chunk =
        Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(sine.data()), Uint32(sine.size() * 2));
    ASSERT_NE(chunk, nullptr);
    ASSERT_NE(Mix_PlayChannel(-1, chunk, -1), -1);
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    std::string error;
    ASSERT_TRUE(startMixCapture(fifo, 0, nullptr, &error)) << error;
    EXPECT_TRUE(mixCaptureIsPipe());
    std::vector<std::string> news;
    waitForNews("waiting for a reader of " + fifo, &news);
    EXPECT_EQ(news.size(), 1u);
    const std::uint64_t before = mixCaptureFrames();
    while (mixCaptureFrames() < before + 8 * kMixerBufferFrames) SDL_Delay(1);  // the mix goes on

    const std::size_t frameBytes = 2 * sizeof(std::int16_t);
    for (int reader = 0; reader < 2; ++reader) {
        SCOPED_TRACE(reader);
        PipeReader pipe(fifo);
        ASSERT_TRUE(pipe.isOpen());
        const std::string got = pipe.readAtLeast(16 * kMixerBufferFrames * frameBytes);
        ASSERT_GE(got.size(), 16 * kMixerBufferFrames * frameBytes);
        // The sine, whole frames from a buffer's start: its left and right samples equal.
        std::vector<std::int16_t> samples(got.size() / sizeof(std::int16_t));
        std::memcpy(samples.data(), got.data(), samples.size() * sizeof(std::int16_t));
        int loudest = 0;
        for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
            ASSERT_EQ(samples[i], samples[i + 1]) << i;
            loudest = std::max(loudest, std::abs(int(samples[i])));
        }
        EXPECT_GT(loudest, 1000);
        waitForNews("a reader takes the mix from " + fifo, &news);
        pipe.close();
        news.clear();
        waitForNews("the reader of " + fifo + " stopped reading; waiting for the next", &news);
        news.clear();
    }
    EXPECT_TRUE(mixCaptureRunning());
    EXPECT_TRUE(stopMixCapture(&error));
    EXPECT_FALSE(mixCaptureIsPipe());
    closeMixer();
    Mix_FreeChunk(chunk);
}

}  // namespace
