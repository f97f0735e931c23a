// The least start-up can cost once the tree is in memory: allocate BYTES of heap in blocks of a
// wrapper node's size (56 bytes, which the C library keeps in 64-byte chunks) and keep them all,
// as growing the songs' trees does, then print how long that took. The pages are new to the
// process, so the kernel has to provide every one of them, as it does for the program.
//
//   ref_alloc BYTES
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ref_alloc BYTES\n");
        return 2;
    }
    const std::size_t blocks = std::strtoull(argv[1], nullptr, 10) / 64;
    const auto start = std::chrono::steady_clock::now();
    std::vector<char*> kept;
    kept.reserve(blocks);
    for (std::size_t i = 0; i < blocks; ++i) {
        char* block = static_cast<char*>(std::malloc(56));
        if (block == nullptr) return 1;
        block[0] = static_cast<char>(i);
        kept.push_back(block);
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu blocks in %.1f ms\n", blocks, ms);
    return 0;
}
