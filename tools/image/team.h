// The OpenMP team of the image layer's library calls and filter regions: a setting, computed by
// the caller's own thread policy.
#pragma once

#include <cstdint>

namespace bcforge::tools {

// 0 threads leaves the runtime's default team. Else `threads` when fixed, or at most `threads`
// and no more than a call has work for (a thread per about 2^20 texels of BC1 or BC5, 2^18 of
// BC7 or of filtering).
struct TeamSize {
    uint32_t threads = 0;
    bool fixed = false;
};

} // namespace bcforge::tools
