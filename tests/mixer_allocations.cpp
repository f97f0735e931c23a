// A library the allocation test preloads into the program to count the memory allocated and freed
// on the mixer's thread, which its rules forbid (mixer/mixer_engine.h): the audio callback that
// SDL_mixer hands SDL (SDL_OpenAudio is taken over to wrap it) is marked while it runs, so that
// everything allocated while a buffer is mixed is counted, SDL_mixer's own work included, from the
// first buffer until the mixer closes. What the device's driver does with the buffer afterwards,
// on the same thread, is not the mix: the disk driver that stands in for a device here allocates
// its file's buffer on its first write, which no sound card's driver does. At exit the
// counts go to the file QUELLVAR_TEST_ALLOCATIONS names, as "buffers N\nallocations N\n" and one
// line per library that allocated ("in /path/libX.so +OFFSET N", the caller's offset in it in
// decimal, for addr2line), written without allocating.
#include <SDL_mixer.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* memory);
}

namespace {

// In the static block of thread-local storage, so that reading it never allocates.
__attribute__((tls_model("initial-exec"))) thread_local bool onMixerThread = false;

std::atomic<long> buffers{0};
// Set once the mixer closes: what the thread frees as it ends is not the mix's.
std::atomic<bool> closing{false};
std::atomic<long> allocations{0};

// Where the allocations came from: the return addresses of the first calls, told apart by the
// library they lie in at exit.
constexpr int kCallers = 64;
std::atomic<void*> callers[kCallers];
std::atomic<long> callerCounts[kCallers];

void count(void* caller) {
    if (closing.load()) return;
    ++allocations;
    for (int i = 0; i < kCallers; ++i) {
        void* expected = nullptr;
        if (callers[i].load() == caller || callers[i].compare_exchange_strong(expected, caller) ||
            expected == caller) {
            ++callerCounts[i];
            return;
        }
    }
}

void (*realCallback)(void*, Uint8*, int) = nullptr;

void markedCallback(void* data, Uint8* stream, int bytes) {
    onMixerThread = true;
    ++buffers;
    if (realCallback != nullptr) realCallback(data, stream, bytes);
    onMixerThread = false;
}

void writeText(int fd, const char* text) {
    if (write(fd, text, std::strlen(text)) < 0) return;
}

void writeNumber(int fd, long number) {
    char digits[24];
    int at = sizeof digits;
    digits[--at] = '\0';
    do {
        digits[--at] = char('0' + number % 10);
        number /= 10;
    } while (number > 0 && at > 0);
    writeText(fd, digits + at);
}

__attribute__((destructor)) void report() {
    const char* path = std::getenv("QUELLVAR_TEST_ALLOCATIONS");
    if (path == nullptr) return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    writeText(fd, "buffers ");
    writeNumber(fd, buffers.load());
    writeText(fd, "\nallocations ");
    writeNumber(fd, allocations.load());
    writeText(fd, "\n");
    for (int i = 0; i < kCallers && callers[i].load() != nullptr; ++i) {
        Dl_info info{};
        writeText(fd, "in ");
        writeText(fd, dladdr(callers[i].load(), &info) != 0 && info.dli_fname != nullptr
                          ? info.dli_fname
                          : "?");
        writeText(fd, " +");
        writeNumber(
            fd, long(static_cast<char*>(callers[i].load()) - static_cast<char*>(info.dli_fbase)));
        writeText(fd, " ");
        writeNumber(fd, callerCounts[i].load());
        writeText(fd, "\n");
    }
    close(fd);
}

}  // namespace

extern "C" int SDL_OpenAudio(SDL_AudioSpec* desired, SDL_AudioSpec* obtained) {
    static const auto real = reinterpret_cast<int (*)(SDL_AudioSpec*, SDL_AudioSpec*)>(
        dlsym(RTLD_NEXT, "SDL_OpenAudio"));
    realCallback = desired->callback;  // before any buffer: the device is not open yet
    desired->callback = markedCallback;
    return real(desired, obtained);
}

extern "C" void Mix_CloseAudio() {
    static const auto real = reinterpret_cast<void (*)()>(dlsym(RTLD_NEXT, "Mix_CloseAudio"));
    closing = true;
    real();
}

extern "C" void* malloc(std::size_t size) {
    if (onMixerThread) count(__builtin_return_address(0));
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t number, std::size_t size) {
    if (onMixerThread) count(__builtin_return_address(0));
    return __libc_calloc(number, size);
}

extern "C" void* realloc(void* memory, std::size_t size) {
    if (onMixerThread) count(__builtin_return_address(0));
    return __libc_realloc(memory, size);
}

extern "C" void free(void* memory) {
    if (onMixerThread && memory != nullptr) count(__builtin_return_address(0));
    __libc_free(memory);
}

extern "C" void* memalign(std::size_t alignment, std::size_t size) {
    if (onMixerThread) count(__builtin_return_address(0));
    return __libc_memalign(alignment, size);
}

extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size) {
    if (onMixerThread) count(__builtin_return_address(0));
    return __libc_memalign(alignment, size);
}

extern "C" int posix_memalign(void** memory, std::size_t alignment, std::size_t size) {
    if (onMixerThread) count(__builtin_return_address(0));
    *memory = __libc_memalign(alignment, size);
    return *memory != nullptr ? 0 : ENOMEM;
}
