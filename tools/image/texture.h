// The tool's vocabulary, one table of each, for every layer, the benchmark and the tests: the
// block formats, the texture containers, and the decoded image. Header only.
#pragma once

#include "encoders/block_formats.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bcforge::tools {

enum class BlockFormat { bc1, bc4, bc5, bc7, bc3 };  // bc3 last: the numbers of the others stay

struct BlockFormatInfo {
    const char* name;   // in options and JSON documents
    const char* label;  // in text for people
    int block_bytes;    // of one 4x4 block
    int texel_bytes;    // what the library's encoder reads: RGB8 or RGBA8 (BC4 and BC3 are made of BC5's and BC1's)
    unsigned channels;  // what the format stores, as a mask (bit 0 = R)
};

// In the order of BlockFormat.
inline constexpr BlockFormatInfo kBlockFormats[] = {
    {"bc1", "BC1", kBc1BlockBytes, 3, 0x7},
    {"bc4", "BC4", kBc4BlockBytes, 0, 0x1},
    {"bc5", "BC5", kBc5BlockBytes, 3, 0x3},
    {"bc7", "BC7", kBc7BlockBytes, 4, 0xF},
    {"bc3", "BC3", kBc3BlockBytes, 4, 0xF},
};

constexpr const BlockFormatInfo& format_info(BlockFormat format) { return kBlockFormats[int(format)]; }

// "bc1", "bc4", "bc5", "bc7", "bc3".
constexpr const char* format_name(BlockFormat format) { return format_info(format).name; }

// "BC1", "BC4", "BC5", "BC7", "BC3".
constexpr const char* format_label(BlockFormat format) { return format_info(format).label; }

constexpr int block_bytes(BlockFormat format) { return format_info(format).block_bytes; }

// Bytes of a whole image of the format: ceil(width / 4) * ceil(height / 4) blocks.
constexpr size_t image_bytes(BlockFormat format, uint32_t width, uint32_t height)
{
    return size_t((width + 3) / 4) * size_t((height + 3) / 4) * size_t(block_bytes(format));
}

// The channels a texture of the format holds, as a mask: BC7 and BC3 marked opaque hold RGB.
constexpr unsigned format_channels(BlockFormat format, bool has_alpha)
{
    return (format == BlockFormat::bc7 || format == BlockFormat::bc3) && !has_alpha ? 0x7 : format_info(format).channels;
}

// The formats that store alpha: BC7 and BC3.
constexpr bool format_has_alpha(BlockFormat format) { return format_info(format).channels & 0x8; }

// Number of levels of a full chain down to 1x1.
constexpr uint32_t full_mip_count(uint32_t width, uint32_t height)
{
    uint32_t side = width > height ? width : height, count = 1;
    for (; side > 1; side >>= 1) ++count;
    return count;
}

enum class TextureContainer { dds, ktx2 };

struct TextureContainerInfo {
    const char* name;       // in options and JSON documents
    const char* label;      // in text for people
    const char* extension;  // lower case, with the dot
};

// In the order of TextureContainer.
inline constexpr TextureContainerInfo kTextureContainers[] = {
    {"dds", "DDS", ".dds"},
    {"ktx2", "KTX2", ".ktx2"},
};

constexpr const TextureContainerInfo& container_info(TextureContainer container)
{
    return kTextureContainers[int(container)];
}

// "dds", "ktx2".
constexpr const char* container_name(TextureContainer container) { return container_info(container).name; }

// "DDS", "KTX2".
constexpr const char* container_label(TextureContainer container) { return container_info(container).label; }

// An RGBA8 image, tightly packed, top row first.
struct Image {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4
    bool has_alpha = false;     // the file had an alpha channel or transparency
};

} // namespace bcforge::tools
