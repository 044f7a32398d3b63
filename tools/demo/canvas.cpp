/*
 * Composes pictures and labels in memory by writing directly into an array of three bytes per
 * pixel, row after row from the top. Positions are unsigned pixels from the top left corner, and
 * whatever passes the right or bottom edge is dropped. Text is drawn through Canvas::fill, one
 * rectangle per set font pixel, and takes its clipping from there. Images are blended pixel by
 * pixel in their own loop, which stops at the same edges.
 */
#include "canvas.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace bcforge::tools {
namespace {

// 5x7 glyphs, seven rows of five pixels each, '#' set.
struct Glyph {
    char c;
    // The rows follow one another without separators: pixel (col, row) is rows[row * 5 + col]. A
    // string needs 35 characters, because draw_text reads up to index 34.
    const char* rows;
};
constexpr Glyph kGlyphs[] = {
    {'A', ".###.#...##...#######...##...##...#"}, {'B', "####.#...##...#####.#...##...#####."},
    {'C', ".###.#...##....#....#....#...#.###."}, {'D', "####.#...##...##...##...##...#####."},
    {'E', "######....#....####.#....#....#####"}, {'F', "######....#....####.#....#....#...."},
    {'G', ".###.#...##....#.####...##...#.####"}, {'H', "#...##...##...#######...##...##...#"},
    {'I', ".###...#....#....#....#....#...###."}, {'J', "..###...#....#....#....#.#..#..##.."},
    {'K', "#...##..#.#.#..##...#.#..#..#.#...#"}, {'L', "#....#....#....#....#....#....#####"},
    {'M', "#...###.###.#.##.#.##...##...##...#"}, {'N', "#...##...###..##.#.##..###...##...#"},
    {'O', ".###.#...##...##...##...##...#.###."}, {'P', "####.#...##...#####.#....#....#...."},
    {'Q', ".###.#...##...##...##.#.##..#..##.#"}, {'R', "####.#...##...#####.#.#..#..#.#...#"},
    {'S', ".#####....#.....###.....#....#####."}, {'T', "#####..#....#....#....#....#....#.."},
    {'U', "#...##...##...##...##...##...#.###."}, {'V', "#...##...##...##...##...#.#.#...#.."},
    {'W', "#...##...##...##.#.##.#.##.#.#.#.#."}, {'X', "#...##...#.#.#...#...#.#.#...##...#"},
    {'Y', "#...##...#.#.#...#....#....#....#.."}, {'Z', "#####....#...#...#...#...#....#####"},
    {'0', ".###.#...##..###.#.###..##...#.###."}, {'1', "..#...##....#....#....#....#...###."},
    {'2', ".###.#...#....#...#...#...#...#####"}, {'3', "#####...#...#.....#.....##...#.###."},
    {'4', "...#...##..#.#.#..#.#####...#....#."}, {'5', "######....####.....#....##...#.###."},
    {'6', "..##..#...#....####.#...##...#.###."}, {'7', "#####....#...#...#...#....#....#..."},
    {'8', ".###.#...##...#.###.#...##...#.###."}, {'9', ".###.#...##...#.####....#...#..##.."},
    {'.', "..........................##...##.."}, {':', "......##...##........##...##......."},
    {'-', "...............#####..............."}, {'+', "......#....#..#####..#....#........"},
    {'(', "...#...#...#....#....#.....#.....#."}, {')', ".#.....#.....#....#....#...#...#..."},
    {'/', "......#...#...#...#...#............"}, {',', "....................##....#...#...."},
    {'=', "..........#####.....#####.........."}, {'%', "##..###..#...#...#...#...#..###..##"},
    {'>', ".#.....#.....#.....#...#...#...#..."}, {'_', "..............................#####"},
    {'*', ".....#.#.#.###.#####.###.#.#.#....."}, {'<', "...#...#...#...#.....#.....#.....#."},
};

// Searches the table in order and returns null for a character it doesn't hold, which draw_text
// leaves blank.
const char* glyph(char c)
{
    // toupper is undefined for negative values other than EOF, and bytes above 127 are negative
    // where char is signed, hence the cast.
    const char upper = char(std::toupper(static_cast<unsigned char>(c)));
    for (const Glyph& g : kGlyphs)
        if (g.c == upper) return g.rows;
    return nullptr;
}

constexpr uint32_t kAdvance = 6;  // five pixels and one of space

} // namespace

Canvas::Canvas(uint32_t w, uint32_t h, Rgb background) : width(w), height(h), rgb(size_t(w) * h * 3)
{
    fill(0, 0, w, h, background);
}

void Canvas::fill(uint32_t x, uint32_t y, uint32_t w, uint32_t h, Rgb colour)
{
    // A start beyond the edge gives an empty loop. The sums y + h and x + w have to fit in 32
    // bits, since a wrapped end would cut the rectangle short.
    for (uint32_t j = y; j < std::min(height, y + h); ++j)
        for (uint32_t i = x; i < std::min(width, x + w); ++i) {
            uint8_t* p = &rgb[(size_t(j) * width + i) * 3];
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
        }
}

void draw_image(Canvas& canvas, uint32_t x, uint32_t y, const Image& img, const Region& region, uint32_t zoom,
                uint32_t square)
{
    const bool half = zoom == 0;
    // Halving rounds down, so a region 5 texels wide gives 2 pixels and its last column is not
    // drawn.
    const uint32_t w = half ? region.width / 2 : region.width * zoom;
    const uint32_t h = half ? region.height / 2 : region.height * zoom;
    for (uint32_t j = 0; j < h && y + j < canvas.height; ++j) {
        for (uint32_t i = 0; i < w && x + i < canvas.width; ++i) {
            int sum[4] = {};
            const uint32_t taps = half ? 2 : 1;
            for (uint32_t dy = 0; dy < taps; ++dy)
                for (uint32_t dx = 0; dx < taps; ++dx) {
                    // At zoom 4, pixel 9 reads texel 2 of the region; at half size it averages
                    // texels 18 and 19 across, and two rows likewise. The region has to lie inside
                    // img, as only the canvas edges are tested here.
                    const uint32_t sx = region.x + (half ? 2 * i + dx : i / zoom);
                    const uint32_t sy = region.y + (half ? 2 * j + dy : j / zoom);
                    const uint8_t* t = &img.rgba[(size_t(sy) * img.width + sx) * 4];
                    for (int c = 0; c < 4; ++c) sum[c] += t[c];
                }
            const int n = int(taps * taps);
            // Squares are counted from the picture's own corner, so the pattern is the same
            // wherever it is placed. With square 8, pixel (7, 0) is light, (8, 0) dark and (8, 8)
            // light again. A square of 0 would divide by zero.
            const bool light = ((i / square) + (j / square)) % 2 == 0;
            const int check = light ? 204 : 153;
            const int alpha = (sum[3] + n / 2) / n;
            uint8_t* p = &canvas.rgb[(size_t(y + j) * canvas.width + x + i) * 3];
            for (int c = 0; c < 3; ++c) {
                const int colour = (sum[c] + n / 2) / n;
                // Adding 127 rounds the division to nearest. Colour 255 with alpha 128 over 204
                // gives (32640 + 25908 + 127) / 255 = 230; alpha 255 keeps the colour and alpha 0
                // leaves the checkerboard.
                p[c] = uint8_t((colour * alpha + check * (255 - alpha) + 127) / 255);
            }
        }
    }
}

uint32_t text_width(const std::string& text, uint32_t scale)
{
    // The blank column after the last character is not counted: three characters at scale 2 take 3
    // * 6 * 2 - 2 = 34 pixels. Empty text is split off because 0 - scale would wrap to a huge
    // unsigned width.
    return text.empty() ? 0 : uint32_t(text.size()) * kAdvance * scale - scale;
}

uint32_t draw_text(Canvas& canvas, uint32_t x, uint32_t y, const std::string& text, uint32_t scale, Rgb colour)
{
    uint32_t pen = x;
    for (const char c : text) {
        if (const char* rows = glyph(c))
            for (uint32_t row = 0; row < 7; ++row)
                for (uint32_t col = 0; col < 5; ++col)
                    if (rows[row * 5 + col] == '#') canvas.fill(pen + col * scale, y + row * scale, scale, scale, colour);
        // Advances for characters without a glyph too, which is how a space gets its width.
        pen += kAdvance * scale;
    }
    return text_width(text, scale);
}

} // namespace bcforge::tools
