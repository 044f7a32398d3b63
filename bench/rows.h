// One line of the results table: an encoder on one content with one thread count, and what
// was measured for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "encoders.h"
#include "quality.h"

namespace bcforge::bench {

enum class ContentKind { corpus, corpus_alpha, noise, gradient, flat };

struct Content {
    ContentKind kind = ContentKind::noise;
    int32_t size = 0;  // side of a square image; 0: the corpus images as they are
    std::string label;
    bool mip_chain = false;  // the image and every level below it, down to 1 x 1
    bool odd_widths = false;  // each corpus image cut to 3-63 blocks and 3 texels wide
};

struct Row {
    BlockFormat format = BlockFormat::bc1;
    Encoder encoder;
    Content content;
    int threads = 1;

    // Filled while the benchmark runs.
    int64_t pixels = 0;                 // encoded per iteration (whole blocks only)
    double median_seconds = 0;          // per iteration
    double best_seconds = 0;
    int64_t repetitions = 0;
    int64_t iterations = 0;             // per repetition
    std::string error;                  // a benchmark that failed
    bool quality_measured = false;
    SquaredError squared_error;
    bool checked_against_scalar = false;
    bool identical_to_scalar = true;

    double mpix_per_second() const { return median_seconds > 0 ? double(pixels) / median_seconds / 1e6 : 0; }
    double best_mpix_per_second() const { return best_seconds > 0 ? double(pixels) / best_seconds / 1e6 : 0; }
};

} // namespace bcforge::bench
