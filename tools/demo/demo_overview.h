// The demo's overview picture: the whole test card through every format, error heat maps,
// magnified crops of the regions each format finds hardest, alpha over a checkerboard and the
// BC5 normal map with blue rebuilt, all labelled.
#pragma once

#include "canvas.h"
#include "image/texture.h"

#include <string>
#include <vector>

namespace bcforge::tools {

struct DemoResult {
    std::string label;  // "BC1"
    unsigned channels;  // the channels the format stores, as a mask (bit 0 = R)
    Image decoded;      // as decoded: BC5 with blue 0, BC1 opaque
    Image shown;        // what a viewer should see: BC5 with blue rebuilt
    Image heat;         // error heat map (opaque)
    std::string note;   // what the whole view shows: "no alpha", "blue rebuilt"
    double psnr;        // over the stored channels
};

struct NamedRegion {
    std::string name;
    Region region;
};

// The size x size window of panel (moved in steps of 8 texels) with the largest error, summed
// over the results (each result's mean squared error over its stored channels).
Region hardest_region(const Image& card, const std::vector<DemoResult>& results, const Region& panel, uint32_t size);

// How much a region magnifies in the overview.
constexpr uint32_t kCropZoom = 4;

Canvas demo_overview(const Image& card, const std::vector<DemoResult>& results, const std::vector<NamedRegion>& crops,
                     const Region& alpha_panel, const Region& normal_panel);

} // namespace bcforge::tools
