// A DDS or KTX2 file read and decoded to RGBA8, for the commands that look at texels.
#pragma once

#include "codecs/dds.h"
#include "codecs/png_io.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bcforge::tools {

struct DecodedDds {
    DdsImage dds;  // a KTX2 file's description in DDS terms (alpha straight, or opaque by its KTXswizzle)
    const char* container = "DDS";  // or "KTX2"
    Image image;  // the chosen level, true size; alpha 255 where the file's alpha mode is opaque
};

// Reads path, a DDS or a KTX2 file (told apart by their signatures), and decodes one mip level.
bool load_dds(const std::string& path, uint32_t level, DecodedDds& out, std::string& error);

// Channels worth writing to PNG: 1 for BC4, 3 for BC5, opaque BC7 and BC1 without transparent
// texels, else 4.
int png_channels(const DecodedDds& decoded);

// The decoded texels in png_channels() channels.
std::vector<uint8_t> png_texels(const DecodedDds& decoded);

// Channels a format carries, as a mask (bit 0 = R): RGB, R, RG, RGBA.
unsigned format_channels(BlockFormat format, bool has_alpha);

} // namespace bcforge::tools
