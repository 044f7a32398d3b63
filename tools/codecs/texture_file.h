// A DDS or KTX2 file held in memory, one level of it decoded to RGBA8: what the commands that look
// at a texture's texels read.
#pragma once

#include "dds.h"
#include "image/texture.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bcforge::tools {

struct DecodedTexture {
    TextureContainer container = TextureContainer::dds;
    DdsImage file;  // what the file says; a KTX2 file's in DDS terms (alpha straight, or opaque by its KTXswizzle)
    Image image;    // the chosen level, true size; alpha 255 where the file's alpha mode is opaque
};

// One image of a texture file: a mip level of a face (of a cube map) of a layer (of an array).
struct TextureSurface {
    uint32_t level = 0, face = 0, layer = 0;
};

// A DDS or KTX2 file parsed: its description in DDS terms, and where its levels' offsets count
// from (a DDS file's own bytes, which must outlive it; a KTX2 file's inflated payload, held here).
struct ParsedTexture {
    TextureContainer container = TextureContainer::dds;
    DdsImage file;
    std::vector<uint8_t> ktx2_payload;
    const uint8_t* blocks = nullptr;
    uint32_t vk_format = 0, supercompression = 0;  // KTX2 only
};

// Parses data[0, size), a DDS or a KTX2 file (told apart by their signatures).
bool parse_texture_file(const uint8_t* data, size_t size, ParsedTexture& out, std::string& error);

// Whether the file has the surface; if not, error says what it lacks.
bool surface_in_file(const DdsImage& file, const TextureSurface& surface, std::string& error);

// One surface (surface_in_file) of a parsed file decoded to true-size RGBA8 at rgba (width *
// height * 4 bytes); alpha 255 where the file's alpha mode is opaque.
void decode_texture_level(const ParsedTexture& texture, const TextureSurface& surface, uint8_t* rgba);

// Parses data[0, size), a DDS or a KTX2 file (told apart by their signatures), and decodes one
// mip level of one face and layer.
bool decode_texture_file(const uint8_t* data, size_t size, const TextureSurface& surface, DecodedTexture& out,
                         std::string& error);
// Level `level` of the first face and layer.
bool decode_texture_file(const uint8_t* data, size_t size, uint32_t level, DecodedTexture& out, std::string& error);

// Channels worth writing to PNG: 1 for BC4, 3 for BC5, opaque BC7 and BC1 without transparent
// texels, else 4.
int png_channels(const DecodedTexture& decoded);

// The decoded texels in png_channels() channels.
std::vector<uint8_t> png_texels(const DecodedTexture& decoded);

} // namespace bcforge::tools
