// TGA (Truevision) images from memory or a stream. Pure: no files, no output; corrupt or
// truncated input is an error, never a crash.
#pragma once

#include "byte_source.h"
#include "image/texture.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace bcforge::tools {

constexpr size_t kTgaHeaderBytes = 18;

// TGA has no signature: true when the first 18 bytes are a header whose fields agree with each
// other (an image type of colour-mapped, true-colour or grey, raw or run-length; a non-zero size;
// a known pixel depth; a colour map where one is needed). What then decodes is decode_tga's to say.
bool is_tga_header(const uint8_t* data, size_t size);

// TGA to RGBA8: uncompressed and run-length encoded (packets may run across rows and past the
// last texel); 8-bit grey, 16-bit grey + alpha, 15-, 16-, 24- and 32-bit colour, 8-bit indices
// into a colour map of 15-, 16-, 24- or 32-bit entries; any of the four origins. Alpha is
// what Pillow reads: the fourth byte of 32-bit texels and 32-bit colour-map entries (whatever
// the descriptor's count of attribute bits), the second byte of 16-bit grey; 15- and 16-bit
// colour is opaque (its top bit ignored). Images over the tool's size limit are refused from
// the header, and a file shorter than its texels need before anything is allocated; an index
// outside the colour map is an error. The footer and extension area are not read.
bool decode_tga(const uint8_t* data, size_t size, Image& out, std::string& error);
bool decode_tga_stream(const ByteSource& source, Image& out, std::string& error);

} // namespace bcforge::tools
