#include "compress.h"

#include "image_ops.h"
#include "codecs/image_limits.h"
#include "parallel.h"

#include <bcforge.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace bcforge::tools {

const char* format_name(BlockFormat format)
{
    switch (format) {
    case BlockFormat::bc1: return "bc1";
    case BlockFormat::bc4: return "bc4";
    case BlockFormat::bc5: return "bc5";
    case BlockFormat::bc7: return "bc7";
    }
    return "?";
}

uint64_t compress_memory_bytes(uint32_t width, uint32_t height, BlockFormat format, const TextureSettings& settings)
{
    constexpr uint64_t kFixedBytes = uint64_t(16) << 20;  // decoder, encoder and output buffers of a small file
    if (image_too_large(width, height)) return kFixedBytes;  // refused from the header, before any of it
    const uint64_t texels = uint64_t(width) * height;
    const uint32_t full_chain = full_mip_count(std::max(1u, width), std::max(1u, height));
    const bool chain = settings.mip_levels != 1 && full_chain > 1;
    DdsDescription desc;
    desc.format = format;
    desc.width = width;
    desc.height = height;
    desc.mip_levels = chain ? full_chain : 1;
    // The peak is inside mip_chain, at level 1: the decoded RGBA8 image, the float RGBA plane of
    // the source and the chain's copy of level 0 always; with more levels the row pass of level 1
    // (half the width, four floats) and its plane; the blocks of every level are allocated before.
    uint64_t per_texel = 4 + 16 + 4;
    if (chain) per_texel += 8 + 4;
    return texels * per_texel + uint64_t(dds_payload_bytes(desc)) + kFixedBytes;
}

bool compress_texture(const Image& img, BlockFormat format, const TextureSettings& settings,
                      CompressedTexture& out, std::string& error)
{
    // Starts from nothing, because the loop below adds to encode_seconds and texels_encoded. A
    // refused setting also leaves out empty.
    out = CompressedTexture{};
    if (format == BlockFormat::bc4) {
        error = "BC4 is not an output format";
        return false;
    }
    const bool srgb = settings.colour_space == ColourSpace::srgb;
    if (srgb && format == BlockFormat::bc5) {
        error = "BC5 has no sRGB form (its two channels are data, not colour): drop --srgb";
        return false;
    }
    if (settings.normal_map && format != BlockFormat::bc5) {
        error = "normal maps are stored as BC5 (-f bc5)";
        return false;
    }
    const int32_t solid_threshold = settings.solid_threshold;
    const int channels = format == BlockFormat::bc7 ? 4 : 3;
    // Each side is rounded up to a multiple of 4: 5x7 becomes 8x8, 256 bytes as RGBA. The product
    // needs 64 bits: 32768x32768 in BC7 is 2^32 bytes, which 32 bits would wrap to 0.
    const uint64_t padded_bytes = uint64_t((img.width + 3) / 4 * 4) * ((img.height + 3) / 4 * 4) * uint64_t(channels);
    if (img.width == 0 || img.height == 0 || padded_bytes > uint64_t(INT32_MAX)) {
        error = "image of " + std::to_string(img.width) + "x" + std::to_string(img.height) +
                " is too large to encode (at most 2^31 - 1 bytes of texels)";
        return false;
    }
    out.desc.format = format;
    out.desc.width = img.width;
    out.desc.height = img.height;
    const uint32_t full_chain = full_mip_count(img.width, img.height);
    out.desc.mip_levels = settings.mip_levels == 0 || settings.mip_levels > full_chain ? full_chain : settings.mip_levels;
    out.desc.has_alpha = format == BlockFormat::bc7 && img.has_alpha;  // BC1 and BC5 store no alpha
    out.desc.srgb = srgb;
    // Only the DX10 header can say sRGB.
    out.desc.container = srgb ? DdsContainer::dx10 : default_container(format);
    // Must follow the assignments above: the payload's size is worked out from the description.
    out.blocks.resize(dds_payload_bytes(out.desc));

    MipSettings mip;
    mip.filter = settings.mip_filter;
    mip.colour_space = settings.colour_space;
    mip.alpha_weighted = out.desc.has_alpha;
    mip.normal_map = settings.normal_map;
    // Without stored alpha there is no coverage to keep, so the setting is switched off.
    mip.alpha_coverage = out.desc.has_alpha ? settings.alpha_coverage : -1.0f;
    // Filtering costs per texel about what BC7 encoding does: the same share of the cores.
    choose_team(BlockFormat::bc7, uint64_t(img.width) * img.height);
    const auto mip_start = std::chrono::steady_clock::now();
    const std::vector<Image> chain = mip_chain(img, out.desc.mip_levels, mip);
    out.mip_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - mip_start).count();

    size_t offset = 0;
    for (uint32_t l = 0; l < out.desc.mip_levels; ++l) {
        const Image& level = chain[l];
        const std::vector<uint8_t> texels = padded_texels(level, channels);
        // The encoder gets the padded size, while offset advances by the true one. A 10x6 level in
        // BC7 is encoded as 12x8, which is 3x2 blocks or 96 bytes.
        const int32_t w = int32_t((level.width + 3) / 4 * 4), h = int32_t((level.height + 3) / 4 * 4);
        uint8_t* dst = out.blocks.data() + offset;
        choose_team(format, uint64_t(w) * uint64_t(h));
        const auto start = std::chrono::steady_clock::now();
        switch (format) {
        case BlockFormat::bc1: encode_bc1_ex(texels.data(), w, h, solid_threshold, dst); break;
        case BlockFormat::bc5: encode_bc5_ex(texels.data(), w, h, solid_threshold, dst); break;
        // Only BC7 gets here: BC4 was refused at the top.
        default: encode_bc7_rgba_ex(texels.data(), w, h, solid_threshold, dst); break;
        }
        out.encode_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        out.texels_encoded += uint64_t(w) * uint64_t(h);
        offset += image_bytes(format, level.width, level.height);
    }
    return true;
}

} // namespace bcforge::tools
