/*
 * Decodes one mip level of a DDS or KTX2 file to RGBA8 and tells how many channels of it are worth
 * writing to a PNG. load_dds reads the file, brings a KTX2 description into the DDS form so that
 * one path serves both, then decodes and settles the alpha. png_channels and png_texels work on
 * that result, so load_dds must have succeeded first.
 */
#include "texture_file.h"

#include "file_io.h"

#include "codecs/ktx2.h"

namespace bcforge::tools {

bool load_dds(const std::string& path, uint32_t level, DecodedDds& out, std::string& error)
{
    std::vector<uint8_t> file;
    if (!read_texture_file(path, file, error)) return false;
    // Declared out here because blocks may point into its payload until the decoding is done.
    Ktx2Image ktx2;
    const uint8_t* blocks = file.data();  // what the levels' offsets count from
    if (is_ktx2(file.data(), file.size())) {
        if (!read_ktx2(file.data(), file.size(), ktx2, error)) return false;
        out.container = "KTX2";
        out.dds = DdsImage{};
        out.dds.format = ktx2.format;
        out.dds.width = ktx2.width;
        out.dds.height = ktx2.height;
        out.dds.levels = ktx2.levels;
        out.dds.container = DdsContainer::dx10;
        out.dds.srgb = ktx2.srgb;
        out.dds.has_alpha = !ktx2.opaque && (ktx2.format == BlockFormat::bc7 || ktx2.vk_format == kVkBc1RgbaUnorm ||
                                             ktx2.vk_format == kVkBc1RgbaSrgb);
        out.dds.alpha_mode = out.dds.has_alpha ? DdsAlphaMode::straight : DdsAlphaMode::opaque;
        // KTX2 level offsets count from the payload, not from the start of the file.
        blocks = ktx2.payload.data();
    } else if (!read_dds(file.data(), file.size(), out.dds, error)) {
        return false;
    }
    if (level >= out.dds.levels.size()) {
        error = "no mip level " + std::to_string(level) + " (the file has " + std::to_string(out.dds.levels.size()) + ")";
        return false;
    }
    const DdsLevel& l = out.dds.levels[level];
    out.image.width = l.width;
    out.image.height = l.height;
    out.image.rgba.resize(size_t(l.width) * l.height * 4);
    decode_image_rgba(out.dds.format, blocks + l.offset, l.width, l.height, out.image.rgba.data());
    // BC7 cannot store 255 exactly in every block; an opaque file is opaque.
    const bool opaque = out.dds.alpha_mode == DdsAlphaMode::opaque;
    // Byte 3 of each RGBA texel is its alpha, hence the start at 3 and the step of 4.
    if (opaque)
        for (size_t i = 3; i < out.image.rgba.size(); i += 4) out.image.rgba[i] = 255;
    bool any_transparent = false;
    for (size_t i = 3; i < out.image.rgba.size() && !any_transparent; i += 4) any_transparent = out.image.rgba[i] != 255;
    // BC7 goes by the declared alpha mode; for other formats a single texel below 255 is enough.
    out.image.has_alpha = out.dds.format == BlockFormat::bc7 ? !opaque : any_transparent;
    return true;
}

int png_channels(const DecodedDds& d)
{
    switch (d.dds.format) {
    case BlockFormat::bc4: return 1;
    case BlockFormat::bc5: return 3;
    default: return d.image.has_alpha ? 4 : 3;
    }
}

std::vector<uint8_t> png_texels(const DecodedDds& d)
{
    const int channels = png_channels(d);
    const size_t count = size_t(d.image.width) * d.image.height;
    std::vector<uint8_t> out(count * size_t(channels));
    // Keeps the first channels of each texel: with 3, the texel 10, 20, 30, 255 becomes 10, 20,
    // 30.
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < channels; ++c) out[i * size_t(channels) + size_t(c)] = d.image.rgba[4 * i + size_t(c)];
    return out;
}

// A bit mask of the channels a format holds, red in bit 0 to alpha in bit 3: 0x3 is red and green.
// has_alpha matters for BC7 only; BC3 falls through to 0xF.
unsigned format_channels(BlockFormat format, bool has_alpha)
{
    switch (format) {
    case BlockFormat::bc1: return 0x7;
    case BlockFormat::bc4: return 0x1;
    case BlockFormat::bc5: return 0x3;
    case BlockFormat::bc7: return has_alpha ? 0xF : 0x7;
    }
    return 0xF;
}

} // namespace bcforge::tools
