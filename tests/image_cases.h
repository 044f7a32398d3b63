// The three formats as whole-image calls (the six exports and the per-level entry points), the
// exact buffer sizes a call may touch, and test images that reach both the solid and the full
// path of every encoder. Shared by the reliability tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "bcforge.h"
#include "front/dispatch.h"
#include "test_support.h"

namespace bcforge_test {

struct ImageFormat {
    const char* name;
    int texel_bytes;
    int block_bytes;
    void (*plain)(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst);
    void (*ex)(const uint8_t* src, int32_t width, int32_t height, int32_t threshold, uint8_t* dst);
    void (*image)(bcforge::SimdLevel level, const uint8_t* src, int32_t width, int32_t height,
                  int32_t threshold, uint8_t* dst);
};

inline void PrintTo(const ImageFormat& f, std::ostream* os) { *os << f.name; }

inline const std::vector<ImageFormat>& image_formats()
{
    static const std::vector<ImageFormat> formats = {
        {"bc1", 3, 8, encode_bc1, encode_bc1_ex, bcforge::encode_bc1_image},
        {"bc5", 3, 16, encode_bc5, encode_bc5_ex, bcforge::encode_bc5_image},
        {"bc7", 4, 16, encode_bc7_rgba, encode_bc7_rgba_ex, bcforge::encode_bc7_image},
    };
    return formats;
}

// Every path this processor can run, scalar first.
inline std::vector<bcforge::SimdLevel> simd_levels()
{
    std::vector<bcforge::SimdLevel> levels;
    for (bcforge::SimdLevel l : bcforge::kSimdLevels)
        if (bcforge::simd_level_supported(l)) levels.push_back(l);
    return levels;
}

// A test's way into the library: the exports (on the widest level this processor has), or one
// level's entry point. Tests that run once per path skip, saying so, a level this processor
// lacks (BCFORGE_SKIP_UNSUPPORTED in their SetUp).
struct Path {
    const char* name;  // a test name's last part
    bool exports;
    bcforge::SimdLevel level;
};

inline void PrintTo(const Path& p, std::ostream* os) { *os << p.name; }

inline const char* level_name(bcforge::SimdLevel level)
{
    switch (level) {
    case bcforge::SimdLevel::scalar: return "scalar";
    case bcforge::SimdLevel::sse41: return "sse41";
    case bcforge::SimdLevel::avx2: return "avx2";
    case bcforge::SimdLevel::neon: return "neon";
    case bcforge::SimdLevel::avx512: return "avx512";
    }
    return "unknown";
}

// Every level this build has, scalar first, supported here or not.
inline std::vector<Path> level_paths()
{
    std::vector<Path> paths;
    for (bcforge::SimdLevel l : bcforge::kSimdLevels) paths.push_back({level_name(l), false, l});
    return paths;
}

// The exports, then every level.
inline std::vector<Path> all_paths()
{
    std::vector<Path> paths = {{"exports", true, bcforge::SimdLevel::scalar}};
    for (const Path& p : level_paths()) paths.push_back(p);
    return paths;
}

#define BCFORGE_SKIP_UNSUPPORTED(path)                                                         \
    if (!(path).exports && !bcforge::simd_level_supported((path).level))                       \
    GTEST_SKIP() << "this processor lacks the " << (path).name << " level"

inline size_t whole_blocks(int32_t width, int32_t height)
{
    return width < 4 || height < 4 ? 0 : size_t(width / 4) * size_t(height / 4);
}

// The least source a call may be given: up to the last texel of the last whole block.
inline size_t minimal_source_bytes(const ImageFormat& f, int32_t width, int32_t height)
{
    if (whole_blocks(width, height) == 0) return 0;
    const size_t texels = (size_t(4 * (height / 4)) - 1) * size_t(width) + size_t(4 * (width / 4));
    return texels * size_t(f.texel_bytes);
}

inline size_t output_bytes(const ImageFormat& f, int32_t width, int32_t height)
{
    return whole_blocks(width, height) * size_t(f.block_bytes);
}

// An image (or its first count bytes) whose blocks cycle through flat, near-flat, gradient and
// noise, so that the solid and the full path of every encoder run at every position of a row.
inline void fill_test_image(uint8_t* bytes, size_t count, int32_t width, int texel_bytes, uint64_t seed)
{
    Rng rng(seed);
    const size_t pitch = size_t(width) * size_t(texel_bytes);
    for (size_t i = 0; i < count; ++i) {
        const size_t y = i / pitch, x = (i % pitch) / size_t(texel_bytes);
        const size_t channel = i % size_t(texel_bytes);
        switch ((x / 4 + 3 * (y / 4) + seed) % 4) {
        case 0: bytes[i] = uint8_t(seed * 37 + channel * 91); break;
        case 1: bytes[i] = uint8_t(100 + channel * 40 + rng.below(3)); break;
        case 2: bytes[i] = uint8_t(x * 9 + y * 5 + channel * 50); break;
        default: bytes[i] = rng.byte(); break;
        }
    }
}

inline std::vector<uint8_t> test_image(int32_t width, int32_t height, int texel_bytes, uint64_t seed)
{
    std::vector<uint8_t> image(size_t(width) * size_t(height) * size_t(texel_bytes));
    fill_test_image(image.data(), image.size(), width, texel_bytes, seed);
    return image;
}

} // namespace bcforge_test
