#include "colour_space.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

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

uint32_t float_bits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The thresholds as floats (the least float at or above each), and where to start looking for
// a positive float's byte: the byte of the least float of its bucket, the floats that share
// their top 16 bits. A bucket spans under 1 % of its value and holds at most one threshold (the
// encoded value moves by less than 1 over it), so one comparison from there finds the byte;
// the tests compare every threshold's neighbours with the transfer function.
constexpr int kBucketShift = 16;
struct EncodeTables {
    std::array<float, 256> thresholds;
    std::vector<uint8_t> start;  // by bucket, up to the one of thresholds[255]
};

const EncodeTables& encode_tables()
{
    static const EncodeTables tables = [] {
        EncodeTables e;
        const std::array<double, 256>& t = encode_thresholds();
        e.thresholds[0] = -1.0f;
        for (size_t v = 1; v < 256; ++v) {
            float f = float(t[v]);
            if (double(f) < t[v]) f = std::nextafter(f, 2.0f);
            e.thresholds[v] = f;
        }
        e.start.resize((float_bits(e.thresholds[255]) >> kBucketShift) + 1);
        int v = 0;
        for (uint32_t bucket = 0; bucket < e.start.size(); ++bucket) {
            float least;
            const uint32_t bits = bucket << kBucketShift;
            std::memcpy(&least, &bits, sizeof least);
            while (v < 255 && least >= e.thresholds[size_t(v + 1)]) ++v;
            e.start[bucket] = uint8_t(v);
        }
        return e;
    }();
    return tables;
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

namespace {

// The largest v whose threshold the value reaches: the encoded value rounded to nearest, found
// from a table instead of a power per texel. (A double reaches a threshold exactly when the
// float does reach the least float at or above it.)
inline uint8_t encode(const EncodeTables& e, float linear)
{
    if (!(linear > 0.0f)) return 0;
    if (linear >= e.thresholds[255]) return 255;
    const int v = e.start[float_bits(linear) >> kBucketShift];
    return uint8_t(v + (linear >= e.thresholds[size_t(v + 1)]));
}

} // namespace

uint8_t linear_to_srgb(float linear)
{
    return encode(encode_tables(), linear);
}

void linear_to_srgb(const float* linear, size_t count, uint8_t* out)
{
    const EncodeTables& e = encode_tables();
    for (size_t i = 0; i < count; ++i) out[i] = encode(e, linear[i]);
}

uint8_t linear_to_srgb_exact(float linear)
{
    const double l = linear <= 0.0f ? 0.0 : linear >= 1.0f ? 1.0 : double(linear);
    return uint8_t(std::floor(encode_srgb(l) * 255.0 + 0.5));
}

} // namespace bcforge::tools
