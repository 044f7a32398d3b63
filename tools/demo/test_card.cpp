/*
 * Paints the card one texel at a time: make_test_card picks a painter from a 2x3 table by the
 * texel's position and hands it coordinates local to its panel. The painters write colour straight
 * into the image, and alpha is preset to opaque, so a painter touches it only to change it.
 * Colours come from the coordinates and fixed seeds alone, with no state carried between texels,
 * so the order of the loops does not affect the result.
 */
#include "test_card.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace bcforge::tools {
namespace {

// Must equal kTestCardPanelSize, from which callers work out panel positions. At 256, a
// panel-local x also fits a byte exactly, which the ramps rely on.
constexpr uint32_t kPanel = 256;

uint8_t clamp_byte(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); }

void hue_to_rgb(double hue, double value, uint8_t* rgb)
{
    // hue must not be negative. The whole part of h picks the ramp and the fraction f blends along
    // it: hue 0.25 gives h = 1.5, sector 1, f = 0.5, so {0.5, 1, 0}, or 128, 255, 0 at full value.
    // The modulo wraps hue 1 back to red.
    const double h = hue * 6.0;
    const int sector = int(h) % 6;
    const double f = h - std::floor(h);
    const double ramps[6][3] = {{1, f, 0}, {1 - f, 1, 0}, {0, 1, f}, {0, 1 - f, 1}, {f, 0, 1}, {1, 0, 1 - f}};
    for (int c = 0; c < 3; ++c) rgb[c] = clamp_byte(255.0 * value * ramps[sector][c]);
}

// Smooth lattice noise in [0, 1): hashed corners, smoothstep blend.
double lattice(int x, int y, uint32_t seed)
{
    // Unsigned arithmetic, so the products wrap by definition and negative coordinates hash too.
    uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return double(h & 0xFFFFFF) / double(0x1000000);
}

double value_noise(double x, double y, uint32_t seed)
{
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    // The blend has zero slope at both ends, so cells meet without visible creases; fx = 0.25
    // gives sx = 0.15625.
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double top = lattice(x0, y0, seed) * (1 - sx) + lattice(x0 + 1, y0, seed) * sx;
    const double bottom = lattice(x0, y0 + 1, seed) * (1 - sx) + lattice(x0 + 1, y0 + 1, seed) * sx;
    return top * (1 - sy) + bottom * sy;
}

double fractal(double x, double y, uint32_t seed)
{
    // Six octaves, with cells from 64 texels wide down to 2.
    double sum = 0, amplitude = 0.5, frequency = 1.0 / 64;
    for (int octave = 0; octave < 6; ++octave) {
        sum += amplitude * value_noise(x * frequency, y * frequency, seed + uint32_t(octave));
        amplitude *= 0.5;
        frequency *= 2;
    }
    // The amplitudes add up to 1/2 + 1/4 + ... + 1/64 = 63/64; dividing by that restores the range
    // [0, 1).
    return sum / (1 - 1.0 / 64);
}

void gradients(uint32_t x, uint32_t y, uint8_t* t)
{
    if (y < kPanel / 2) {
        hue_to_rgb(x / double(kPanel), 1.0 - y / double(kPanel), t);
    } else {
        const int band = int((y - kPanel / 2) / 32);  // grey, red, green, blue ramps
        const uint8_t v = uint8_t(x);
        t[0] = band == 0 || band == 1 ? v : 0;
        t[1] = band == 0 || band == 2 ? v : 0;
        t[2] = band == 0 || band == 3 ? v : 0;
    }
}

void edges(uint32_t x, uint32_t y, uint8_t* t)
{
    static const uint8_t kColours[4][3] = {{255, 255, 255}, {230, 30, 30}, {20, 40, 220}, {250, 210, 0}};
    const bool dark = ((x / 16) + (y / 16)) % 2 == 1;
    const uint8_t* c = kColours[(x / 64 + y / 64) % 4];
    for (int i = 0; i < 3; ++i) t[i] = dark ? 0 : c[i];
    if ((x + y) % 37 == 0 || x % 64 == 63) t[0] = t[1] = t[2] = 128;  // thin lines across the squares
}

void noise(uint32_t x, uint32_t y, uint8_t* t)
{
    const double base = fractal(x, y, 7), grain = lattice(int(x), int(y), 99) - 0.5;
    // Stays between about 0.19 and 0.91, so the colours below never reach the clamp.
    const double light = 0.55 + 0.6 * (base - 0.5) + 0.12 * grain;
    const double moss = fractal(x + 1000.0, y, 11);
    t[0] = clamp_byte(255 * light * (0.75 + 0.2 * moss));
    t[1] = clamp_byte(255 * light * (0.62 + 0.3 * moss));
    t[2] = clamp_byte(255 * light * 0.45);
}

void alpha_ramp(uint32_t x, uint32_t y, uint8_t* t)
{
    hue_to_rgb(y / double(kPanel), 0.9, t);
    t[3] = uint8_t(x);
}

void normal_sphere(uint32_t x, uint32_t y, uint8_t* t)
{
    // The half texel samples at texel centres. Radius 112 leaves a border of 16 on each side of
    // the sphere, filled with the flat normal, stored as 128, 128, 255.
    const double r = 112, dx = (x + 0.5 - kPanel / 2.0) / r, dy = (y + 0.5 - kPanel / 2.0) / r;
    const double d2 = dx * dx + dy * dy;
    double n[3] = {0, 0, 1};
    if (d2 < 1) {
        n[0] = dx;
        n[1] = -dy;  // green points up
        n[2] = std::sqrt(1 - d2);
    }
    for (int c = 0; c < 3; ++c) t[c] = clamp_byte((n[c] * 0.5 + 0.5) * 255);
}

void bars(uint32_t x, uint32_t y, uint8_t* t)
{
    if (y < kPanel / 2) {
        const uint32_t bar = x / 32;  // white, yellow, cyan, green, magenta, red, blue, black
        t[0] = (bar == 0 || bar == 1 || bar == 4 || bar == 5) ? 235 : 16;
        t[1] = (bar <= 3) ? 235 : 16;
        t[2] = (bar == 0 || bar == 2 || bar == 4 || bar == 6) ? 235 : 16;
    } else {
        // At x = 64 the period is 3: three white rows, then three black ones.
        const uint32_t period = 1u + (x / 32);  // lines 1 to 8 texels apart
        const bool on = ((y - kPanel / 2) / period) % 2 == 0;
        t[0] = t[1] = t[2] = on ? 255 : 0;
    }
}

} // namespace

Image make_test_card()
{
    using Panel = void (*)(uint32_t, uint32_t, uint8_t*);
    // The order must match TestCardPanel, row by row, or panel_x and panel_y would point at the
    // wrong panel.
    static const Panel kPanels[2][3] = {{gradients, edges, noise}, {alpha_ramp, normal_sphere, bars}};
    Image img;
    img.width = 3 * kPanel;
    img.height = 2 * kPanel;
    img.has_alpha = true;
    img.rgba.resize(size_t(img.width) * img.height * 4);
    for (uint32_t y = 0; y < img.height; ++y) {
        for (uint32_t x = 0; x < img.width; ++x) {
            uint8_t* t = &img.rgba[(size_t(y) * img.width + x) * 4];
            // Set before the painter runs, since alpha_ramp overwrites it.
            t[3] = 255;
            kPanels[y / kPanel][x / kPanel](x % kPanel, y % kPanel, t);
        }
    }
    return img;
}

} // namespace bcforge::tools
