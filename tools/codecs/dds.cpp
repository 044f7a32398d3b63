/*
 * Turns a DDS file in memory into a description of its texture, and a description plus finished
 * blocks back into a file. Both directions use one set of field offsets and flag values, and
 * little-endian loads and stores. Reading and sizing a file share one parser, which checks each
 * header field before relying on it and lays out one surface's levels; other surfaces follow at a
 * fixed stride. The writer checks the whole request before it touches its output, then fills a
 * zeroed buffer. No state is kept between calls.
 */
#include "dds.h"

#include "image_limits.h"

#include <cstring>

namespace bcforge::tools {
namespace {

// The header's own size field counts neither the magic nor the DX10 header, so legacy blocks start
// at 4 + 124 = 128 and DX10 ones at 128 + 20 = 148.
constexpr uint32_t kHeaderSize = 124;
constexpr uint32_t kPixelFormatSize = 32;
constexpr size_t kMagicBytes = 4;
constexpr size_t kDx10HeaderBytes = 20;

// Header flags.
constexpr uint32_t kFlagCaps = 0x1, kFlagHeight = 0x2, kFlagWidth = 0x4, kFlagPixelFormat = 0x1000;
constexpr uint32_t kFlagMipCount = 0x20000, kFlagLinearSize = 0x80000, kFlagDepth = 0x800000;
// Pixel format flags.
constexpr uint32_t kPfAlphaPixels = 0x1, kPfFourCC = 0x4;
// Caps.
constexpr uint32_t kCapsComplex = 0x8, kCapsTexture = 0x1000, kCapsMipmap = 0x400000;
// The face mask has six bits, one for each face of the cube.
constexpr uint32_t kCaps2Cubemap = 0x200, kCaps2CubeFaces = 0xFC00, kCaps2Volume = 0x200000;
// DX10 header.
constexpr uint32_t kDimensionTexture2D = 3;
constexpr uint32_t kMiscTextureCube = 0x4;
constexpr uint32_t kMaxDdsLayers = 2048;  // as Direct3D allows

// Offsets of the fields used, from the start of the file (after the 4-byte magic).
constexpr size_t kOffSize = 4, kOffFlags = 8, kOffHeight = 12, kOffWidth = 16, kOffLinearSize = 20;
constexpr size_t kOffDepth = 24, kOffMipCount = 28;
constexpr size_t kOffPfSize = 76, kOffPfFlags = 80, kOffFourCC = 84;
constexpr size_t kOffCaps = 108, kOffCaps2 = 112;
// The DX10 header starts where the main header ends, at 128; its five 4-byte fields run to 148.
constexpr size_t kOffDxgiFormat = 128, kOffDimension = 132, kOffMisc = 136, kOffArraySize = 140, kOffMisc2 = 144;


// The first character goes into the lowest byte, as load32 reads it from a file: "DXT1" becomes
// 0x31545844. The parameter type admits just four characters and the terminator.
constexpr uint32_t fourcc(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// Built byte by byte, so neither the machine's byte order nor the alignment of p matters.
uint32_t load32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void store32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Both spellings of BC4 and BC5 are read, but write_dds writes the ATI ones. On false, format is
// left as it was.
bool from_fourcc(uint32_t code, BlockFormat& format)
{
    if (code == fourcc("DXT1")) format = BlockFormat::bc1;
    else if (code == fourcc("DXT5")) format = BlockFormat::bc3;
    else if (code == fourcc("ATI1") || code == fourcc("BC4U")) format = BlockFormat::bc4;
    else if (code == fourcc("ATI2") || code == fourcc("BC5U")) format = BlockFormat::bc5;
    else return false;
    return true;
}

// Typeless formats count as linear, since srgb is set by the three sRGB values alone. The signed
// forms of BC4 and BC5 fall to the default and are refused.
bool from_dxgi(uint32_t dxgi, BlockFormat& format, bool& srgb)
{
    srgb = dxgi == kDxgiBc1Srgb || dxgi == kDxgiBc3Srgb || dxgi == kDxgiBc7Srgb;
    switch (dxgi) {
    case kDxgiBc1Typeless: case kDxgiBc1: case kDxgiBc1Srgb: format = BlockFormat::bc1; return true;
    case kDxgiBc3Typeless: case kDxgiBc3: case kDxgiBc3Srgb: format = BlockFormat::bc3; return true;
    case kDxgiBc4Typeless: case kDxgiBc4: format = BlockFormat::bc4; return true;
    case kDxgiBc5Typeless: case kDxgiBc5: format = BlockFormat::bc5; return true;
    case kDxgiBc7Typeless: case kDxgiBc7: case kDxgiBc7Srgb: format = BlockFormat::bc7; return true;
    default: return false;
    }
}

std::string fourcc_text(uint32_t code)
{
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = char((code >> (8 * i)) & 0xFF);
        text += c >= 32 && c < 127 ? c : '?';
    }
    return text;
}

// BC4 and BC5 ignore srgb here; write_dds has refused that pair before it calls this.
uint32_t dxgi_of(BlockFormat format, bool srgb)
{
    switch (format) {
    case BlockFormat::bc1: return srgb ? kDxgiBc1Srgb : kDxgiBc1;
    case BlockFormat::bc3: return srgb ? kDxgiBc3Srgb : kDxgiBc3;
    case BlockFormat::bc4: return kDxgiBc4;
    case BlockFormat::bc5: return kDxgiBc5;
    case BlockFormat::bc7: return srgb ? kDxgiBc7Srgb : kDxgiBc7;
    }
    return 0;
}

} // namespace

DdsContainer default_container(BlockFormat format)
{
    return format == BlockFormat::bc5 || format == BlockFormat::bc7 ? DdsContainer::dx10 : DdsContainer::legacy;
}

// Each level halves the one before, with a side that reaches 0 held at 1. BC1 at 8x8 with four
// levels takes 32 + 8 + 8 + 8 = 56 bytes, because levels smaller than a block still fill one.
size_t dds_surface_bytes(const DdsDescription& desc)
{
    size_t total = 0;
    for (uint32_t level = 0; level < desc.mip_levels; ++level) {
        const uint32_t w = desc.width >> level ? desc.width >> level : 1;
        const uint32_t h = desc.height >> level ? desc.height >> level : 1;
        total += image_bytes(desc.format, w, h);
    }
    return total;
}

// The product starts from a size_t, so it is not computed in 32 bits. Surfaces of 56 bytes in an
// array of two cubes give 56 * 6 * 2 = 672.
size_t dds_payload_bytes(const DdsDescription& desc)
{
    return dds_surface_bytes(desc) * desc.faces * desc.layers;
}

namespace {

// The header and the layout of every level; with whole_file, also that the levels lie inside
// data[0, size), else only the headers must.
bool parse_dds(const uint8_t* data, size_t size, bool whole_file, DdsImage& out, std::string& error)
{
    // Starting from a fresh image drops whatever an earlier parse left. A failed parse leaves no
    // levels, though other fields may already be filled.
    out = DdsImage{};
    const size_t header_end = kMagicBytes + kHeaderSize;
    if (size < kMagicBytes || std::memcmp(data, "DDS ", 4) != 0) {
        error = "not a DDS file (no 'DDS ' signature)";
        return false;
    }
    if (size < header_end) {
        error = "truncated DDS header";
        return false;
    }
    // The offsets used below hold only for headers of these two sizes, so a mismatch ends the
    // parse before another field is used.
    if (load32(data + kOffSize) != kHeaderSize || load32(data + kOffPfSize) != kPixelFormatSize) {
        error = "corrupt DDS header (wrong header or pixel format size)";
        return false;
    }
    const uint32_t flags = load32(data + kOffFlags);
    out.height = load32(data + kOffHeight);
    out.width = load32(data + kOffWidth);
    if (out.width == 0 || out.height == 0) {
        error = "unsupported DDS size " + std::to_string(out.width) + "x" + std::to_string(out.height);
        return false;
    }
    if (image_too_large(out.width, out.height)) {
        error = image_too_large_message(out.width, out.height);
        return false;
    }
    const uint32_t caps2 = load32(data + kOffCaps2);
    // Either mark makes it a volume. The depth field counts only when its flag is set, and a depth
    // of 1 still passes as a 2D texture.
    if ((caps2 & kCaps2Volume) || ((flags & kFlagDepth) && load32(data + kOffDepth) > 1)) {
        error = "unsupported DDS texture (a volume; 2D textures, cube maps and arrays are read)";
        return false;
    }
    // A cube map is laid out as six surfaces, so one with fewer faces would put every later offset
    // in the wrong place.
    if ((caps2 & kCaps2Cubemap) && (caps2 & kCaps2CubeFaces) != kCaps2CubeFaces) {
        error = "unsupported DDS cube map (not all six faces)";
        return false;
    }
    if (caps2 & kCaps2Cubemap) out.faces = kCubeFaces;

    const uint32_t pf_flags = load32(data + kOffPfFlags);
    const uint32_t code = load32(data + kOffFourCC);
    if (!(pf_flags & kPfFourCC)) {
        error = "unsupported DDS pixel format (uncompressed; only BC1, BC3, BC4, BC5 and BC7 are read)";
        return false;
    }
    size_t payload = header_end;
    // The DX10 header lies between the main header and the blocks, so it moves the payload and
    // needs its own size check before its fields are read.
    if (code == fourcc("DX10")) {
        payload += kDx10HeaderBytes;
        if (size < payload) {
            error = "truncated DDS DX10 header";
            return false;
        }
        out.container = DdsContainer::dx10;
        out.dxgi_format = load32(data + kOffDxgiFormat);
        if (!from_dxgi(out.dxgi_format, out.format, out.srgb)) {
            error = "unsupported DXGI format " + std::to_string(out.dxgi_format) +
                    " (only BC1, BC3, BC4, BC5 and BC7 are read)";
            return false;
        }
        if (load32(data + kOffDimension) != kDimensionTexture2D) {
            error = "unsupported DDS texture (1D or 3D; 2D textures, cube maps and arrays are read)";
            return false;
        }
        // With a DX10 header its own cube flag decides alone and replaces the face count taken
        // from the legacy caps.
        out.faces = (load32(data + kOffMisc) & kMiscTextureCube) ? kCubeFaces : 1;
        // An array size of 0 counts as one layer. The upper limit keeps faces times layers at 6 *
        // 2048 = 12288 or less.
        const uint32_t array_size = load32(data + kOffArraySize);
        if (array_size > kMaxDdsLayers) {
            error = "corrupt DDS DX10 header (an array of " + std::to_string(array_size) + ")";
            return false;
        }
        out.layers = std::max(1u, array_size);
        out.array = array_size > 1;
        // The mode sits in the low three bits, which can hold 0 to 7; 5 to 7 have no meaning in
        // DdsAlphaMode and are refused.
        const uint32_t alpha_mode = load32(data + kOffMisc2) & 7u;
        if (alpha_mode > uint32_t(DdsAlphaMode::custom)) {
            error = "corrupt DDS DX10 header (alpha mode " + std::to_string(alpha_mode) + ")";
            return false;
        }
        out.alpha_mode = DdsAlphaMode(alpha_mode);
        // An unknown alpha mode counts as having alpha where the format can carry it. BC1 goes by
        // the pixel format flag instead, which write_dds sets in both containers.
        out.has_alpha = format_has_alpha(out.format) ? out.alpha_mode != DdsAlphaMode::opaque
                      : out.format == BlockFormat::bc1 ? (pf_flags & kPfAlphaPixels) != 0
                                                       : false;
    } else {
        // A FourCC says nothing about sRGB or layers, so those keep their defaults: linear and one
        // layer. The faces found in the caps stand.
        out.container = DdsContainer::legacy;
        if (!from_fourcc(code, out.format)) {
            error = "unsupported DDS FourCC '" + fourcc_text(code) + "' (only BC1, BC3, BC4, BC5 and BC7 are read)";
            return false;
        }
        out.has_alpha = out.format == BlockFormat::bc3 || (out.format == BlockFormat::bc1 && (pf_flags & kPfAlphaPixels) != 0);
    }

    // The count is believed only when its flag is set, and a stored 0 means the one level that
    // must exist. So levels[0] is there after a successful parse.
    uint32_t mips = (flags & kFlagMipCount) ? load32(data + kOffMipCount) : 1;
    if (mips == 0) mips = 1;
    if (mips > full_mip_count(out.width, out.height)) {
        error = "corrupt DDS header (" + std::to_string(mips) + " mip levels for " + std::to_string(out.width) +
                "x" + std::to_string(out.height) + ")";
        return false;
    }
    // Offsets count from the start of the file, headers included. A legacy BC1 texture of 8x8 with
    // four levels has them at 128, 160, 168 and 176; its surface_bytes is 184 - 128 = 56, so a
    // second face starts at 184.
    size_t offset = payload;
    for (uint32_t level = 0; level < mips; ++level) {
        DdsLevel l;
        l.width = out.width >> level ? out.width >> level : 1;
        l.height = out.height >> level ? out.height >> level : 1;
        l.offset = offset;
        l.size = image_bytes(out.format, l.width, l.height);
        offset += l.size;
        out.levels.push_back(l);
    }
    out.surface_bytes = offset - payload;
    const uint64_t surfaces = uint64_t(out.faces) * out.layers;
    // Every surface together within a cube map of the largest image: a header cannot claim more.
    if (uint64_t(out.width) * out.height * surfaces > kMaxSurfaceTexels) {
        error = "unsupported DDS texture (" + std::to_string(surfaces) + " surfaces of " + std::to_string(out.width) +
                "x" + std::to_string(out.height) + ": over " + std::to_string(kMaxSurfaceTexels) + " texels)";
        // Cleared so that a refused header leaves no layout a caller could follow.
        out.levels.clear();
        return false;
    }
    // The subtraction cannot wrap, because size was checked against both headers above. Bytes
    // after the last surface are accepted.
    const uint64_t needed = uint64_t(out.surface_bytes) * surfaces;
    if (whole_file && needed > size - payload) {
        error = "truncated DDS file: its " + std::string(surfaces > 1 ? "surfaces need " : "levels need ") +
                std::to_string(needed) + " bytes, " + std::to_string(size - payload) + " left";
        out.levels.clear();
        return false;
    }
    return true;
}

} // namespace

// After success the block ranges of all surfaces lie inside data, so surface_offset can be used
// for any surface below faces * layers and any level in levels. The image holds offsets, not a
// pointer, so the caller keeps data.
bool read_dds(const uint8_t* data, size_t size, DdsImage& out, std::string& error)
{
    return parse_dds(data, size, true, out, error);
}

// Every refusal comes before out is assigned, so a failed call leaves it unchanged. The blocks are
// copied as they are; their order and content are the caller's part.
bool write_dds(const DdsDescription& desc, const uint8_t* blocks, size_t size, std::vector<uint8_t>& out,
               std::string& error)
{
    if (desc.width == 0 || desc.height == 0 || image_too_large(desc.width, desc.height)) {
        error = "cannot write a DDS file of " + std::to_string(desc.width) + "x" + std::to_string(desc.height);
        return false;
    }
    if (desc.mip_levels == 0 || desc.mip_levels > full_mip_count(desc.width, desc.height)) {
        error = "cannot write " + std::to_string(desc.mip_levels) + " mip levels";
        return false;
    }
    if (desc.container == DdsContainer::legacy && desc.format == BlockFormat::bc7) {
        error = "BC7 needs the DX10 header";
        return false;
    }
    if (desc.srgb && (desc.format == BlockFormat::bc4 || desc.format == BlockFormat::bc5)) {
        error = "BC4 and BC5 have no sRGB form";
        return false;
    }
    if (desc.srgb && desc.container == DdsContainer::legacy) {
        error = "sRGB needs the DX10 header";
        return false;
    }
    const bool cube = desc.faces == kCubeFaces;
    if ((desc.faces != 1 && !cube) || desc.layers == 0 || desc.layers > kMaxDdsLayers) {
        error = "cannot write " + std::to_string(desc.faces) + " faces of " + std::to_string(desc.layers) + " layers";
        return false;
    }
    // Stricter than the parser, which also takes a legacy file with all six faces.
    if ((cube || desc.layers > 1 || desc.array) && desc.container == DdsContainer::legacy) {
        error = "cube maps and arrays need the DX10 header";
        return false;
    }
    const size_t payload = dds_payload_bytes(desc);
    // An exact match is required, as the copy at the end takes payload bytes from blocks.
    if (size != payload) {
        error = "block data of " + std::to_string(size) + " bytes, expected " + std::to_string(payload);
        return false;
    }
    const bool dx10 = desc.container == DdsContainer::dx10;
    const size_t header_bytes = kMagicBytes + kHeaderSize + (dx10 ? kDx10HeaderBytes : 0);
    // Fields not stored below, such as the reserved ones, depth, and caps2 of a texture that is no
    // cube map, stay 0.
    out.assign(header_bytes + payload, 0);
    uint8_t* h = out.data();
    std::memcpy(h, "DDS ", 4);
    store32(h + kOffSize, kHeaderSize);
    uint32_t flags = kFlagCaps | kFlagHeight | kFlagWidth | kFlagPixelFormat | kFlagLinearSize;
    uint32_t caps = kCapsTexture;
    if (desc.mip_levels > 1) {
        flags |= kFlagMipCount;
        caps |= kCapsComplex | kCapsMipmap;
    }
    if (cube || desc.layers > 1) caps |= kCapsComplex;
    store32(h + kOffFlags, flags);
    store32(h + kOffHeight, desc.height);
    store32(h + kOffWidth, desc.width);
    // This covers level 0 of one surface, not the whole payload. parse_dds ignores it and works
    // out sizes from the dimensions.
    store32(h + kOffLinearSize, uint32_t(image_bytes(desc.format, desc.width, desc.height)));
    // Stored even for a single level, where the flag that makes parse_dds look at it stays unset.
    store32(h + kOffMipCount, desc.mip_levels);
    store32(h + kOffPfSize, kPixelFormatSize);
    uint32_t pf_flags = kPfFourCC;
    if (desc.format == BlockFormat::bc1 && desc.has_alpha) pf_flags |= kPfAlphaPixels;
    store32(h + kOffPfFlags, pf_flags);
    uint32_t code = fourcc("DX10");
    // The last choice can only be BC5, since BC7 in the legacy container was refused above.
    if (!dx10) code = desc.format == BlockFormat::bc1 ? fourcc("DXT1")
                    : desc.format == BlockFormat::bc3 ? fourcc("DXT5")
                    : desc.format == BlockFormat::bc4 ? fourcc("ATI1") : fourcc("ATI2");
    store32(h + kOffFourCC, code);
    store32(h + kOffCaps, caps);
    if (cube) store32(h + kOffCaps2, kCaps2Cubemap | kCaps2CubeFaces);
    if (dx10) {
        store32(h + kOffDxgiFormat, dxgi_of(desc.format, desc.srgb));
        store32(h + kOffDimension, kDimensionTexture2D);
        store32(h + kOffMisc, cube ? kMiscTextureCube : 0);
        // Counts cubes, not faces: an array of two cubes stores 2, not 12.
        store32(h + kOffArraySize, desc.layers);
        store32(h + kOffMisc2, uint32_t(desc.has_alpha ? DdsAlphaMode::straight : DdsAlphaMode::opaque));
    }
    if (payload) std::memcpy(h + header_bytes, blocks, payload);
    return true;
}

// Parses with whole_file off, so only the headers need to be present. Level 0 starts right after
// them, so its offset is their size: a legacy cube map with 56 bytes a face gives 128 + 56 * 6 =
// 464.
bool dds_declared_bytes(const uint8_t* data, size_t size, uint64_t& bytes, std::string& error)
{
    DdsImage header;
    if (!parse_dds(data, size, false, header, error)) return false;
    bytes = uint64_t(header.levels[0].offset) + uint64_t(header.surface_bytes) * header.faces * header.layers;
    return true;
}

} // namespace bcforge::tools
