/*
 * Keeps two stores of text behind one mutex. Lasting names are looked up by text in a map and by
 * number in a deque, where the number is the index; passing texts go round a ring of slots. The
 * top bit of a number tells which store a lookup goes to, and song positions hold numbers of the
 * lasting store.
 */
#include "mixer/scene_names.h"

#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "sync/mutex.h"

namespace {

Mutex namesMutex;
// A deque, so that the map's keys, which view its texts, never move.
std::deque<std::string> texts GUARDED_BY(namesMutex){std::string()};
std::unordered_map<std::string_view, std::uint32_t> numbers GUARDED_BY(namesMutex){
    {std::string_view(), 0}};
std::vector<std::uint32_t> songNames GUARDED_BY(namesMutex);  // by position

// Passing names are numbered from kPassingBit up, in turn, each kept in the slot of its number
// until the slot is given again.
constexpr std::uint32_t kPassingBit = 0x80000000u;
struct PassingName {
    std::uint32_t number = 0;
    std::string text;
};
std::vector<PassingName> passing GUARDED_BY(namesMutex);
std::uint32_t nextPassing GUARDED_BY(namesMutex) = 0;

std::uint32_t numberLocked(std::string_view name) REQUIRES(namesMutex) {
    auto found = numbers.find(name);
    if (found != numbers.end()) return found->second;
    texts.emplace_back(name);
    const std::uint32_t number = std::uint32_t(texts.size() - 1);
    // The key views the stored copy, not name, whose bytes belong to the caller and may not
    // outlive the call.
    numbers.emplace(texts.back(), number);
    return number;
}

}  // namespace

std::uint32_t sceneName(std::string_view name) {
    MutexLock lock(namesMutex);
    return numberLocked(name);
}

std::string sceneNameText(std::uint32_t number) {
    MutexLock lock(namesMutex);
    if ((number & kPassingBit) != 0) {
        if (passing.empty()) return std::string();
        const PassingName& name = passing[(number & ~kPassingBit) % kPassingNames];
        // Passing counts 5 and 4101 share slot 5, so only an equal number proves the text is still
        // this one's. An unused slot holds 0, which lacks the passing bit and never matches.
        return name.number == number ? name.text : std::string();
    }
    return number < texts.size() ? texts[number] : std::string();
}

std::uint32_t passingSceneName(std::string_view text) {
    MutexLock lock(namesMutex);
    if (passing.empty()) passing.resize(kPassingNames);
    const std::uint32_t count = nextPassing;
    // Wraps below the top bit; 4096 divides 2^31, so the slots stay in turn across the wrap.
    nextPassing = (nextPassing + 1) & ~kPassingBit;
    PassingName& name = passing[count % kPassingNames];
    name.number = count | kPassingBit;
    name.text.assign(text);
    return name.number;
}

void nameSceneSong(int position, std::string_view name) {
    if (position < 0) return;
    MutexLock lock(namesMutex);
    // Positions skipped get 0, the empty name.
    if (songNames.size() <= std::size_t(position)) songNames.resize(std::size_t(position) + 1, 0);
    songNames[std::size_t(position)] = numberLocked(name);
}

std::string sceneSongName(int position) {
    MutexLock lock(namesMutex);
    if (position < 0 || std::size_t(position) >= songNames.size()) return std::string();
    return texts[songNames[std::size_t(position)]];
}
