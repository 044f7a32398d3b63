// Colour spaces of texel data: the sRGB transfer function and its inverse, exactly as the sRGB
// standard defines them, for filtering colour in linear light.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bcforge::tools {

enum class ColourSpace { linear, srgb };

// "linear" or "srgb".
const char* colour_space_name(ColourSpace space);

// An 8-bit sRGB-encoded value to linear light in [0, 1] (table of the exact function).
float srgb_to_linear(uint8_t encoded);

// Linear light in [0, 1] (clamped) to the nearest 8-bit sRGB-encoded value: the transfer
// function evaluated in double precision, then rounded to nearest. linear_to_srgb finds the
// same byte from a table of the 255 decoded midpoints; linear_to_srgb_exact evaluates the
// function itself (the reference the table is tested against).
uint8_t linear_to_srgb(float linear);
uint8_t linear_to_srgb_exact(float linear);

// linear_to_srgb of count values.
void linear_to_srgb(const float* linear, size_t count, uint8_t* out);

// Unit value in [0, 1] (clamped) to the nearest 8-bit value, halves rounded up: floor(v * 255 +
// 0.5) in double precision (the value is positive, so the conversion's truncation is the floor).
inline uint8_t unit_to_byte(float value)
{
    const double v = value <= 0.0f ? 0.0 : value >= 1.0f ? 1.0 : double(value);
    return uint8_t(v * 255.0 + 0.5);
}

} // namespace bcforge::tools
