// What is done to an image before its chain is filtered and its blocks encoded: its channels
// rearranged (--swizzle), green inverted (--flip-y: normal maps between the two conventions of y),
// and a new size (--resize, --max-size, --pow2). Pure functions over images.
#pragma once

#include "texture.h"

#include <cstdint>
#include <string>

namespace bcforge::tools {

// Each output channel (R, G, B, A) from a source channel 0 to 3, or the constant 0 or 1.
constexpr uint8_t kSwizzleZero = 4, kSwizzleOne = 5;
struct Swizzle {
    uint8_t source[4] = {0, 1, 2, 3};
};

// Four of r, g, b, a, 0 and 1 (any case), one per output channel: "rgb1", "bgra", "rrr1".
bool parse_swizzle(const std::string& text, Swizzle& out);
bool is_identity(const Swizzle& swizzle);

// The channels rearranged in place. The image has alpha unless its alpha is 1 or a source's
// missing alpha (the file's has_alpha is kept for alpha from alpha, true for any other source).
void apply_swizzle(Image& img, const Swizzle& swizzle);

// Green inverted (255 - g): a normal map's y between the +Y and -Y conventions.
void flip_green(Image& img);

// The size an image is brought to before anything else: exactly width x height (--resize), else
// each side rounded to its nearest power of two, the larger on a tie (--pow2), then both sides
// scaled down alike so that the larger is at most max_size (--max-size; by halving with pow2, so
// they stay powers of two; else rounded to nearest, at least 1). Zero fields ask for nothing.
struct SizeRule {
    uint32_t width = 0, height = 0;
    uint32_t max_size = 0;
    bool pow2 = false;
};
void target_size(uint32_t width, uint32_t height, const SizeRule& rule, uint32_t& out_width, uint32_t& out_height);

} // namespace bcforge::tools
