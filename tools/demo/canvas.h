// An RGB8 picture to compose others on: scaled copies, alpha over a checkerboard, and labels in
// a built-in 5x7 pixel font. For the demo's overview; nothing here is fast or general.
#pragma once

#include "image/texture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bcforge::tools {

struct Rgb {
    uint8_t r, g, b;
};

struct Canvas {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3

    Canvas(uint32_t w, uint32_t h, Rgb background);
    void fill(uint32_t x, uint32_t y, uint32_t w, uint32_t h, Rgb colour);
};

// A region of an RGBA8 image, in texels.
struct Region {
    uint32_t x = 0, y = 0, width = 0, height = 0;
};

// Draws region of img at (x, y), each texel as a zoom x zoom square (nearest neighbour), over a
// checkerboard of grey squares of `square` pixels so that alpha shows. zoom 0 stands for a half
// size (2x2 texels averaged, then composited).
void draw_image(Canvas& canvas, uint32_t x, uint32_t y, const Image& img, const Region& region, uint32_t zoom,
                uint32_t square = 8);

// Text in upper case (lower case is drawn as upper case; characters without a glyph as blanks),
// each font pixel a scale x scale square; returns the width drawn.
uint32_t draw_text(Canvas& canvas, uint32_t x, uint32_t y, const std::string& text, uint32_t scale, Rgb colour);

// Width and height of text drawn at scale.
uint32_t text_width(const std::string& text, uint32_t scale);
constexpr uint32_t text_height(uint32_t scale) { return 7 * scale; }

} // namespace bcforge::tools
