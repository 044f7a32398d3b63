// Reference decoders for the block formats the tool reads: BC1, BC3, BC4, BC5 and BC7 (all modes).
// Plain functions over caller buffers; every byte pattern is valid input.
#pragma once

#include "image/texture.h"

#include <cstddef>
#include <cstdint>

namespace bcforge::tools {

// 8 bytes -> 16 RGBA8 texels (64 bytes), row-major. Both palette modes; in the three-colour
// mode the fourth entry is black with alpha 0.
void decode_bc1_block(const uint8_t* block, uint8_t* rgba);

// 16 bytes -> 16 RGBA8 texels: alpha from the BC4 block of bytes 0-7, colour from the BC1 block
// of bytes 8-15, always in the four-colour mode (a BC3 colour block has no three-colour mode).
void decode_bc3_block(const uint8_t* block, uint8_t* rgba);

// 8 bytes -> 16 values. Both the eight-value and the six-value mode.
void decode_bc4_block(const uint8_t* block, uint8_t* values);

// 16 bytes -> 16 texels of 2 bytes, red then green.
void decode_bc5_block(const uint8_t* block, uint8_t* rg);

// 16 bytes -> 16 RGBA8 texels (64 bytes). All eight modes; the reserved mode (first byte 0)
// decodes to 16 texels of zeros.
void decode_bc7_block(const uint8_t* block, uint8_t* rgba);

// Decodes a whole image of ceil(width / 4) x ceil(height / 4) dense blocks into RGBA8 texels
// of the true size (width * height * 4 bytes; the padding of edge blocks is dropped). BC4
// becomes grey, BC5 red and green with blue 0; alpha is 255 where the format has none.
void decode_image_rgba(BlockFormat format, const uint8_t* blocks, uint32_t width, uint32_t height,
                       uint8_t* rgba);

} // namespace bcforge::tools
