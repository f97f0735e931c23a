#include "decode/decode_pool.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/broken_sounds.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

const MixerFormat kMixer{22050, 2};

// Files of every kind a pool meets: resampled and copied ones, Ogg, every broken sound, a missing
// file and a named pipe (which a thread must never open).
std::vector<std::string> mixedBank(const TempDir& dir) {
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i) {
        const std::string path = dir.file("float" + std::to_string(i) + ".wav");
        EXPECT_TRUE(writeSoundFile(path, sineSound(220 + 40 * i, 400, 44100, 2, 0.3),
                                   SF_FORMAT_WAV | SF_FORMAT_FLOAT));
        paths.push_back(path);
        paths.push_back(dir.file("tone" + std::to_string(i) + ".ogg"));
        EXPECT_TRUE(writeSoundFile(paths.back(), sineSound(300 + 10 * i, 300, 48000, 1),
                                   SF_FORMAT_OGG | SF_FORMAT_VORBIS));
        paths.push_back(dir.file("exact" + std::to_string(i) + ".wav"));
        EXPECT_TRUE(writeWav(paths.back(), sineWave(500 + 20 * i, 200)));
    }
    int n = 0;
    for (const BrokenSound& broken : brokenSounds()) {
        paths.push_back(dir.file("broken" + std::to_string(n++) + ".wav"));
        dir.write("broken" + std::to_string(n - 1) + ".wav", broken.bytes);
    }
    paths.push_back(dir.file("missing.wav"));
    paths.push_back(dir.file("pipe.wav"));
    EXPECT_EQ(mkfifo(paths.back().c_str(), 0644), 0);
    return paths;
}

TEST(DecodePoolTest, EveryFileGivesWhatOneThreadGivesWhateverTheOrderOfWaiting) {
    TempDir dir;
    const std::vector<std::string> paths = mixedBank(dir);
    std::vector<DecodeResult> alone;
    for (const std::string& path : paths) alone.push_back(decodeSoundFile({path, kMixer, 1024}));

    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        DecodePool pool(8);
        // The first half one at a time, the rest as one batch.
        std::vector<DecodeTicket> tickets;
        std::vector<DecodeRequest> batch;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (i < paths.size() / 2) {
                tickets.push_back(pool.submit(DecodeRequest{paths[i], kMixer, 1024}));
            } else {
                batch.push_back({paths[i], kMixer, 1024});
            }
        }
        for (DecodeTicket& ticket : pool.submit(std::move(batch))) tickets.push_back(ticket);
        ASSERT_EQ(tickets.size(), paths.size());
        // Waiting from the last, so that results finished long before are taken too.
        for (std::size_t i = paths.size(); i-- > 0;) {
            SCOPED_TRACE(paths[i]);
            const DecodeResult result = pool.wait(tickets[i]);
            EXPECT_EQ(result.ok, alone[i].ok);
            EXPECT_EQ(result.error, alone[i].error);
            EXPECT_EQ(result.samples, alone[i].samples);
        }
    }
    // The table holds both outcomes, and each broken file its own reason.
    EXPECT_TRUE(alone.front().ok);
    EXPECT_EQ(alone.back().error, paths.back() + " is not a regular file");
    EXPECT_NE(alone[alone.size() - 2].error, alone[alone.size() - 3].error);
}

TEST(DecodePoolTest, CancelledFilesGiveTheirReasonAndLeaveTheOthersWhole) {
    TempDir dir;
    const std::string longFile = dir.file("long.wav");
    ASSERT_TRUE(writeSoundFile(longFile, sineSound(440, 20000, 44100, 2, 0.3),
                               SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    const std::string shortFile = dir.file("short.wav");
    ASSERT_TRUE(writeWav(shortFile, sineWave(440, 100)));
    const DecodeResult expected = decodeSoundFile({shortFile, kMixer, 0});
    ASSERT_TRUE(expected.ok);

    // One thread: the first long file is taken at once (and stops when cancelled), the rest wait
    // in the queue; every other ticket is cancelled, running or not.
    DecodePool pool(1);
    std::vector<DecodeTicket> tickets;
    for (int i = 0; i < 8; ++i)
        tickets.push_back(pool.submit({i % 2 ? shortFile : longFile, kMixer, 0}));
    for (std::size_t i = 0; i < tickets.size(); i += 2) pool.cancel(tickets[i]);
    for (std::size_t i = 0; i < tickets.size(); ++i) {
        SCOPED_TRACE(i);
        const DecodeResult result = pool.wait(tickets[i]);
        if (i % 2 == 0) {
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.error, kCancelledReason);
            EXPECT_TRUE(result.samples.empty());
        } else {
            EXPECT_TRUE(result.ok) << result.error;
            EXPECT_EQ(result.samples, expected.samples);
        }
    }
}

// A system that grants only so many threads: startsLeft of them, then none.
std::atomic<int> startsLeft{0};
std::atomic<int> startsAsked{0};
bool startSomeThreads(void (*body)(void*), void* context) {
    ++startsAsked;
    if (startsLeft.fetch_sub(1) <= 0) return false;
    return startDecodeThread(body, context);
}

// The pool's threads end once they find nothing to do; they end on their own after the last
// result is taken, so this waits for them, within a generous bound.
bool threadsEnd(DecodePool* pool) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pool->threadCount() != 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(DecodePoolTest, ThreadsThatCannotStartAreDoneWithoutDownToTheCallersOwn) {
    TempDir dir;
    const std::vector<std::string> paths = mixedBank(dir);
    std::vector<DecodeResult> alone;
    for (const std::string& path : paths) alone.push_back(decodeSoundFile({path, kMixer, 1024}));

    for (int granted : {0, 1, 3}) {
        SCOPED_TRACE(std::to_string(granted) + " threads granted");
        startsLeft = granted;
        startsAsked = 0;
        DecodePool pool(8, startSomeThreads);
        std::vector<DecodeRequest> batch;
        for (const std::string& path : paths) batch.push_back({path, kMixer, 1024});
        const std::vector<DecodeTicket> tickets = pool.submit(std::move(batch));
        EXPECT_EQ(pool.threadCount(), unsigned(granted));
        for (std::size_t i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(paths[i]);
            const DecodeResult result = pool.wait(tickets[i]);
            EXPECT_EQ(result.error, alone[i].error);
            EXPECT_EQ(result.samples, alone[i].samples);
        }
        // A refused start is not asked again and again while the same files wait.
        EXPECT_EQ(startsAsked.load(), granted + 1);
    }
}

TEST(DecodePoolTest, AnIdlePoolHoldsNoThreadAndStartsThemAgainForMoreFiles) {
    TempDir dir;
    const std::vector<std::string> paths = mixedBank(dir);
    DecodePool pool(4);
    EXPECT_EQ(pool.threadCount(), 0u);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<DecodeRequest> batch;
        for (const std::string& path : paths) batch.push_back({path, kMixer, 0});
        const std::vector<DecodeTicket> tickets = pool.submit(std::move(batch));
        EXPECT_EQ(pool.threadCount(), 4u);
        for (const DecodeTicket& ticket : tickets) pool.wait(ticket);
        EXPECT_TRUE(threadsEnd(&pool));
    }
    // One file needs one thread, not the pool's bound.
    const DecodeTicket one = pool.submit(DecodeRequest{paths.front(), kMixer, 0});
    EXPECT_LE(pool.threadCount(), 1u);
    EXPECT_TRUE(pool.wait(one).ok);
}

}  // namespace
