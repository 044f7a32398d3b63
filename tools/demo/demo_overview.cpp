/*
 * Composes one tall labelled picture from the source card and the decoded results, and finds the
 * windows worth magnifying. demo_overview runs lay_out twice with the same arguments: the first
 * pass has no canvas and only yields the height, the second draws on a canvas of that height.
 * Inside lay_out a single y cursor moves down the picture, pushed on by each header and each row
 * of cells. hardest_region takes no part in the drawing: it scores windows with region_mse, and
 * its result can be passed back in as a crop.
 */
#include "demo_overview.h"

#include "image/image_ops.h"
#include "image/metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace bcforge::tools {
namespace {

constexpr uint32_t kMargin = 16, kGap = 12;
constexpr uint32_t kLabelScale = 2, kTitleScale = 3;
constexpr uint32_t kLabelHeight = 7 * kLabelScale + 6;     // a label line and the space under it
constexpr Rgb kBackground{40, 40, 44}, kText{235, 235, 235}, kHeader{255, 200, 90};

// Squared differences are summed as integers and divided once, by texels times selected channels,
// so results with two and with four channels end up on the same scale. b is indexed with a's
// width, so both images need the same width, and r must lie inside both and hold at least one
// texel. An empty channel mask gives 0.
double region_mse(const Image& a, const Image& b, const Region& r, unsigned channels)
{
    uint64_t sum = 0;
    int n = 0;
    for (int c = 0; c < 4; ++c) n += (channels >> c) & 1;
    for (uint32_t y = r.y; y < r.y + r.height; ++y)
        for (uint32_t x = r.x; x < r.x + r.width; ++x) {
            const size_t i = (size_t(y) * a.width + x) * 4;
            for (size_t c = 0; c < 4; ++c)
                if (channels & (1u << c)) {
                    const int d = int(a.rgba[i + c]) - int(b.rgba[i + c]);
                    sum += uint64_t(d * d);
                }
        }
    return n ? double(sum) / (double(r.width) * r.height * n) : 0.0;
}

std::string decibels(double value)
{
    // Zero error makes PSNR infinite, which would otherwise print as "inf DB".
    if (std::isinf(value)) return "EXACT";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f DB", value);
    return text;
}

// One picture of a row, with its label above it.
struct Cell {
    std::string label;
    const Image* image = nullptr;  // nullptr: the heat map legend
    Region region;
    uint32_t zoom = 1;             // 0: half size
};

uint32_t shown_size(uint32_t texels, uint32_t zoom) { return zoom == 0 ? texels / 2 : texels * zoom; }

void draw_legend(Canvas& c, uint32_t x, uint32_t y)
{
    static const int kStops[] = {0, 4, 8, 16, 32, 64};
    uint32_t row = y;
    for (const int stop : kStops) {
        uint8_t rgb[3];
        heat_colour(stop, rgb);
        // Swatches are 28 high in steps of 36, leaving 8 between them. The text is 7 * 2 = 14
        // high, so starting (28 - 14) / 2 = 7 down centres it.
        c.fill(x, row, 40, 28, Rgb{rgb[0], rgb[1], rgb[2]});
        const std::string text = stop == 64 ? "64 OR MORE" : std::to_string(stop);
        draw_text(c, x + 52, row + 7, text, kLabelScale, kText);
        row += 36;
    }
    draw_text(c, x, row + 8, "LARGEST CHANNEL", kLabelScale, kText);
    draw_text(c, x, row + 8 + kLabelHeight, "ERROR (0-255)", kLabelScale, kText);
}

// Lays the picture out; with canvas nullptr only measures. Returns the height used.
uint32_t lay_out(Canvas* canvas, const Image& card, const std::vector<DemoResult>& results,
                 const std::vector<NamedRegion>& crops, const Region& alpha_panel, const Region& normal_panel)
{
    uint32_t y = kMargin;
    auto header = [&](const std::string& text, uint32_t scale, Rgb colour) {
        if (canvas) draw_text(*canvas, kMargin, y + 4, text, scale, colour);
        y += 7 * scale + 14;
    };
    // Cells run left to right without wrapping, and the tallest sets the advance: a row 256 high
    // moves y by 20 + 256 + 12 = 288.
    auto row = [&](const std::vector<Cell>& cells) {
        uint32_t x = kMargin, tallest = 0;
        for (const Cell& cell : cells) {
            const uint32_t w = cell.image ? shown_size(cell.region.width, cell.zoom) : 200;
            const uint32_t h = cell.image ? shown_size(cell.region.height, cell.zoom) : 256;
            // Only the drawing depends on canvas. The steps of x and y stay outside this test, or
            // the measured height and the drawn one would differ.
            if (canvas) {
                draw_text(*canvas, x, y, cell.label, kLabelScale, kText);
                if (cell.image) draw_image(*canvas, x, y + kLabelHeight, *cell.image, cell.region, cell.zoom);
                else draw_legend(*canvas, x, y + kLabelHeight);
            }
            x += w + kGap;
            tallest = std::max(tallest, h);
        }
        y += kLabelHeight + tallest + kGap;
    };

    const Region whole{0, 0, card.width, card.height};
    header("BCFORGE DEMO: THE TEST CARD IN BC1, BC5 AND BC7", kTitleScale, kText);
    header("WHOLE CARD, HALF SIZE, ALPHA OVER A CHECKERBOARD", kLabelScale, kHeader);
    // Cells point at the images rather than copy them, so card and results must outlive the row
    // call.
    std::vector<Cell> views = {{"SOURCE", &card, whole, 0}};
    for (const DemoResult& r : results)
        views.push_back({r.label + " " + decibels(r.psnr) + " " + r.note,
                         &r.shown, whole, 0});
    row(views);

    header("ERROR HEAT MAPS, HALF SIZE (FULL SIZE: TESTCARD_*_ERROR.PNG)", kLabelScale, kHeader);
    std::vector<Cell> heats;
    for (const DemoResult& r : results) heats.push_back({r.label + " ERROR", &r.heat, whole, 0});
    // The region is not read here: without an image the cell takes the fixed 200x256.
    heats.push_back({"LEGEND", nullptr, {}, 1});
    row(heats);

    for (const NamedRegion& crop : crops) {
        char title[160];
        std::snprintf(title, sizeof title, "%s: %ux%u TEXELS AT %u,%u, %uX NEAREST NEIGHBOUR", crop.name.c_str(),
                      crop.region.width, crop.region.height, crop.region.x, crop.region.y, kCropZoom);
        header(title, kLabelScale, kHeader);
        std::vector<Cell> cells = {{"SOURCE", &card, crop.region, kCropZoom}};
        // Measured on decoded rather than shown, and over this crop alone, so the figure can be
        // far from the whole-card psnr in the first row.
        for (const DemoResult& r : results)
            cells.push_back({r.label + (r.channels == 0x3 ? " RG " : " ") +
                                 decibels(psnr(region_mse(card, r.decoded, crop.region, r.channels))),
                             &r.decoded, crop.region, kCropZoom});
        for (const DemoResult& r : results) cells.push_back({r.label + " ERROR", &r.heat, crop.region, kCropZoom});
        row(cells);
    }

    header("ALPHA RAMP, FULL SIZE, OVER A CHECKERBOARD (ONLY BC7 KEEPS ALPHA)", kLabelScale, kHeader);
    std::vector<Cell> alpha = {{"SOURCE", &card, alpha_panel, 1}};
    for (const DemoResult& r : results)
        alpha.push_back({r.label + ((r.channels & 0x8) ? " ALPHA KEPT" : " NO ALPHA"), &r.decoded, alpha_panel, 1});
    row(alpha);

    for (const DemoResult& r : results) {
        if (r.channels != 0x3) continue;  // the two-channel format: the normal map
        header("NORMAL MAP, FULL SIZE: " + r.label + " STORES RED AND GREEN, BLUE IS REBUILT", kLabelScale, kHeader);
        row({{"SOURCE", &card, normal_panel, 1},
             {r.label + " AS STORED", &r.decoded, normal_panel, 1},
             {r.label + " BLUE REBUILT", &r.shown, normal_panel, 1},
             {r.label + " ERROR (RG)", &r.heat, normal_panel, 1}});
    }
    // The last row has already added kGap below itself; it is exchanged here for the bottom
    // margin.
    return y + kMargin - kGap;
}

} // namespace

Region hardest_region(const Image& card, const std::vector<DemoResult>& results, const Region& panel, uint32_t size)
{
    // size has to fit in the panel: if it does not, no window is scored and this starting region
    // is returned.
    Region best{panel.x, panel.y, size, size};
    double worst = -1.0;
    // A 256x256 panel with size 48 gives offsets 0 to 208, so 27 x 27 = 729 windows.
    for (uint32_t y = panel.y; y + size <= panel.y + panel.height; y += 8)
        for (uint32_t x = panel.x; x + size <= panel.x + panel.width; x += 8) {
            const Region r{x, y, size, size};
            double error = 0.0;
            for (const DemoResult& result : results) error += region_mse(card, result.decoded, r, result.channels);
            // worst starts below zero so that the first window is taken even with no error at all;
            // the strict comparison then keeps the earliest of equal windows.
            if (error > worst) {
                worst = error;
                best = r;
            }
        }
    return best;
}

Canvas demo_overview(const Image& card, const std::vector<DemoResult>& results, const std::vector<NamedRegion>& crops,
                     const Region& alpha_panel, const Region& normal_panel)
{
    // Room for four half-size cards, the source and three results: 32 + 4 * 384 + 36 = 1604 for a
    // card 768 wide. A crop row with three results has seven cells at 4x, so crops 48 wide need 7
    // * 192 + 6 * 12 = 1416 of the 1572 between the margins.
    const uint32_t width = 2 * kMargin + 4 * (card.width / 2) + 3 * kGap;
    Canvas canvas(width, lay_out(nullptr, card, results, crops, alpha_panel, normal_panel), kBackground);
    lay_out(&canvas, card, results, crops, alpha_panel, normal_panel);
    return canvas;
}

} // namespace bcforge::tools
