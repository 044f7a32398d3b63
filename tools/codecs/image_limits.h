// The one image-size limit of the tool: every image it reads (PNG, JPEG, TGA, DDS or KTX2) is
// checked against it from the file's header, before anything the size of the image is allocated.
#pragma once

#include <cstdint>
#include <string>

namespace bcforge::tools {

// 2^28 texels (16384 x 16384): 1 GiB of RGBA8 decoded; any side of it, padded to whole blocks,
// fits the library's 32-bit widths and heights.
constexpr uint64_t kMaxImageTexels = uint64_t(1) << 28;

// All surfaces of a texture file together (the faces and layers of a cube map or array): a cube
// map of the largest image. Only one level of one surface is ever decoded at a time.
constexpr uint64_t kMaxSurfaceTexels = 6 * kMaxImageTexels;

inline bool image_too_large(uint64_t width, uint64_t height)
{
    return width * height > kMaxImageTexels;
}

// "image too large (W x H)"
inline std::string image_too_large_message(uint64_t width, uint64_t height)
{
    return "image too large (" + std::to_string(width) + " x " + std::to_string(height) + ")";
}

// Whether a reader's message is image_too_large_message's.
inline bool is_too_large_message(const std::string& message) { return message.rfind("image too large (", 0) == 0; }

} // namespace bcforge::tools
