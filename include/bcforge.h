/*
 * bcforge: 8-bit images to GPU block-compressed textures (BC1, BC5, BC7 mode 6).
 *
 * Every function below encodes a tightly packed image, top row first, with a row pitch of
 * width * bytes-per-texel and no padding. The image is cut into whole 4x4 blocks: the last
 * width % 4 columns and height % 4 rows are never read and get no output (pad the image to
 * whole blocks first if they matter). dst receives (width / 4) * (height / 4) encoded blocks,
 * dense, block-row-major, with no header; no byte of dst beyond them is written. A size that
 * gives no whole block (below 4, zero or negative) reads and writes nothing, and then src and
 * dst may be null. Neither buffer needs any alignment.
 *
 * solid_threshold (the _ex variants; the plain ones use 0): a block whose largest channel range
 * is at most this value is written as one flat colour, its rounded mean. 0 keeps only blocks of
 * 16 equal texels flat, a negative value none, 255 (BC1, BC5) or 510 (BC7) and above every block.
 *
 * Arguments are not checked and nothing is reported; nothing is allocated or kept between
 * calls. Each call runs one OpenMP parallel region of the runtime's default size, so calls from
 * several host threads at once are safe.
 *
 * Same bytes everywhere: the output is a pure function of the input bytes and the threshold,
 * whatever the number of threads, the instruction set used (scalar or SIMD) or the processor
 * maker. All floating point is IEEE-754 single precision with no fused multiply-add, and BC7's
 * axis normalisation uses a correctly rounded division rather than a hardware reciprocal
 * estimate (which differs between processor makers). Every thread that encodes, the calling one
 * included, runs under the default floating-point state (round to nearest, exceptions masked,
 * no flush-to-zero or denormals-are-zero), whatever the caller set, and the caller's own state
 * is back in place when the call returns.
 *
 * Images of more than 2^31 - 1 bytes are supported: offsets are computed in 64 bits.
 */
#ifndef BCFORGE_H
#define BCFORGE_H

#include <stdint.h>

/* The library's version, MAJOR.MINOR.PATCH: a new minor version only adds, a new major one may
 * change the interface. The build, the tool's --version and the Python package read it here. */
#define BCFORGE_VERSION_MAJOR 1
#define BCFORGE_VERSION_MINOR 0
#define BCFORGE_VERSION_PATCH 0
#define BCFORGE_VERSION_STRING "1.0.0"

#if defined(BCFORGE_STATIC)
#  define BCFORGE_API
#elif defined(_WIN32) || defined(__CYGWIN__)
#  if defined(BCFORGE_BUILDING)
#    define BCFORGE_API __declspec(dllexport)
#  else
#    define BCFORGE_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) || defined(__clang__)
#  define BCFORGE_API __attribute__((visibility("default")))
#else
#  define BCFORGE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* BC1 from RGB8 texels (3 bytes each): 8 bytes per block, opaque, four-colour mode only. */
BCFORGE_API void encode_bc1(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst);

/* encode_bc1 with a solid threshold. */
BCFORGE_API void encode_bc1_ex(const uint8_t* src, int32_t width, int32_t height,
                               int32_t solid_threshold, uint8_t* dst);

/* BC5 from RGB8 texels: 16 bytes per block, a BC4 block of red then one of green; blue is
 * never read. */
BCFORGE_API void encode_bc5(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst);

/* encode_bc5 with a solid threshold (applied to red and green separately). */
BCFORGE_API void encode_bc5_ex(const uint8_t* src, int32_t width, int32_t height,
                               int32_t solid_threshold, uint8_t* dst);

/* BC7 from RGBA8 texels (4 bytes each): 16 bytes per block, always mode 6. Opaque texels
 * may decode with alpha 254; mark such textures opaque in their container. */
BCFORGE_API void encode_bc7_rgba(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst);

/* encode_bc7_rgba with a solid threshold (the alpha range counts double). */
BCFORGE_API void encode_bc7_rgba_ex(const uint8_t* src, int32_t width, int32_t height,
                                    int32_t solid_threshold, uint8_t* dst);

#ifdef __cplusplus
}
#endif

#endif /* BCFORGE_H */
