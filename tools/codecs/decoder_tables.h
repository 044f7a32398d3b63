// What only a decoder needs on top of the encoders' format constants: the modes the encoders
// never write (BC1's three-colour and BC4's six-value palettes, BC7 modes other than 6) with
// their partitions, anchors and 2- and 3-bit weights.
#pragma once

#include <cstdint>

#include "encoders/block_formats.h"

namespace bcforge {

// 2- and 3-bit interpolation weights of BC7 (the 4-bit ones are in block_formats.h).
constexpr int32_t kBc7Weights2[4] = {0, 21, 43, 64};
constexpr int32_t kBc7Weights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};

// BC1's three-colour mode (color0 <= color1): the rounded-down midpoint and transparent black.
// BC4's six-value mode (endpoint 0 <= endpoint 1): four interpolated values plus 0 and 255.
constexpr int bc1_half(int e0, int e1) { return (e0 + e1) / 2; }
constexpr int bc4_fifth(int e0, int e1, int code) { return ((6 - code) * e0 + (code - 1) * e1 + 2) / 5; }

// ---- BC7: all eight modes ----------------------------------------------------------------
// Layout of each mode, in the order its fields follow the unary mode prefix. Endpoint p-bits
// are one per endpoint; shared p-bits one per subset.
struct Bc7ModeLayout {
    int subsets;
    int partition_bits;
    int rotation_bits;
    int index_selection_bits;
    int color_bits;
    int alpha_bits;
    int endpoint_pbits;
    int shared_pbits;
    int index_bits;
    int secondary_index_bits;
};

constexpr Bc7ModeLayout kBc7Modes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0},
    {2, 6, 0, 0, 6, 0, 0, 1, 3, 0},
    {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0},
    {1, 0, 2, 1, 5, 6, 0, 0, 2, 3},
    {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0},
    {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

// Subset of each texel for the 64 two-subset and 64 three-subset partitions: 2 bits per
// texel, texel 0 in the lowest bits.
constexpr uint32_t kBc7Partitions2[64] = {
    0x50505050, 0x40404040, 0x54545454, 0x54505040, 0x50404000, 0x55545450,
    0x55545040, 0x54504000, 0x50400000, 0x55555450, 0x55544000, 0x54400000,
    0x55555440, 0x55550000, 0x55555500, 0x55000000, 0x55150100, 0x00004054,
    0x15010000, 0x00405054, 0x00004050, 0x15050100, 0x05010000, 0x40505054,
    0x00404050, 0x05010100, 0x14141414, 0x05141450, 0x01155440, 0x00555500,
    0x15014054, 0x05414150, 0x44444444, 0x55005500, 0x11441144, 0x05055050,
    0x05500550, 0x11114444, 0x41144114, 0x44111144, 0x15055054, 0x01055040,
    0x05041050, 0x05455150, 0x14414114, 0x50050550, 0x41411414, 0x00141400,
    0x00041504, 0x00105410, 0x10541000, 0x04150400, 0x50410514, 0x41051450,
    0x05415014, 0x14054150, 0x41050514, 0x41505014, 0x40011554, 0x54150140,
    0x50505500, 0x00555050, 0x15151010, 0x54540404,
};

constexpr uint32_t kBc7Partitions3[64] = {
    0xAA685050, 0x6A5A5040, 0x5A5A4200, 0x5450A0A8, 0xA5A50000, 0xA0A05050,
    0x5555A0A0, 0x5A5A5050, 0xAA550000, 0xAA555500, 0xAAAA5500, 0x90909090,
    0x94949494, 0xA4A4A4A4, 0xA9A59450, 0x2A0A4250, 0xA5945040, 0x0A425054,
    0xA5A5A500, 0x55A0A0A0, 0xA8A85454, 0x6A6A4040, 0xA4A45000, 0x1A1A0500,
    0x0050A4A4, 0xAAA59090, 0x14696914, 0x69691400, 0xA08585A0, 0xAA821414,
    0x50A4A450, 0x6A5A0200, 0xA9A58000, 0x5090A0A8, 0xA8A09050, 0x24242424,
    0x00AA5500, 0x24924924, 0x24499224, 0x50A50A50, 0x500AA550, 0xAAAA4444,
    0x66660000, 0xA5A0A5A0, 0x50A050A0, 0x69286928, 0x44AAAA44, 0x66666600,
    0xAA444444, 0x54A854A8, 0x95809580, 0x96969600, 0xA85454A8, 0x80959580,
    0xAA141414, 0x96960000, 0xAAAA1414, 0xA05050A0, 0xA0A5A5A0, 0x96000000,
    0x40804080, 0xA9A8A9A8, 0xAAAAAA44, 0x2A4A5254,
};

// Anchor texels (whose index drops its top bit) besides texel 0, which anchors subset 0
// always: subset 1 of the two-subset partitions, subsets 1 and 2 of the three-subset ones.
constexpr uint8_t kBc7Anchor2Subset1[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 2, 8, 2, 2, 8, 8, 15, 2, 8, 2, 2, 8, 8, 2, 2,
    15, 15, 6, 8, 2, 8, 15, 15, 2, 8, 2, 2, 2, 15, 15, 6,
    6, 2, 6, 8, 15, 15, 2, 2, 15, 15, 15, 15, 15, 2, 2, 15,
};

constexpr uint8_t kBc7Anchor3Subset1[64] = {
    3, 3, 15, 15, 8, 3, 15, 15, 8, 8, 6, 6, 6, 5, 3, 3,
    3, 3, 8, 15, 3, 3, 6, 10, 5, 8, 8, 6, 8, 5, 15, 15,
    8, 15, 3, 5, 6, 10, 8, 15, 15, 3, 15, 5, 15, 15, 15, 15,
    3, 15, 5, 5, 5, 8, 5, 10, 5, 10, 8, 13, 15, 12, 3, 3,
};

constexpr uint8_t kBc7Anchor3Subset2[64] = {
    15, 8, 8, 3, 15, 15, 3, 8, 15, 15, 15, 15, 15, 15, 15, 8,
    15, 8, 15, 3, 15, 8, 15, 8, 3, 15, 6, 10, 15, 15, 10, 8,
    15, 3, 15, 10, 10, 8, 9, 10, 6, 15, 8, 15, 3, 6, 6, 8,
    15, 3, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3, 15, 15, 8,
};

constexpr int bc7_subset(int subsets, int partition, int texel)
{
    return subsets == 1 ? 0
         : int(((subsets == 2 ? kBc7Partitions2 : kBc7Partitions3)[partition] >> (2 * texel)) & 3u);
}

constexpr bool bc7_is_anchor(int subsets, int partition, int texel)
{
    return texel == 0
        || (subsets == 2 && texel == kBc7Anchor2Subset1[partition])
        || (subsets == 3 && (texel == kBc7Anchor3Subset1[partition] || texel == kBc7Anchor3Subset2[partition]));
}

// An endpoint of `bits` bits (p-bit included) widened to 8 by repeating its top bits.
constexpr int bc7_expand(int value, int bits)
{
    const int v = value << (8 - bits);
    return v | (v >> bits);
}

} // namespace bcforge
