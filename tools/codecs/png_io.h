// PNG from and to memory through libpng. Pure: no files, no output; corrupt or truncated
// input is an error, never a crash.
#pragma once

#include "byte_source.h"
#include "image/texture.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bcforge::tools {

// Any PNG (grey, grey + alpha, RGB, RGBA, palette; 1 to 16 bits; interlaced or not) to RGBA8.
// 16-bit channels are rounded to 8 bits; alpha is 255 where the file has none. The signature is
// checked first; images over the tool's size limit are refused from the header; text and other
// ancillary chunks except tRNS are skipped unread, and the bytes taken from the source stay
// within a small multiple of the image's own size.
bool decode_png(const uint8_t* data, size_t size, Image& out, std::string& error);
bool decode_png_stream(const ByteSource& source, Image& out, std::string& error);

// The size a PNG's header (its first kPngHeaderBytes bytes) gives, without decoding anything;
// false when the bytes do not start a PNG.
constexpr size_t kPngHeaderBytes = 24;
bool png_image_size(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height);

// 8-bit texels of 1 (grey), 2 (grey + alpha), 3 (RGB) or 4 (RGBA) channels, tightly packed,
// to a complete PNG file.
bool encode_png(const uint8_t* pixels, uint32_t width, uint32_t height, int channels, std::vector<uint8_t>& out,
                std::string& error);

} // namespace bcforge::tools
