#include "colour_space.h"

#include <array>
#include <cmath>

namespace bcforge::tools {
namespace {

double decode_srgb(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double encode_srgb(double l)
{
    return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
}

const std::array<float, 256>& decode_table()
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) t[size_t(i)] = float(decode_srgb(i / 255.0));
        return t;
    }();
    return table;
}

// thresholds[v]: the least linear value that encodes to v or more, the decoded midpoint between
// v - 1 and v (v = 1 .. 255); thresholds[0] stands below every value.
const std::array<double, 256>& encode_thresholds()
{
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        t[0] = -1.0;
        for (int v = 1; v < 256; ++v) t[size_t(v)] = decode_srgb((v - 0.5) / 255.0);
        return t;
    }();
    return table;
}

} // namespace

const char* colour_space_name(ColourSpace space)
{
    return space == ColourSpace::srgb ? "srgb" : "linear";
}

float srgb_to_linear(uint8_t encoded)
{
    return decode_table()[encoded];
}

uint8_t linear_to_srgb(float linear)
{
    // The largest v whose threshold the value reaches: the encoded value rounded to nearest,
    // found by bisection instead of a power per texel.
    const std::array<double, 256>& t = encode_thresholds();
    const double l = double(linear);
    int v = 0;
    for (int step = 128; step > 0; step >>= 1)
        if (l >= t[size_t(v + step)]) v += step;
    return uint8_t(v);
}

uint8_t linear_to_srgb_exact(float linear)
{
    const double l = linear <= 0.0f ? 0.0 : linear >= 1.0f ? 1.0 : double(linear);
    return uint8_t(std::floor(encode_srgb(l) * 255.0 + 0.5));
}

uint8_t unit_to_byte(float value)
{
    const double v = value <= 0.0f ? 0.0 : value >= 1.0f ? 1.0 : double(value);
    return uint8_t(std::floor(v * 255.0 + 0.5));
}

} // namespace bcforge::tools
