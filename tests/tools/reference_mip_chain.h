// The mip filter as the tool first had it: one float plane of the whole image, every level
// resampled from it in two passes, taps looked up one by one. Kept as the yardstick of the
// tool's filter, which must give every byte within 1 of it.
#pragma once

#include "image/mipmaps.h"

#include <vector>

namespace bcforge_test {

std::vector<bcforge::tools::Image> reference_mip_chain(const bcforge::tools::Image& img, uint32_t count,
                                                       const bcforge::tools::MipSettings& settings);

} // namespace bcforge_test
