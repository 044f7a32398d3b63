// KTX 2.0 containers of block-compressed 2D textures, from and to memory, with optional
// Zstandard supercompression of each level. Pure: no files, no output, every failure reported
// through the error string.
#pragma once

#include "dds.h"
#include "decode.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bcforge::tools {

// Vulkan formats of the block formats.
constexpr uint32_t kVkBc1RgbUnorm = 131, kVkBc1RgbSrgb = 132, kVkBc1RgbaUnorm = 133, kVkBc1RgbaSrgb = 134;
constexpr uint32_t kVkBc3Unorm = 137, kVkBc3Srgb = 138;
constexpr uint32_t kVkBc4Unorm = 139, kVkBc5Unorm = 141, kVkBc7Unorm = 145, kVkBc7Srgb = 146;

constexpr uint32_t kKtx2SupercompressionNone = 0, kKtx2SupercompressionZstd = 2;

// Data Format Descriptor values written and checked.
constexpr uint32_t kDfdModelBc1a = 128, kDfdModelBc3 = 130, kDfdModelBc4 = 131, kDfdModelBc5 = 132, kDfdModelBc7 = 134;
constexpr uint32_t kDfdTransferLinear = 1, kDfdTransferSrgb = 2;
constexpr uint32_t kDfdPrimariesBt709 = 1;

struct Ktx2Image {
    BlockFormat format = BlockFormat::bc1;
    uint32_t width = 0, height = 0;
    uint32_t vk_format = 0;
    uint32_t supercompression = kKtx2SupercompressionNone;
    bool srgb = false;
    bool opaque = false;  // the KTXswizzle key makes alpha 1 ("rgb1", as the tool writes for opaque BC7)
    uint32_t faces = 1;       // 6: a cube map
    uint32_t layers = 1;      // of an array
    bool array = false;       // layerCount above 0
    // Every surface's levels' blocks, inflated, level 0 first: what a DDS file holds after its
    // header (each surface with all its levels, then the next).
    std::vector<uint8_t> payload;
    std::vector<DdsLevel> levels;  // of the first surface: offsets into payload
    size_t surface_bytes = 0;      // between one surface's levels and the next's
    std::vector<uint64_t> stored_bytes;  // each level's bytes in the file (every surface; Zstandard's when supercompressed)
};

// Parses a KTX 2.0 file of one 2D BC1, BC3, BC4, BC5 or BC7 texture, cube map or array (of cube
// maps) held in data[0, size). Never reads past size; volumes, other formats and supercompression schemes,
// level data outside the file, over its header, over another level or off its alignment,
// key/value data outside the file, a Data Format Descriptor that contradicts the format, and
// Zstandard levels that do not inflate to exactly their size are errors. Inflation is bounded
// by each level's declared size, itself bounded by the image-size limit: the payload grows as a
// frame yields its bytes, so a frame that claims more than it holds costs no more than it holds.
bool read_ktx2(const uint8_t* data, size_t size, Ktx2Image& out, std::string& error);

// Enough of a file's first bytes for its header and level index (at most 32 levels).
constexpr size_t kKtx2MaxHeaderBytes = 80 + 32 * 24;

// The size a KTX2 file has by its header and level index (the furthest part they name), from
// its first bytes (kKtx2MaxHeaderBytes of them, or the whole file when it is shorter). Sizes over
// the tool's limit, levels longer than a Zstandard frame of their blocks can be, and parts
// spread further apart than their alignment explains are refused here, so a reader need never
// take more than the header declares, and that is bounded by the image-size limit.
bool ktx2_declared_bytes(const uint8_t* data, size_t size, uint64_t& bytes, std::string& error);

// True if the bytes start with the KTX 2.0 identifier.
bool is_ktx2(const uint8_t* data, size_t size);

// The complete file for a texture compress made (desc as for write_dds, blocks in its order of
// surfaces; its container is DDS's own and not used): faceCount 6 for a cube map, layerCount for
// an array; levels stored smallest first, each holding every layer's faces, aligned as the container
// requires; zstd_level 0 stores them as they are, 1 to 22 supercompresses each with Zstandard.
// Opaque BC7 (desc.has_alpha false) carries the key KTXswizzle "rgb1": BC7 may store alpha
// 254 where the source had 255, and the key tells a reader to sample alpha as 1. Fails where
// write_dds would, and on a Zstandard failure.
bool write_ktx2(const DdsDescription& desc, const uint8_t* blocks, size_t size, int zstd_level,
                std::vector<uint8_t>& out, std::string& error);

} // namespace bcforge::tools
