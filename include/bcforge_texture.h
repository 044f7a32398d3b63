/*
 * bcforge_texture: the bcforge tool's texture pipeline as a library. Images (8-bit grey, grey +
 * alpha, RGB, RGBA in memory; PNG, JPEG or TGA files as bytes or by path) become complete DDS or
 * KTX2 files in memory, with mipmaps filtered in linear light, alpha weighting, renormalised
 * normal maps, alpha coverage and Zstandard supercompression: byte for byte what `bcforge
 * compress` writes with the same options. DDS and KTX2 files are read back: their description,
 * every level's blocks, and any level decoded to RGBA8.
 *
 * Every function returns a bcforge_texture_status; on failure the optional error (may be NULL)
 * gets the code and a message, and every output pointer is set to NULL. Nothing is global:
 * calls from several threads at once are safe, and each object belongs to its caller. The
 * encoders are linked in, with the OpenMP runtime they share with the filters, so `threads`
 * sizes every parallel region of a call on every platform. Images are limited to 2^28 texels
 * (16384 x 16384); any side within that is accepted.
 *
 * Same bytes everywhere: a file is a pure function of the input and the options, whatever the
 * number of threads, the instruction set or the platform.
 */
#ifndef BCFORGE_TEXTURE_H
#define BCFORGE_TEXTURE_H

#include <stddef.h>
#include <stdint.h>

#if defined(BCFORGE_TEXTURE_STATIC)
#  define BCFORGE_TEXTURE_API
#elif defined(_WIN32) || defined(__CYGWIN__)
#  if defined(BCFORGE_TEXTURE_BUILDING)
#    define BCFORGE_TEXTURE_API __declspec(dllexport)
#  else
#    define BCFORGE_TEXTURE_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) || defined(__clang__)
#  define BCFORGE_TEXTURE_API __attribute__((visibility("default")))
#else
#  define BCFORGE_TEXTURE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Results ------------------------------------------------------------------------------ */

typedef enum bcforge_texture_status {
    BCFORGE_TEXTURE_OK = 0,
    BCFORGE_TEXTURE_INVALID_ARGUMENT = 1, /* a null pointer, a value out of range, options that contradict */
    BCFORGE_TEXTURE_BAD_INPUT = 2,        /* input of a kind not read, or damaged (the message says which) */
    BCFORGE_TEXTURE_TOO_LARGE = 3,        /* an image over 2^28 texels */
    BCFORGE_TEXTURE_OUT_OF_MEMORY = 4,
    BCFORGE_TEXTURE_IO_ERROR = 5          /* a path that cannot be opened or read */
} bcforge_texture_status;

/* What went wrong, in words: the tool's own message ("not a PNG, JPEG or TGA image", "image
 * too large (20000 x 20000)", "No such file or directory"), cut to fit, always terminated. */
typedef struct bcforge_texture_error {
    int code;           /* a bcforge_texture_status */
    char message[512];
} bcforge_texture_error;

/* ---- Vocabulary --------------------------------------------------------------------------- */

typedef enum bcforge_texture_format {  /* block formats, numbered as their names */
    BCFORGE_TEXTURE_BC1 = 1,           /* RGB, 8 bytes a block */
    BCFORGE_TEXTURE_BC3 = 3,           /* RGBA: BC1's colour after a BC4 alpha block, 16 bytes a block */
    BCFORGE_TEXTURE_BC4 = 4,           /* one channel (`channel`), 8 bytes a block */
    BCFORGE_TEXTURE_BC5 = 5,           /* red + green, 16 bytes a block */
    BCFORGE_TEXTURE_BC7 = 7            /* RGBA (mode 6), 16 bytes a block */
} bcforge_texture_format;

typedef enum bcforge_texture_channel { /* the one channel BC4 stores */
    BCFORGE_TEXTURE_CHANNEL_R = 0,     /* the default; a grey image's grey */
    BCFORGE_TEXTURE_CHANNEL_G = 1,
    BCFORGE_TEXTURE_CHANNEL_B = 2,
    BCFORGE_TEXTURE_CHANNEL_A = 3
} bcforge_texture_channel;

typedef enum bcforge_texture_container {
    BCFORGE_TEXTURE_DDS = 0,
    BCFORGE_TEXTURE_KTX2 = 1
} bcforge_texture_container;

typedef enum bcforge_texture_colour_space {
    BCFORGE_TEXTURE_LINEAR = 0,        /* data, or colour filtered as it is */
    BCFORGE_TEXTURE_SRGB = 1           /* sRGB-encoded colour: BC1, BC3 and BC7 only */
} bcforge_texture_colour_space;

typedef enum bcforge_texture_mip_filter {
    BCFORGE_TEXTURE_KAISER = 0,        /* Kaiser-windowed sinc: sharper, less aliasing (the default) */
    BCFORGE_TEXTURE_BOX = 1            /* area average */
} bcforge_texture_mip_filter;

typedef enum bcforge_texture_layout {  /* texels in memory, 8 bits a channel */
    BCFORGE_TEXTURE_GREY = 1,          /* grey to R = G = B, opaque */
    BCFORGE_TEXTURE_GREY_ALPHA = 2,    /* grey, then alpha */
    BCFORGE_TEXTURE_RGB = 3,           /* opaque */
    BCFORGE_TEXTURE_RGBA = 4           /* straight (not premultiplied) alpha */
} bcforge_texture_layout;

/* ---- Compressing -------------------------------------------------------------------------- */

/* An image in memory; the library reads it during the call only. */
typedef struct bcforge_texture_image {
    const uint8_t* texels;  /* top row first */
    uint32_t width, height; /* at least 1 each, at most 2^28 texels in all */
    size_t stride;          /* bytes from one row to the next; 0: width * the layout's bytes */
    int layout;             /* a bcforge_texture_layout */
} bcforge_texture_image;

typedef enum bcforge_texture_source_kind {
    BCFORGE_TEXTURE_PIXELS = 0,        /* `image` */
    BCFORGE_TEXTURE_ENCODED = 1,       /* `data`, `size`: a PNG, JPEG or TGA file's bytes */
    BCFORGE_TEXTURE_PATH = 2,          /* `path`: a PNG, JPEG or TGA file, read as the tool reads it */
    BCFORGE_TEXTURE_STREAM = 3         /* `read`, `context`: a PNG, JPEG or TGA file pulled as it is
                                          decoded; `size` its length, or SIZE_MAX if not known */
} bcforge_texture_source_kind;

/* Copies up to count bytes to out and returns how many it copied: fewer only at the end of the
 * data or on a read error (which the caller then reports itself). */
typedef size_t (*bcforge_texture_read_fn)(void* context, uint8_t* out, size_t count);

/* One image to compress. Encoded images are told apart by their content, never by a name. A
 * path (UTF-8 on every platform) is read as it is decoded; a stream (a pipe, a device) is read
 * within the image-size limit, a directory refused. */
typedef struct bcforge_texture_source {
    int kind;                     /* a bcforge_texture_source_kind */
    bcforge_texture_image image;
    const void* data;
    size_t size;
    const char* path;
    bcforge_texture_read_fn read;
    void* context;
} bcforge_texture_source;

typedef enum bcforge_texture_shape {  /* what bcforge_texture_compress's sources make */
    BCFORGE_TEXTURE_2D = 0,            /* one image */
    BCFORGE_TEXTURE_CUBE = 1,          /* six faces, in the order +X, -X, +Y, -Y, +Z, -Z */
    BCFORGE_TEXTURE_ARRAY = 2,         /* one layer an image, in their order (one layer too) */
    BCFORGE_TEXTURE_CUBE_ARRAY = 3     /* cube maps, six faces a layer */
} bcforge_texture_shape;

typedef enum bcforge_texture_flags {
    BCFORGE_TEXTURE_THREADS_AT_MOST = 1 /* `threads` is a cap: no call takes more than its work is worth */
} bcforge_texture_flags;

/* How a texture is made. Set it with bcforge_texture_options_init(&o, sizeof o), then change
 * what differs: fields are only ever added at the end, and struct_size tells the library which
 * it has, so a program built with an older header keeps working with a newer library. */
typedef struct bcforge_texture_options {
    size_t struct_size;        /* sizeof(bcforge_texture_options), set by the init function */
    int format;                /* bcforge_texture_format: BC1, BC3, BC4, BC5 or BC7 (default BC7) */
    int container;             /* bcforge_texture_container (default DDS) */
    uint32_t mip_levels;       /* levels, the full-size one included: 1 (default); 0 or more than
                                  the chain has: the full chain down to 1x1 */
    int mip_filter;            /* bcforge_texture_mip_filter (default Kaiser) */
    int colour_space;          /* bcforge_texture_colour_space (default linear) */
    int normal;                /* nonzero: a normal map, BC5 only; every level renormalised */
    float alpha_coverage;      /* BC7 or BC3 with mipmaps: keep the top level's share of alpha >= this,
                                  in (0, 1]; negative (default -1): off */
    int zstd_level;            /* KTX2 only: 1 to 22 supercompresses every level; 0 (default) not */
    int32_t solid_threshold;   /* as encode_bc1_ex etc. (default 0) */
    uint32_t threads;          /* the OpenMP team of every parallel region; 0 (default): the
                                  runtime's default */
    uint32_t flags;            /* bcforge_texture_flags (default 0) */
    int channel;               /* bcforge_texture_channel: BC4's one channel (default red; others: BC4 only) */
    /* Done to every image first, in this order: */
    char swizzle[4];           /* each output channel R, G, B, A from one of 'r', 'g', 'b', 'a', '0', '1'
                                  (any case: "rgb1", "bgra", "rrr1"); all '\0' (default): as they are */
    int flip_y;                /* nonzero: green inverted (255 - g), after the swizzle: a normal map's y
                                  between the +Y and -Y conventions */
    uint32_t resize_width, resize_height; /* both nonzero: resampled to exactly this size (1 to 16384
                                  each) by the mip filter's kernel; both 0 (default): not */
    uint32_t max_size;         /* 1 to 16384: the larger side scaled down to at most this, both alike;
                                  0 (default): no limit */
    int pow2;                  /* nonzero: each side to its nearest power of two (not with resize) */
    int wrap;                  /* nonzero: the mip filter (and resampling) repeats the image at its
                                  edges, for tiling textures; 0 (default): mirrors it */
    int shape;                 /* bcforge_texture_shape: what the sources make (default 2D) */
} bcforge_texture_options;

/* The defaults of `bcforge compress -f bc7`, written to the first struct_size bytes of options
 * only (the caller's sizeof: an older, shorter struct is never written past its end); struct_size
 * is then min(struct_size, the library's size). Sizes below the first header's are ignored. */
BCFORGE_TEXTURE_API void bcforge_texture_options_init(bcforge_texture_options* options, size_t struct_size);

/* A complete texture file, owned by the library until bcforge_texture_free. */
typedef struct bcforge_texture_file {
    const uint8_t* data;       /* the whole DDS or KTX2 file */
    size_t size;
    uint32_t width, height;    /* of the top level */
    uint32_t levels;
    double encode_seconds;     /* spent in the encoders (what the tool reports) */
    double mip_seconds;        /* spent filtering the levels below the top */
} bcforge_texture_file;

/* Compresses `count` images into one texture file, as options->shape says: 1 (2D), 6 (a cube
 * map), N (an array) or 6N (a cube map array), all of one size once prepared (a cube map's
 * square), each mipmapped alike, one after another. Cube maps and arrays are written in the DDS
 * DX10 container. On success *out is the file. */
BCFORGE_TEXTURE_API int bcforge_texture_compress(const bcforge_texture_source* sources, size_t count,
                                                 const bcforge_texture_options* options,
                                                 bcforge_texture_file** out, bcforge_texture_error* error);

/* Releases a file from bcforge_texture_compress; NULL is ignored. */
BCFORGE_TEXTURE_API void bcforge_texture_free(bcforge_texture_file* file);

/* ---- Reading ------------------------------------------------------------------------------ */

typedef struct bcforge_texture_level {
    uint32_t width, height;
    const uint8_t* blocks;     /* ceil(width / 4) * ceil(height / 4) blocks, inflated */
    size_t size;
} bcforge_texture_level;

typedef enum bcforge_texture_alpha_mode {  /* the DDS DX10 header's values */
    BCFORGE_TEXTURE_ALPHA_UNKNOWN = 0,
    BCFORGE_TEXTURE_ALPHA_STRAIGHT = 1,
    BCFORGE_TEXTURE_ALPHA_PREMULTIPLIED = 2,
    BCFORGE_TEXTURE_ALPHA_OPAQUE = 3,
    BCFORGE_TEXTURE_ALPHA_CUSTOM = 4
} bcforge_texture_alpha_mode;

/* What a DDS or KTX2 file holds. */
typedef struct bcforge_texture_info {
    int container;             /* bcforge_texture_container */
    int format;                /* bcforge_texture_format: BC1, BC3, BC4, BC5 or BC7 */
    int colour_space;          /* bcforge_texture_colour_space */
    uint32_t width, height;    /* of the top level */
    uint32_t level_count;
    int opaque;                /* nonzero: alpha reads as 1 (DX10 alpha mode opaque, KTX2 "rgb1"),
                                  or the format has no alpha */
    int alpha_mode;            /* bcforge_texture_alpha_mode: a DDS file's; a KTX2 file's in its terms */
    uint32_t dxgi_format;      /* DDS with a DX10 header, else 0 */
    uint32_t vk_format;        /* KTX2, else 0 */
    uint32_t supercompression; /* KTX2: 0 none, 2 Zstandard */
    const bcforge_texture_level* levels; /* level_count of them, the top first (face 0 of layer 0) */
    uint32_t faces;            /* 6: a cube map, else 1 */
    uint32_t layers;           /* an array's layers (of cube maps, if faces is 6), else 1 */
    int array;                 /* nonzero: an array texture (of one layer, too) */
} bcforge_texture_info;

typedef struct bcforge_texture_reader bcforge_texture_reader;

/* Reads a DDS or KTX2 file (told apart by their signatures) from memory; the bytes are copied,
 * so the caller may release them at once. Volumes and other formats are refused. */
BCFORGE_TEXTURE_API int bcforge_texture_open(const void* data, size_t size, bcforge_texture_reader** out,
                                             bcforge_texture_error* error);

/* bcforge_texture_open of a file (UTF-8 path), read no further than its headers declare. */
BCFORGE_TEXTURE_API int bcforge_texture_open_path(const char* path, bcforge_texture_reader** out,
                                                  bcforge_texture_error* error);

/* The file's description; valid until bcforge_texture_close. */
BCFORGE_TEXTURE_API const bcforge_texture_info* bcforge_texture_describe(const bcforge_texture_reader* reader);

/* Decodes one level to RGBA8, tightly packed, top row first: rgba holds at least
 * width * height * 4 bytes of the level (rgba_size says how many). BC4 becomes grey, BC5 red
 * and green with blue 0; alpha is 255 where the file is opaque. */
BCFORGE_TEXTURE_API int bcforge_texture_decode(const bcforge_texture_reader* reader, uint32_t level,
                                               uint8_t* rgba, size_t rgba_size, bcforge_texture_error* error);

/* Level `level` of face `face` (0 to 5: +X, -X, +Y, -Y, +Z, -Z) of layer `layer`: its size and
 * blocks, valid until bcforge_texture_close. */
BCFORGE_TEXTURE_API int bcforge_texture_surface_level(const bcforge_texture_reader* reader, uint32_t level,
                                                      uint32_t face, uint32_t layer, bcforge_texture_level* out,
                                                      bcforge_texture_error* error);

/* bcforge_texture_decode of level `level` of face `face` of layer `layer`. */
BCFORGE_TEXTURE_API int bcforge_texture_decode_surface(const bcforge_texture_reader* reader, uint32_t level,
                                                       uint32_t face, uint32_t layer, uint8_t* rgba,
                                                       size_t rgba_size, bcforge_texture_error* error);

/* Releases a reader; NULL is ignored. */
BCFORGE_TEXTURE_API void bcforge_texture_close(bcforge_texture_reader* reader);

#ifdef __cplusplus
}
#endif

#endif /* BCFORGE_TEXTURE_H */
