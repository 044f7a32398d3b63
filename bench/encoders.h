// Everything the benchmark times, behind one signature: this library on a named path, the
// peers wrapped in a plain loop over blocks, and a copy of the image as the bandwidth bound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "front/dispatch.h"
#include "image/texture.h"

namespace bcforge::bench {

// The tool's vocabulary: names (format_label in tables), block and texel bytes.
using tools::BlockFormat;

// What the format's encoders read: RGB8 or RGBA8.
constexpr int texel_bytes(BlockFormat format) { return tools::format_info(format).texel_bytes; }

const char* simd_level_name(SimdLevel level);

enum class EncoderKind {
    library,  // this library through encode_*_image
    peer,     // another encoder, block by block
    copy,     // memcpy of the source: no encoded output
    processes,  // the library's best path on one thread in each of the row's many processes
};

// Encodes src (width x height texels of the format's layout) into dst, which holds
// (width / 4) * (height / 4) blocks (for copy: as many bytes as the source). Runs on the
// OpenMP runtime's default team, as the library does. Only the library reads level.
using EncodeImageFn = void (*)(SimdLevel level, const uint8_t* src, int32_t width, int32_t height,
                               uint8_t* dst);

struct Encoder {
    std::string name;
    EncoderKind kind = EncoderKind::library;
    EncodeImageFn encode = nullptr;
    SimdLevel level = SimdLevel::scalar;
    bool scalar_reference = false;  // the library's scalar row: what ratios and bytes compare with
    bool level_below = false;       // the library's next narrower level beside a level above AVX2

    void operator()(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst) const
    {
        encode(level, src, width, height, dst);
    }
};

// The library's best and scalar paths (and below a level wider than AVX2, the AVX2 level too),
// then the peers that have the format, then the copy.
std::vector<Encoder> encoders_for(BlockFormat format);

size_t output_bytes(BlockFormat format, const Encoder& encoder, int32_t width, int32_t height);

} // namespace bcforge::bench
