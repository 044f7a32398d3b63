// JPEG from memory or a stream through libjpeg-turbo. Pure: no files, no output; corrupt or
// truncated input is an error, never a crash.
#pragma once

#include "byte_source.h"
#include "image/texture.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace bcforge::tools {

// Baseline, extended, progressive and arithmetic-coded 8-bit JPEG of 1 (grey), 3 (YCbCr or
// RGB) or 4 (CMYK or YCCK, Adobe's inverted convention) components, any chroma subsampling, to
// opaque RGBA8: the texels Pillow gives for the same file, with libjpeg's default (accurate
// integer) inverse DCT and smooth upsampling, CMYK turned to RGB as Pillow turns it. No colour
// profile and no EXIF orientation is applied. Images over the tool's size limit, and files far
// too short for the size they declare, are refused from the header; so are files of more than
// kMaxJpegScans scans (each costs a pass over the whole image) and files that end before their
// end marker (libjpeg would make up the missing texels).
constexpr int kMaxJpegScans = 500;
bool decode_jpeg(const uint8_t* data, size_t size, Image& out, std::string& error);
bool decode_jpeg_stream(const ByteSource& source, Image& out, std::string& error);

} // namespace bcforge::tools
