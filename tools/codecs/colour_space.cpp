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
    const double l = linear <= 0.0f ? 0.0 : linear >= 1.0f ? 1.0 : double(linear);
    return uint8_t(std::floor(encode_srgb(l) * 255.0 + 0.5));
}

uint8_t unit_to_byte(float value)
{
    const double v = value <= 0.0f ? 0.0 : value >= 1.0f ? 1.0 : double(value);
    return uint8_t(std::floor(v * 255.0 + 0.5));
}

} // namespace bcforge::tools
