// bcforge decompress: one level of a DDS or KTX2 file to PNG.
#include "commands.h"
#include "console.h"
#include "file_io.h"
#include "image/image_ops.h"
#include "run_report.h"

#include "codecs/png_io.h"

#include <cassert>
#include <chrono>
#include <cstdio>

namespace bcforge::tools {

// Loads the chosen surface, rebuilds blue if asked, encodes the PNG in memory and commits it as
// the last step that can fail. A failure is reported against the path it concerns, input or
// output, and leaves through report.finish with its exit code.
int run_decompress(const DecompressOptions& o)
{
    // The assert vanishes in builds with NDEBUG, so the caller has to keep this rule itself.
    assert(!(o.json && is_standard_output(o.output)));  // check_options
    RunReport report(o.json, "decompress");
    const auto start = std::chrono::steady_clock::now();
    DecodedTexture decoded;
    std::string error;
    TextureSurface surface;
    surface.level = o.level;
    surface.face = o.face;
    surface.layer = o.layer;
    if (!load_texture_file(o.input, surface, decoded, error)) {
        report_error(o.input, error);
        return report.finish(kExitFailure);
    }
    const BlockFormat format = decoded.file.format;
    if (o.reconstruct_z) {
        // Tested before the output is opened, so a wrong format ends as a usage error with no
        // output begun.
        if (format != BlockFormat::bc5) {
            report_error(o.input,
                         std::string("--reconstruct-z rebuilds the blue of BC5 normal maps; this texture is ") +
                             format_label(format));
            return report.finish(kExitUsage);
        }
        // Changes decoded.image in place, so it has to come before png_texels takes the texels
        // from decoded.
        rebuild_normal_z(decoded.image);
    }
    FileIdentity input;
    OutputFile out;
    // Opened before the encoding, so a path that can't be opened fails before that work is spent.
    // When file_identity fails, the list passed is empty and input is not used.
    if (!out.open(o.output, file_identity(o.input, input) ? std::vector<FileIdentity>{input} : std::vector<FileIdentity>{},
                  error)) {
        report_error(o.output, "cannot write: " + error);
        return report.finish(kExitFailure);
    }
    std::vector<uint8_t> png;
    const std::vector<uint8_t> texels = png_texels(decoded);
    if (!encode_png(texels.data(), decoded.image.width, decoded.image.height, png_channels(decoded), png, error)) {
        report_error(o.output, error);
        return report.finish(kExitFailure);
    }
    if (!out.commit(png, error)) {
        report_error(o.output, "cannot write: " + error);
        return report.finish(kExitFailure);
    }
    const char* space = decoded.file.srgb ? "sRGB" : "linear";
    std::string where = format_text("level %u", o.level);
    // Named only when the file has several faces, while a layer is named for any array, even one
    // of a single layer. Level 2 of face 3 in a plain cube map reads "level 2 of face 3".
    if (decoded.file.faces > 1) where += format_text(" of face %u", o.face);
    if (decoded.file.array) where += format_text(" of layer %u", o.layer);
    const std::string line = format_text("%s: %s of %s, %s %s, %ux%u, %s%s\n", o.output.c_str(), where.c_str(),
                                         o.input.c_str(), container_label(decoded.container), format_label(format),
                                         decoded.image.width, decoded.image.height, space,
                                         o.reconstruct_z ? ", blue rebuilt from red and green" : "");
    // Standard output carries the PNG itself under -o -: the line goes to stderr then.
    if (is_standard_output(o.output))
        print_text(line);
    else
        report.say(line);
    // The level, face and layer entries are the surface asked for; levels, faces and layers are
    // the file's totals. The seconds run from before the load to this point, so they include
    // reading, decoding, encoding and writing.
    report.doc().update({{"input", o.input},
                         {"output", o.output},
                         {"container", container_name(decoded.container)},
                         {"format", format_name(format)},
                         {"colour_space", decoded.file.srgb ? "srgb" : "linear"},
                         {"size", size_json(decoded.image.width, decoded.image.height)},
                         {"level", o.level},
                         {"levels", decoded.file.levels.size()},
                         {"face", o.face},
                         {"faces", decoded.file.faces},
                         {"layer", o.layer},
                         {"layers", decoded.file.layers},
                         {"reconstruct_z", o.reconstruct_z},
                         {"bytes", png.size()},
                         {"seconds", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()}});
    return report.finish(kExitOk);
}

} // namespace bcforge::tools
