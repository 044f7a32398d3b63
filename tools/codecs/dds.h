// DDS containers of block-compressed 2D textures, from and to memory. Pure: no files, no
// output, every failure reported through the error string.
#pragma once

#include "decode.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bcforge::tools {

// DX10 header alpha modes.
enum class DdsAlphaMode : uint32_t { unknown = 0, straight = 1, premultiplied = 2, opaque = 3, custom = 4 };

enum class DdsContainer {
    legacy,  // FourCC in the pixel format: 'DXT1', 'DXT5', 'ATI1', 'ATI2' (no BC7)
    dx10,    // FourCC 'DX10' and the extended header with a DXGI format
};

// DXGI formats of the block formats (UNORM unless named otherwise).
constexpr uint32_t kDxgiBc1Typeless = 70, kDxgiBc1 = 71, kDxgiBc1Srgb = 72;
constexpr uint32_t kDxgiBc3Typeless = 76, kDxgiBc3 = 77, kDxgiBc3Srgb = 78;
constexpr uint32_t kDxgiBc4Typeless = 79, kDxgiBc4 = 80;
constexpr uint32_t kDxgiBc5Typeless = 82, kDxgiBc5 = 83;
constexpr uint32_t kDxgiBc7Typeless = 97, kDxgiBc7 = 98, kDxgiBc7Srgb = 99;

struct DdsLevel {
    uint32_t width = 0, height = 0;
    size_t offset = 0;  // from the start of the file
    size_t size = 0;    // ceil(width / 4) * ceil(height / 4) blocks
};

// Surfaces: a texture's images of one size and mip chain each. A cube map has six faces (+X, -X,
// +Y, -Y, +Z, -Z) per layer, an array several layers. They lie one after another, each with all
// its levels (face 0 of layer 0 first, then its face 1, ...), as in a DDS file.
constexpr uint32_t kCubeFaces = 6;

struct DdsImage {
    BlockFormat format = BlockFormat::bc1;
    uint32_t width = 0, height = 0;
    std::vector<DdsLevel> levels;  // of the first surface, level 0 first, each at most half the size of the one before
    uint32_t faces = 1;            // 6 for a cube map
    uint32_t layers = 1;           // the array's layers (cubes for a cube map array)
    bool array = false;            // an array texture (of one layer, too), not a single texture
    size_t surface_bytes = 0;      // between one surface's levels and the next's
    DdsContainer container = DdsContainer::legacy;
    uint32_t dxgi_format = 0;      // DX10 only
    bool srgb = false;
    bool has_alpha = false;        // BC7 and BC3 unless marked opaque; BC1 with the alpha-pixels flag
    DdsAlphaMode alpha_mode = DdsAlphaMode::unknown;
};

// Where level `level` of surface `surface` (layer * faces + face) starts: its offset.
inline size_t surface_offset(const DdsImage& image, uint32_t surface, uint32_t level)
{
    return image.levels[level].offset + size_t(surface) * image.surface_bytes;
}

// Parses a DDS file held in data[0, size). On success out's levels point into data. Never
// reads past size; headers that claim more data than the file holds, volumes, cube maps
// without all six faces and formats other than BC1, BC3, BC4, BC5 and BC7 are errors.
bool read_dds(const uint8_t* data, size_t size, DdsImage& out, std::string& error);

// Enough of a file's first bytes for every header: magic, main header and DX10 header.
constexpr size_t kDdsMaxHeaderBytes = 148;

// The size a DDS file has by its headers (headers and every level), from its first bytes (at
// least kDdsMaxHeaderBytes of them, or the whole file when it is shorter). Fails like read_dds
// on a header it refuses, so a reader need never take more than the header declares.
bool dds_declared_bytes(const uint8_t* data, size_t size, uint64_t& bytes, std::string& error);

struct DdsDescription {
    BlockFormat format = BlockFormat::bc1;
    uint32_t width = 0, height = 0;
    uint32_t mip_levels = 1;
    uint32_t faces = 1;    // 6: a cube map (DX10 header only)
    uint32_t layers = 1;   // more than 1, or array: an array (DX10 header only)
    bool array = false;
    bool has_alpha = false;        // DX10: straight alpha, else opaque; BC1: alpha-pixels flag
    bool srgb = false;             // BC1, BC3 and BC7 only, and only in the DX10 container
    DdsContainer container = DdsContainer::dx10;
};

// The container bcforge writes for a format: the legacy FourCC 'DXT1', 'DXT5' or 'ATI1' for BC1,
// BC3 and BC4 (what every reader knows), DX10 for BC5 and BC7.
DdsContainer default_container(BlockFormat format);

// Bytes of all blocks of all levels of every surface the description asks for.
size_t dds_payload_bytes(const DdsDescription& desc);

// Bytes of one surface's levels.
size_t dds_surface_bytes(const DdsDescription& desc);

// The complete file: header followed by the blocks of every surface's levels, level 0 first
// (blocks holds exactly dds_payload_bytes(desc) bytes). Fails on a size of 0, a format the chosen
// container cannot hold, a cube map or array outside the DX10 container, or sRGB for a format
// without an sRGB form (BC4, BC5). Cube maps also carry the legacy cube-map caps of all six faces.
bool write_dds(const DdsDescription& desc, const uint8_t* blocks, size_t size, std::vector<uint8_t>& out,
               std::string& error);

} // namespace bcforge::tools
