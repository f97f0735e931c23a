// The plain pass the start-up figures are held against: read the file block by block and look at
// every byte once (counting the characters the playlist's grammar cuts at), then print the counts
// so the pass cannot be left out. Nothing is kept: this is the least any reader of the file pays.
//
//   ref_scan FILE
#include <cstddef>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ref_scan FILE\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::size_t counts[256] = {};
    std::size_t bytes = 0;
    static unsigned char block[1 << 16];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        for (std::size_t i = 0; i < got; ++i) ++counts[block[i]];
        bytes += got;
    }
    std::fclose(file);

    std::printf("%zu bytes, %zu ';', %zu '=', %zu '(', %zu '\"', %zu lines\n", bytes, counts[';'],
                counts['='], counts['('], counts['"'], counts['\n']);
    return 0;
}
