// bcforge_level_rates: how fast one kernel level encodes given images on one thread, the same
// program natively and (built with emscripten) under Node, so that bench/node_bench.mjs can set
// WebAssembly's levels beside the native ones on the same texels and in the same harness.
//
//   bcforge_level_rates FORMAT LEVEL MIN_SECONDS FILE...
//
// FORMAT bc1, bc5 or bc7; LEVEL scalar, sse41, avx2, neon or simd128 (one this build and
// processor have); each FILE a raw image: width and height as little-endian 32-bit numbers,
// then the texels in the format's layout (RGB8 for BC1 and BC5, RGBA8 for BC7). Every image is
// encoded once, then the whole set again and again until MIN_SECONDS have passed. Prints one
// JSON object: the texels of one pass over the set, the seconds of a pass, and a hash of the
// output bytes of every image (the same for every level, or the run is wrong).
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(_OPENMP)
#include <omp.h>
#endif

#include "front/dispatch.h"

namespace {

using bcforge::SimdLevel;
using EncodeImage = void (*)(SimdLevel, const uint8_t*, int32_t, int32_t, int32_t, uint8_t*);

struct Format {
    const char* name;
    int texel_bytes;
    int block_bytes;
    EncodeImage encode;
};

const Format kFormats[] = {
    {"bc1", 3, 8, bcforge::encode_bc1_image},
    {"bc5", 3, 16, bcforge::encode_bc5_image},
    {"bc7", 4, 16, bcforge::encode_bc7_image},
};

struct Level {
    const char* name;
    SimdLevel level;
};

const Level kLevels[] = {
    {"scalar", SimdLevel::scalar}, {"sse41", SimdLevel::sse41},     {"avx2", SimdLevel::avx2},
    {"neon", SimdLevel::neon},     {"simd128", SimdLevel::simd128},
};

struct Image {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> texels, blocks;
};

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool read_image(const char* path, const Format& f, Image& image)
{
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        std::fprintf(stderr, "bcforge_level_rates: cannot open %s\n", path);
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
    if (bytes.size() >= 8) {
        image.width = int32_t(le32(bytes.data()));
        image.height = int32_t(le32(bytes.data() + 4));
    }
    if (bytes.size() < 8 || image.width <= 0 || image.height <= 0 ||
        bytes.size() - 8 != size_t(image.width) * size_t(image.height) * size_t(f.texel_bytes)) {
        std::fprintf(stderr, "bcforge_level_rates: %s is no raw %s image\n", path, f.name);
        return false;
    }
    image.texels.assign(bytes.begin() + 8, bytes.end());
    image.blocks.resize(size_t(image.width / 4) * size_t(image.height / 4) * size_t(f.block_bytes));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: bcforge_level_rates bc1|bc5|bc7 LEVEL MIN_SECONDS FILE...\n");
        return 2;
    }
    const Format* format = nullptr;
    for (const Format& f : kFormats)
        if (std::strcmp(argv[1], f.name) == 0) format = &f;
    const Level* level = nullptr;
    for (const Level& l : kLevels)
        if (std::strcmp(argv[2], l.name) == 0) level = &l;
    if (!format || !level) {
        std::fprintf(stderr, "bcforge_level_rates: unknown format %s or level %s\n", argv[1], argv[2]);
        return 2;
    }
    if (!bcforge::simd_level_supported(level->level)) {
        std::fprintf(stderr, "bcforge_level_rates: this build or processor has no %s level\n", level->name);
        return 3;
    }
#if defined(_OPENMP)
    omp_set_num_threads(1);  // one thread natively too, as every WebAssembly call runs
#endif
    const double min_seconds = std::atof(argv[3]);
    std::vector<Image> images(size_t(argc - 4));
    int64_t texels = 0;
    for (int i = 4; i < argc; ++i) {
        Image& image = images[size_t(i - 4)];
        if (!read_image(argv[i], *format, image))
            return 1;
        texels += int64_t(image.width) * image.height;
    }

    const auto pass = [&] {
        for (Image& image : images)
            format->encode(level->level, image.texels.data(), image.width, image.height, 0, image.blocks.data());
    };
    pass();  // warm: caches, and in WebAssembly the engine's optimising compiler
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    int passes = 0;
    double seconds = 0;
    do {
        pass();
        ++passes;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < min_seconds);

    uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a over every image's blocks
    for (const Image& image : images)
        for (uint8_t b : image.blocks)
            hash = (hash ^ b) * 0x100000001b3ull;
    std::printf("{\"format\": \"%s\", \"level\": \"%s\", \"texels\": %" PRId64 ", \"passes\": %d, "
                "\"seconds_per_pass\": %.9g, \"hash\": \"%016" PRIx64 "\"}\n",
                format->name, level->name, texels, passes, seconds / passes, hash);
    return 0;
}
