// The tool's PNG loading path on any bytes: decode_png either fails with a message (and an
// empty image) or gives width * height RGBA texels, which the compress command then pads to
// whole blocks and halves for mipmaps, all without a fault.
//
// Each input is decoded as it is and once more with every chunk's CRC made right: a mutated
// chunk would otherwise rarely get past the CRC check to the decoder behind it.
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "codecs/png_io.h"
#include "decoded_image_check.h"

using namespace bcforge::tools;

namespace {

void load(const uint8_t* data, size_t size)
{
    Image img;
    std::string error;
    bcforge_fuzz::check_decoded(decode_png(data, size, img, error), img, error);
}

uint32_t read_be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The chunks after the signature, each given the CRC of its type and data.
std::vector<uint8_t> with_right_crcs(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> fixed(data, data + size);
    size_t at = 8;
    while (at + 12 <= size) {
        const size_t length = read_be32(data + at);
        if (length > size - at - 12) break;
        const uint32_t crc = uint32_t(crc32(0, data + at + 4, uInt(4 + length)));
        for (int i = 0; i < 4; ++i) fixed[at + 8 + length + i] = uint8_t(crc >> (24 - 8 * i));
        at += 12 + length;
    }
    return fixed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    load(data, size);
    const std::vector<uint8_t> fixed = with_right_crcs(data, size);
    if (!std::equal(fixed.begin(), fixed.end(), data)) load(fixed.data(), fixed.size());
    return 0;
}
