// The images the tool reads, chosen by their content, never by their name: PNG by its signature,
// JPEG by its start-of-image marker, else TGA by a header whose fields agree (TGA has none).
#pragma once

#include "image.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace bcforge::tools {

enum class ImageFileKind { unknown, png, jpeg, tga };

// What the first bytes of a file say it is (kImageSniffBytes are enough).
constexpr size_t kImageSniffBytes = 18;
ImageFileKind sniff_image(const uint8_t* data, size_t size);

// A PNG, JPEG or TGA decoded by its own reader (png_io.h, jpeg_io.h, tga_io.h: their limits
// and messages). Anything else is refused with a message that names what was found, when it is a
// file of another kind users hand in by mistake (a DDS texture, a GIF).
bool decode_image(const uint8_t* data, size_t size, Image& out, std::string& error);
bool decode_image_stream(const ByteSource& source, Image& out, std::string& error);

} // namespace bcforge::tools
