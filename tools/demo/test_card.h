// The demo's test card, generated in memory.
#pragma once

#include "image/texture.h"

namespace bcforge::tools {

// 768x512 RGBA8 in six 256x256 panels: colour gradients, hard edges, a photo-like noise
// texture (top row); an alpha ramp, a normal-map sphere, colour bars with line wedges
// (bottom row). Only the alpha ramp is transparent. The same bytes on every run.
Image make_test_card();

constexpr uint32_t kTestCardPanelSize = 256;
enum class TestCardPanel { gradients, edges, noise, alpha_ramp, normal_sphere, bars };

// Column and row of a panel's top-left texel.
constexpr uint32_t panel_x(TestCardPanel p) { return uint32_t(p) % 3 * kTestCardPanelSize; }
constexpr uint32_t panel_y(TestCardPanel p) { return uint32_t(p) / 3 * kTestCardPanelSize; }

} // namespace bcforge::tools
