// JPEG files of any colour space, sampling and coding, made with libjpeg for the tests of the
// JPEG reader (Pillow writes only some of them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bcforge_test {

struct JpegSettings {
    std::string space = "ycc";       // what the file stores: grey, ycc, rgb, cmyk, ycck or unknown
    std::string sampling;            // HxV per component, comma-separated ("2x2,1x1,1x1"); "" = default
    bool progressive = false, arithmetic = false;
    int restart_rows = 0, quality = 90;
};

// texels: width * height samples of components bytes (1 grey, 3 RGB, 4 CMYK, else unknown).
// Empty on failure, with the reason in error.
std::vector<uint8_t> write_jpeg(const uint8_t* texels, int width, int height, int components,
                                const JpegSettings& settings, std::string& error);

// Sets the width and height a JPEG's frame header declares (for files that lie about their size);
// false when there is no baseline, extended or progressive frame header.
bool set_jpeg_frame_size(std::vector<uint8_t>& file, uint16_t width, uint16_t height);

} // namespace bcforge_test
