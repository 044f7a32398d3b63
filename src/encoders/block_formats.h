// Constants of the block formats themselves, shared by the encoders, the tool's decoders and
// the tests so that no two of them can disagree on a bit position or a weight.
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

// ---- BC7 -------------------------------------------------------------------------------
constexpr int kBc7BlockBytes = 16;

// 2-, 3- and 4-bit interpolation weights of BC7 (sum to 64 with their mirror).
constexpr int32_t kBc7Weights2[4] = {0, 21, 43, 64};
constexpr int32_t kBc7Weights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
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

} // namespace bcforge
