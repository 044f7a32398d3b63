/*
 * Turns the bytes of a DDS or KTX2 file into RGBA8 texels, and those into the channels a PNG gets.
 * Both containers are first reduced to a DdsImage description and a pointer to block data, so the
 * bounds check, the offset lookup and the block decoding are shared. decode_texture_file does all
 * of it for one surface. parse_texture_file does only the parsing, after which
 * decode_texture_level can be called for several surfaces, each checked with surface_in_file
 * beforehand.
 */
#include "texture_file.h"

#include "decode.h"
#include "ktx2.h"

#include <utility>

namespace bcforge::tools {
namespace {

// A KTX2 file's description in DDS terms: alpha straight, or opaque by its KTXswizzle.
DdsImage as_dds(const Ktx2Image& ktx2)
{
    DdsImage dds;
    dds.format = ktx2.format;
    dds.width = ktx2.width;
    dds.height = ktx2.height;
    dds.levels = ktx2.levels;
    dds.faces = ktx2.faces;
    dds.layers = ktx2.layers;
    dds.array = ktx2.array;
    dds.surface_bytes = ktx2.surface_bytes;
    dds.container = DdsContainer::dx10;
    dds.srgb = ktx2.srgb;
    // The block format alone does not tell BC1 with alpha from BC1 without, so the Vulkan format
    // is asked as well. An opaque swizzle overrides both.
    dds.has_alpha = !ktx2.opaque && (format_has_alpha(ktx2.format) || ktx2.vk_format == kVkBc1RgbaUnorm ||
                                     ktx2.vk_format == kVkBc1RgbaSrgb);
    dds.alpha_mode = dds.has_alpha ? DdsAlphaMode::straight : DdsAlphaMode::opaque;
    return dds;
}

} // namespace

bool decode_texture_file(const uint8_t* data, size_t size, uint32_t level, DecodedTexture& out, std::string& error)
{
    TextureSurface surface;
    surface.level = level;
    return decode_texture_file(data, size, surface, out, error);
}

bool decode_texture_file(const uint8_t* data, size_t size, const TextureSurface& surface, DecodedTexture& out,
                         std::string& error)
{
    const uint32_t level = surface.level;
    // Declared outside the branch because blocks may point into its payload, which has to live
    // until the texels are decoded.
    Ktx2Image ktx2;
    const uint8_t* blocks = data;  // what the levels' offsets count from
    if (is_ktx2(data, size)) {
        if (!read_ktx2(data, size, ktx2, error)) return false;
        out.container = TextureContainer::ktx2;
        out.file = as_dds(ktx2);
        blocks = ktx2.payload.data();
    } else {
        out.container = TextureContainer::dds;
        if (!read_dds(data, size, out.file, error)) return false;
    }
    // Has to come before levels[level] and surface_offset, which are given the caller's numbers
    // unchecked.
    if (!surface_in_file(out.file, surface, error)) return false;
    const DdsLevel& l = out.file.levels[level];
    out.image.width = l.width;
    out.image.height = l.height;
    out.image.rgba.resize(size_t(l.width) * l.height * 4);
    // Surfaces are numbered layer by layer with the faces inside: in a cube array, face 3 of layer
    // 2 is 2 * 6 + 3 = 15.
    const size_t offset = surface_offset(out.file, surface.layer * out.file.faces + surface.face, level);
    decode_image_rgba(out.file.format, blocks + offset, l.width, l.height, out.image.rgba.data());
    // BC7 cannot store 255 exactly in every block; an opaque file is opaque.
    const bool opaque = out.file.alpha_mode == DdsAlphaMode::opaque;
    if (opaque)
        for (size_t i = 3; i < out.image.rgba.size(); i += 4) out.image.rgba[i] = 255;
    // Runs after the fill above, so an opaque file counts as having no transparent texel. The scan
    // stops at the first alpha other than 255.
    bool any_transparent = false;
    for (size_t i = 3; i < out.image.rgba.size() && !any_transparent; i += 4)
        any_transparent = out.image.rgba[i] != 255;
    // BC3 stores 255 exactly: like BC1, it has alpha where a texel is not opaque.
    out.image.has_alpha = out.file.format == BlockFormat::bc7 ? !opaque : any_transparent;
    return true;
}

bool parse_texture_file(const uint8_t* data, size_t size, ParsedTexture& out, std::string& error)
{
    if (is_ktx2(data, size)) {
        Ktx2Image ktx2;
        if (!read_ktx2(data, size, ktx2, error)) return false;
        out.container = TextureContainer::ktx2;
        out.file = as_dds(ktx2);
        out.ktx2_payload = std::move(ktx2.payload);
        // Taken after the move, from the vector that out owns. A copied ParsedTexture would still
        // point into the original's payload.
        out.blocks = out.ktx2_payload.data();
        out.vk_format = ktx2.vk_format;
        out.supercompression = ktx2.supercompression;
        return true;
    }
    out.container = TextureContainer::dds;
    out.blocks = data;
    return read_dds(data, size, out.file, error);
}

bool surface_in_file(const DdsImage& file, const TextureSurface& surface, std::string& error)
{
    // Indices count from 0, so a file of 10 levels accepts 0 to 9. Only the first mismatch is
    // reported.
    if (surface.level >= file.levels.size()) {
        error = "no mip level " + std::to_string(surface.level) + " (the file has " +
                std::to_string(file.levels.size()) + ")";
        return false;
    }
    if (surface.face >= file.faces) {
        error = "no face " + std::to_string(surface.face) + (file.faces == 1 ? " (the file is no cube map)" : "");
        return false;
    }
    if (surface.layer >= file.layers) {
        error = "no layer " + std::to_string(surface.layer) + " (the file has " + std::to_string(file.layers) + ")";
        return false;
    }
    return true;
}

void decode_texture_level(const ParsedTexture& texture, const TextureSurface& surface, uint8_t* rgba)
{
    const DdsImage& file = texture.file;
    const DdsLevel& l = file.levels[surface.level];
    decode_image_rgba(file.format, texture.blocks + surface_offset(file, surface.layer * file.faces + surface.face,
                                                                   surface.level),
                      l.width, l.height, rgba);
    // The bound comes from the level's size, as rgba carries none: a 4x2 level has alpha at bytes
    // 3, 7 and so on to 31.
    if (file.alpha_mode == DdsAlphaMode::opaque)
        for (size_t i = 3; i < size_t(l.width) * l.height * 4; i += 4) rgba[i] = 255;
}

int png_channels(const DecodedTexture& d)
{
    switch (d.file.format) {
    case BlockFormat::bc4: return 1;
    case BlockFormat::bc5: return 3;
    // has_alpha is what decode_texture_file settled: the file's alpha mode for BC7, the decoded
    // texels for other formats.
    default: return d.image.has_alpha ? 4 : 3;
    }
}

std::vector<uint8_t> png_texels(const DecodedTexture& d)
{
    const int channels = png_channels(d);
    const size_t count = size_t(d.image.width) * d.image.height;
    std::vector<uint8_t> out(count * size_t(channels));
    // Keeps the first channels of each texel and drops the rest: with 3 channels, texel 2 moves
    // from bytes 8-10 to bytes 6-8.
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < channels; ++c) out[i * size_t(channels) + size_t(c)] = d.image.rgba[4 * i + size_t(c)];
    return out;
}

} // namespace bcforge::tools
