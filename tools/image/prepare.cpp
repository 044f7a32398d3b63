/*
 * Edits an image's channels in place and works out the size it should be brought to. A swizzle is
 * first parsed into four source indices, which later pick from each texel's own bytes or a
 * constant. The size rule yields numbers only; no texels are resampled here.
 */
#include "prepare.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace bcforge::tools {

bool parse_swizzle(const std::string& text, Swizzle& out)
{
    if (text.size() != 4) return false;
    for (size_t i = 0; i < 4; ++i) {
        static const char kNames[] = "rgba01";
        const char* at = std::strchr(kNames, std::tolower(static_cast<unsigned char>(text[i])));
        // strchr also finds the terminating zero, so an embedded NUL character has to be refused
        // here.
        if (!at || !*at) return false;
        out.source[i] = uint8_t(at - kNames);
    }
    return true;
}

bool is_identity(const Swizzle& s) { return s.source[0] == 0 && s.source[1] == 1 && s.source[2] == 2 && s.source[3] == 3; }

void apply_swizzle(Image& img, const Swizzle& s)
{
    if (is_identity(s)) return;
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
        // The copy keeps channels already overwritten from feeding later ones; entries 4 and 5 are
        // the constants.
        const uint8_t in[6] = {img.rgba[i], img.rgba[i + 1], img.rgba[i + 2], img.rgba[i + 3], 0, 255};
        for (size_t c = 0; c < 4; ++c) img.rgba[i + c] = in[s.source[c]];
    }
    if (s.source[3] != 3) img.has_alpha = s.source[3] != kSwizzleOne;
}

void flip_green(Image& img)
{
    for (size_t i = 1; i < img.rgba.size(); i += 4) img.rgba[i] = uint8_t(255 - img.rgba[i]);
}

namespace {

uint32_t nearest_power_of_two(uint32_t side)
{
    uint32_t below = 1;
    while (below <= side / 2) below *= 2;
    // For 6, below is 4 and both distances are 2, so the result is 8; 5 gives 4.
    return side - below < 2 * uint64_t(below) - side ? below : 2 * below;  // a tie goes up
}

} // namespace

void target_size(uint32_t width, uint32_t height, const SizeRule& rule, uint32_t& w, uint32_t& h)
{
    w = width;
    h = height;
    if (rule.width && rule.height) {
        w = rule.width;
        h = rule.height;
        return;
    }
    if (rule.pow2) {
        w = nearest_power_of_two(w);
        h = nearest_power_of_two(h);
    }
    if (rule.max_size == 0 || std::max(w, h) <= rule.max_size) return;
    if (rule.pow2) {
        while (std::max(w, h) > rule.max_size) {
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
        return;
    }
    // 300x200 with a maximum of 100 becomes 100x67.
    const double scale = double(rule.max_size) / double(std::max(w, h));
    w = std::max(1u, uint32_t(std::lround(double(w) * scale)));
    h = std::max(1u, uint32_t(std::lround(double(h) * scale)));
}

} // namespace bcforge::tools
