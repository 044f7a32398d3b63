// The images the tool reads, chosen by their content, never by their name: PNG by its signature,
// JPEG by its start-of-image marker, else TGA by a header whose fields agree (TGA has none).
#pragma once

#include "byte_source.h"
#include "image/texture.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace bcforge::tools {

enum class ImageFileKind { unknown, png, jpeg, tga };

// What the first bytes of a file say it is (kImageSniffBytes are enough).
constexpr size_t kImageSniffBytes = 18;
ImageFileKind sniff_image(const uint8_t* data, size_t size);

// The size an image file's first bytes give, without decoding anything: PNG from its header,
// TGA from its header, JPEG from its first frame header within the bytes given (which need to
// reach past any metadata segments before it; kImageSizeBytes are enough for nearly every
// file). False when the bytes do not say.
constexpr size_t kImageSizeBytes = size_t(1) << 16;
bool image_header_size(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height);

// A PNG, JPEG or TGA decoded by its own reader (png_io.h, jpeg_io.h, tga_io.h: their limits
// and messages). Anything else is refused with a message that names what was found, when it is a
// file of another kind users hand in by mistake (a DDS texture, a GIF).
bool decode_image(const uint8_t* data, size_t size, Image& out, std::string& error);
bool decode_image_stream(const ByteSource& source, Image& out, std::string& error);

} // namespace bcforge::tools
