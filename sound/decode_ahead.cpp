#include "sound/decode_ahead.h"

#include <SDL_mixer.h>

#include <mutex>
#include <unordered_map>
#include <utility>

#include "decode/sound_paths.h"
#include "mixer/mixer_settings.h"
#include "mixer/sample_chunk.h"
#include "mixer/speaker_placement.h"
#include "sound/chunk_bank.h"
#include "sync/mutex.h"

namespace {

struct HandedAhead {
    DecodeRequest request;
    DecodeTicket ticket;
    FileIdentity identity;  // of the file, taken before it was handed to the pool
};

Mutex aheadMutex;
// By the name as the playlist writes it.
std::unordered_map<std::string, HandedAhead> ahead GUARDED_BY(aheadMutex);

bool sameRequest(const DecodeRequest& a, const DecodeRequest& b) {
    return a.path == b.path && a.mixer.rate == b.mixer.rate &&
           a.mixer.channels == b.mixer.channels && a.mixer.monoSlot == b.mixer.monoSlot &&
           a.mixer.stereoSlot == b.mixer.stereoSlot && a.leadSamples == b.leadSamples;
}

}  // namespace

DecodeRequest requestFor(const std::string& path, int rate, int channels) {
    // A mixer of more channels places each sound from the samples it expects the sound's in.
    return DecodeRequest{path, MixerFormat{rate, channels, kMonoPointSlot, kStereoPointSlot}};
}

void decodeAhead(const std::vector<std::string>& names) {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (!mixerFormat(&rate, &format, &channels) || format != kMixerFormat) return;
    MutexLock lock(aheadMutex);
    std::vector<std::string> handed;
    std::vector<DecodeRequest> requests;
    for (std::string name : names) {
        if (ahead.count(name) != 0) continue;
        const std::string path = soundFilePath(name);
        const FileIdentity identity = fileIdentity(path);
        if (chunkbank.getChunk(&name) != nullptr) {
            // A file the bank holds is decoded again only when it changed on disk, as load
            // decides for a reload.
            const std::shared_ptr<DecodedSamples> kept = chunkbank.findSamples(name);
            if (kept == nullptr || kept->identity == identity) continue;
        }
        requests.push_back(requestFor(path, rate, channels));
        ahead.emplace(name, HandedAhead{requests.back(), nullptr, identity});
        handed.push_back(std::move(name));
    }
    if (requests.empty()) return;
    // Queued together, so that the pool's threads wake once for the lot.
    std::vector<DecodeTicket> tickets = sharedDecodePool().submit(std::move(requests));
    for (std::size_t i = 0; i < handed.size(); ++i) ahead[handed[i]].ticket = std::move(tickets[i]);
}

DecodeResult takeDecoded(const std::string& name, const DecodeRequest& request,
                         FileIdentity* identity) {
    DecodeTicket ticket;
    {
        MutexLock lock(aheadMutex);
        auto found = ahead.find(name);
        if (found != ahead.end()) {
            // A file that changed place since it was handed ahead is decoded again from there.
            if (sameRequest(found->second.request, request)) {
                ticket = std::move(found->second.ticket);
                *identity = found->second.identity;
            } else {
                sharedDecodePool().cancel(found->second.ticket);
            }
            ahead.erase(found);
        }
    }
    // A file not handed ahead is decoded here rather than queued behind those that were.
    if (!ticket) {
        *identity = fileIdentity(request.path);
        return decodeSoundFile(request);
    }
    return sharedDecodePool().wait(ticket);
}

bool isHandedAhead(const std::string& name) {
    MutexLock lock(aheadMutex);
    return ahead.count(name) != 0;
}

void dropDecodedAhead() {
    std::unordered_map<std::string, HandedAhead> dropped;
    {
        MutexLock lock(aheadMutex);
        dropped.swap(ahead);
    }
    if (dropped.empty()) return;
    DecodePool& pool = sharedDecodePool();
    for (auto& entry : dropped) pool.cancel(entry.second.ticket);
}
