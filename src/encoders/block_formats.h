// Constants of the block formats themselves, as far as the encoders use them, shared by the
// encoders, the tool's decoders and the tests so that no two of them can disagree on a bit
// position or a weight. What only a decoder needs is in tools/codecs/decoder_tables.h.
#pragma once

#include <cstdint>

namespace bcforge {

constexpr int kBlockTexels = 16;

// ---- BC1: two RGB565 endpoints and sixteen 2-bit indices -------------------------------
constexpr int kBc1BlockBytes = 8;

constexpr uint32_t rgb565_red(uint32_t c) { return (c >> 11) & 31u; }
constexpr uint32_t rgb565_green(uint32_t c) { return (c >> 5) & 63u; }
constexpr uint32_t rgb565_blue(uint32_t c) { return c & 31u; }

// Bit replication from 5 or 6 bits to 8, as every decoder expands endpoints.
constexpr int expand5(uint32_t v) { return int((v << 3) | (v >> 2)); }
constexpr int expand6(uint32_t v) { return int((v << 2) | (v >> 4)); }

// Nearest 5- or 6-bit value of an 8-bit channel.
constexpr uint32_t quantize5(int v) { return uint32_t((31 * v + 127) / 255); }
constexpr uint32_t quantize6(int v) { return uint32_t((63 * v + 127) / 255); }

constexpr uint16_t pack_rgb565(int r, int g, int b)
{
    return uint16_t((quantize5(r) << 11) | (quantize6(g) << 5) | quantize5(b));
}

// ---- BC4: two 8-bit endpoints and sixteen 3-bit codes ----------------------------------
constexpr int kBc4BlockBytes = 8;
constexpr int kBc5BlockBytes = 2 * kBc4BlockBytes;
// BC3: a BC4 block of alpha, then a BC1 block of colour (always read in four-colour mode).
constexpr int kBc3BlockBytes = kBc4BlockBytes + kBc1BlockBytes;

// ---- BC7 -------------------------------------------------------------------------------
constexpr int kBc7BlockBytes = 16;

// 4-bit interpolation weights of BC7 (sum to 64 with their mirror).
constexpr int32_t kBc7Weights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

constexpr int bc7_interpolate(int e0, int e1, int32_t weight)
{
    return ((64 - weight) * e0 + weight * e1 + 32) >> 6;
}

// Mode 6 field positions in the 128-bit block (bit 0 = lowest bit of byte 0).
constexpr int kBc7Mode6ModeBits = 7;      // bits 0-6: value 64
constexpr int kBc7Mode6EndpointShift = 7; // R0 R1 G0 G1 B0 B1 A0 A1, 7 bits each
constexpr int kBc7Mode6EndpointBits = 7;
constexpr int kBc7Mode6P0Bit = 63;
constexpr int kBc7Mode6P1Bit = 64;
constexpr int kBc7Mode6IndexBit = 65;     // texel 0: 3 bits, then 4 bits per texel

// First bit of endpoint e's 7-bit field of channel c (R, G, B, A), and of texel k's index.
constexpr int bc7_mode6_endpoint_bit(int e, int c)
{
    return kBc7Mode6EndpointShift + kBc7Mode6EndpointBits * (2 * c + e);
}
constexpr int bc7_mode6_index_bit(int k) { return k == 0 ? kBc7Mode6IndexBit : kBc7Mode6IndexBit + 4 * k - 1; }

// Palettes as the decoders build them. BC1's four-colour mode (color0 > color1) puts the two
// thirds between the endpoints, rounded; BC4's eight-value mode (endpoint 0 > endpoint 1) has
// six interpolated values. The encoders use no other mode.
constexpr int bc1_third(int near_end, int far_end) { return (2 * near_end + far_end + 1) / 3; }
constexpr int bc4_seventh(int e0, int e1, int code) { return ((8 - code) * e0 + (code - 1) * e1 + 3) / 7; }

} // namespace bcforge
