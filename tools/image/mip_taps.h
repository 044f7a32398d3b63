// The mip filter's weights along one axis of one level or resized image: which source texels
// each destination texel reads and what each counts (box: the area it covers; Kaiser: a windowed
// sinc reaching 3 texels of the level on each side, beta 4, or 3 source texels when enlarging),
// with the image mirrored at its edges. Computed in double, stored as floats.
#pragma once

#include "mipmaps.h"

#include <cstdint>
#include <vector>

namespace bcforge::tools {

// One axis of one level: destination texel d reads the source texels first[d] .. first[d] +
// count[d] - 1, weighted by weights[d * stride + k]. Taps that mirror onto one texel are
// merged, so each texel is read once; mirroring an interval gives an interval, so the texels
// of a destination texel are consecutive.
struct AxisRuns {
    uint32_t source = 0, destination = 0;  // n (plus both margins) to m texels
    uint32_t margin = 0;                   // wrapping: texels in front of the source's first, repeated from its end
    uint32_t stride = 0;                   // the longest run
    std::vector<uint32_t> first, count;
    std::vector<float> weights;            // zero past a run's own taps
};

// n source texels to m (fewer for a level, any number for a resized image). Wrapping (the
// image repeated, for tiling textures, instead of mirrored) keeps runs consecutive by reading an
// axis extended by `margin` wrapped texels on each side: source texel i of the extended axis is
// texel (i - margin) mod n. A destination texel whose taps span a whole period reads each texel of
// it once (merged), inside the extended axis at [margin, margin + n).
AxisRuns axis_runs(uint32_t n, uint32_t m, MipFilter filter, bool wrap = false);

// The runs moved onto an extended axis of a larger margin (runs of a smaller one start further in).
AxisRuns with_margin(const AxisRuns& runs, uint32_t margin);

// Every run made as long as the longest, with zero weights in front, so that the filter runs
// one loop for every texel. (A zero product added to a sum of zeros leaves zero, so the sums
// are those of the runs themselves.) No run starts past n - stride.
AxisRuns uniform_runs(const AxisRuns& runs);

} // namespace bcforge::tools
