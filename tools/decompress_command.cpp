// bcforge decompress: one level of a DDS file to PNG.
#include "commands.h"
#include "dds_image.h"
#include "file_io.h"

#include "codecs/png_io.h"

#include <cstdio>

namespace bcforge::tools {

int run_decompress(const DecompressOptions& o)
{
    DecodedDds decoded;
    std::string error;
    if (!load_dds(o.input, o.level, decoded, error)) {
        report_error(o.input, error);
        return kExitFailure;
    }
    std::vector<uint8_t> png;
    const std::vector<uint8_t> texels = png_texels(decoded);
    if (!encode_png(texels.data(), decoded.image.width, decoded.image.height, png_channels(decoded), png, error)) {
        report_error(o.output, error);
        return kExitFailure;
    }
    if (!write_file_atomic(o.output, png, error)) {
        report_error(o.output, "cannot write: " + error);
        return kExitFailure;
    }
    static const char* kFormats[4] = {"BC1", "BC4", "BC5", "BC7"};
    std::printf("%s: level %u of %s, %s, %ux%u, %s\n", o.output.c_str(), o.level, o.input.c_str(),
                kFormats[int(decoded.dds.format)], decoded.image.width, decoded.image.height,
                decoded.dds.srgb ? "sRGB" : "linear");
    return kExitOk;
}

} // namespace bcforge::tools
