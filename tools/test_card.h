// The demo's test card, generated in memory.
#pragma once

#include "codecs/png_io.h"

namespace bcforge::tools {

// 768x512 RGBA8 in six 256x256 panels: colour gradients, hard edges, a photo-like noise
// texture (top row); an alpha ramp, a normal-map sphere, colour bars with line wedges
// (bottom row). Only the alpha ramp is transparent. The same bytes on every run.
Image make_test_card();

} // namespace bcforge::tools
