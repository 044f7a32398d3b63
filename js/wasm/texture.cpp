// The texture half of the WebAssembly module bcforge-texture.wasm: pixels (or a PNG, JPEG or TGA
// file) in, the bytes of a DDS or KTX2 file out, through the tool's own decode_image,
// compress_texture and write_texture_file, so a file made in JavaScript is the file the tool
// writes for the same texels (or file) and options. One call at a time on one instance:
// JavaScript fills the image (or the file) in place, compresses, copies the file out and
// releases it.
#include "codecs/image_input.h"
#include "codecs/image_limits.h"
#include "image/compress.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace bcforge::tools;

struct State {
    Image image;
    std::vector<uint8_t> file;  // the texture's, or the image file's before it is decoded
    std::string error;
};

State& state()
{
    static State s;
    return s;
}

// The block formats as JavaScript numbers them (lib/texture.js): BC1, BC5, BC7.
constexpr BlockFormat kFormats[] = {BlockFormat::bc1, BlockFormat::bc5, BlockFormat::bc7};

bool fail(const char* message)
{
    state().error = message;
    return false;
}

// The options the tool refuses together (tools/option_checks.cpp), refused again here: the
// pipeline asserts them.
bool settings_of(int32_t format, int32_t mip_levels, int32_t mip_filter, int32_t srgb, int32_t normal,
                 float alpha_coverage, int32_t solid_threshold, TextureSettings& settings)
{
    if (format < 0 || format > 2) return fail("unknown block format");
    if (mip_levels < 0 || mip_levels > 32) return fail("mip levels must be 0 (the full chain) to 32");
    if (mip_filter != int32_t(MipFilter::box) && mip_filter != int32_t(MipFilter::kaiser))
        return fail("unknown mip filter");
    const BlockFormat f = kFormats[format];
    if (srgb && f == BlockFormat::bc5) return fail("BC5 has no sRGB form");
    if (normal && f != BlockFormat::bc5) return fail("normal maps are stored as BC5");
    if (alpha_coverage >= 0.0f && (f != BlockFormat::bc7 || mip_levels == 1 || !(alpha_coverage > 0.0f) ||
                                   !(alpha_coverage <= 1.0f)))
        return fail("alpha coverage needs BC7, mipmaps and a threshold above 0 up to 1");
    settings.solid_threshold = solid_threshold;
    settings.mip_levels = uint32_t(mip_levels);
    settings.colour_space = srgb ? ColourSpace::srgb : ColourSpace::linear;
    settings.mip_filter = MipFilter(mip_filter);
    settings.normal_map = normal != 0;
    settings.alpha_coverage = alpha_coverage >= 0.0f ? alpha_coverage : -1.0f;
    return true;
}

} // namespace

// Room for a width x height image of `channels` (3 or 4) bytes a texel, tightly packed, top row
// first, which the caller writes before bcforge_texture_compress; the previous file is released.
// Returns null, the reason in bcforge_texture_error, for another channel count, an image of no
// texels or one over the tool's size limit.
extern "C" __attribute__((used)) uint8_t* bcforge_texture_pixels(uint32_t width, uint32_t height, int32_t channels)
{
    State& s = state();
    s.file = std::vector<uint8_t>();
    s.image = Image{};
    s.error.clear();
    if (channels != 3 && channels != 4)
        s.error = "texels of 3 or 4 bytes only";
    else if (width == 0 || height == 0)
        s.error = "an image of no texels";
    else if (image_too_large(width, height))
        s.error = image_too_large_message(width, height);
    if (!s.error.empty()) return nullptr;
    s.image.width = width;
    s.image.height = height;
    s.image.rgba.resize(size_t(width) * height * 4);
    return s.image.rgba.data();
}

// Room for an image file of `size` bytes (PNG, JPEG or TGA), which the caller writes before
// bcforge_texture_decode; the previous image and file are released. Null for an empty file.
extern "C" __attribute__((used)) uint8_t* bcforge_texture_image_file(uint32_t size)
{
    State& s = state();
    s.image = Image{};
    s.file = std::vector<uint8_t>();
    s.error.clear();
    if (size == 0) {
        s.error = "an empty file";
        return nullptr;
    }
    s.file.resize(size);
    return s.file.data();
}

// Decodes the file of bcforge_texture_image_file as the tool reads its inputs, into the image
// bcforge_texture_compress takes (RGBA8, with the file's alpha); the file is released. Returns
// 1 when the image has alpha, 0 when it is opaque, or -1 with the reason in bcforge_texture_error.
// The image's size: bcforge_texture_width and bcforge_texture_height.
extern "C" __attribute__((used)) int32_t bcforge_texture_decode()
{
    State& s = state();
    const bool ok = decode_image(s.file.data(), s.file.size(), s.image, s.error);
    s.file = std::vector<uint8_t>();
    if (!ok) {
        s.image = Image{};
        return -1;
    }
    return s.image.has_alpha ? 1 : 0;
}

extern "C" __attribute__((used)) uint32_t bcforge_texture_width() { return state().image.width; }
extern "C" __attribute__((used)) uint32_t bcforge_texture_height() { return state().image.height; }

// Compresses the image of bcforge_texture_pixels (given as `channels` bytes a texel) into a file:
// format 0 BC1, 1 BC5, 2 BC7; container 0 DDS, 1 KTX2; mip_levels 0 for the full chain;
// mip_filter and srgb, normal as the tool's MipFilter and flags; alpha_coverage negative for
// none; zstd_level 0 (none) or 1 to 22, KTX2 only. has_alpha: the image's alpha is kept (BC7);
// negative: as the decoded file says.
// Returns the file's size, or 0 with the reason in bcforge_texture_error. The image is given back.
extern "C" __attribute__((used)) uint32_t bcforge_texture_compress(int32_t channels, int32_t has_alpha, int32_t format,
                                                                   int32_t container, int32_t mip_levels,
                                                                   int32_t mip_filter, int32_t srgb, int32_t normal,
                                                                   float alpha_coverage, int32_t zstd_level,
                                                                   int32_t solid_threshold)
{
    State& s = state();
    s.error.clear();
    TextureSettings settings;
    settings.team.threads = 1;
    const bool ktx2 = container == 1;
    bool ok = settings_of(format, mip_levels, mip_filter, srgb, normal, alpha_coverage, solid_threshold, settings);
    if (ok && (container < 0 || container > 1)) ok = fail("unknown container");
    if (ok && (zstd_level < 0 || zstd_level > 22 || (zstd_level > 0 && !ktx2)))
        ok = fail("Zstandard levels are 1 to 22, for KTX2 files only");
    if (ok && (s.image.rgba.empty() || (channels != 3 && channels != 4))) ok = fail("no image to compress");
    if (!ok) return 0;
    Image& img = s.image;
    if (channels == 3) {
        // The RGB texels fill the front of the buffer: spread them out from the last one.
        uint8_t* p = img.rgba.data();
        for (size_t i = size_t(img.width) * img.height; i-- > 0;) {
            p[4 * i + 3] = 255;
            p[4 * i + 2] = p[3 * i + 2];
            p[4 * i + 1] = p[3 * i + 1];
            p[4 * i + 0] = p[3 * i + 0];
        }
    }
    if (has_alpha >= 0) img.has_alpha = has_alpha != 0;
    CompressedTexture texture;
    ok = compress_texture(img, kFormats[format], settings, texture, s.error);
    img = Image{};
    if (ok) ok = write_texture_file(texture, ktx2 ? TextureContainer::ktx2 : TextureContainer::dds, zstd_level, s.file,
                                    s.error);
    if (!ok) {
        s.file = std::vector<uint8_t>();
        return 0;
    }
    return uint32_t(s.file.size());
}

// The file of the last bcforge_texture_compress, until the next call or bcforge_texture_release.
extern "C" __attribute__((used)) const uint8_t* bcforge_texture_file() { return state().file.data(); }

// Why the last bcforge_texture_compress failed, as a NUL-terminated string.
extern "C" __attribute__((used)) const char* bcforge_texture_error() { return state().error.c_str(); }

// Gives back the memory of the image and the file.
extern "C" __attribute__((used)) void bcforge_texture_release()
{
    State& s = state();
    s.file = std::vector<uint8_t>();
    s.image = Image{};
}
