/* Links bcforge_texture as a user would: a 16 x 8 gradient becomes a mipmapped, supercompressed
 * sRGB BC7 KTX2 file in memory, which is read back and decoded; a file of other bytes is
 * refused with a message. EXPECTED_VERSION is unused here (bcforge.h states it). */
#include <stdio.h>
#include <string.h>

#include <bcforge_texture.h>

/* Stops at the first failed check with a FAIL line and exit status 1. */
int main(void)
{
    enum { W = 16, H = 8 };
    uint8_t rgba[W * H * 4], decoded[W * H * 4];
    for (int i = 0; i < W * H; ++i) {
        /* Red steps by 16 per column, 0 to 240, so a block varies in red alone: columns 4 to 7
           hold 64, 80, 96 and 112. */
        rgba[4 * i] = (uint8_t)(16 * (i % W)), rgba[4 * i + 1] = 64; /* one axis: BC7 mode 6 keeps it */
        rgba[4 * i + 2] = 128, rgba[4 * i + 3] = 255;
    }
    bcforge_texture_source source;
    memset(&source, 0, sizeof source);
    source.kind = BCFORGE_TEXTURE_PIXELS;
    source.image.texels = rgba;
    source.image.width = W;
    source.image.height = H;
    source.image.layout = BCFORGE_TEXTURE_RGBA;
    bcforge_texture_options options;
    /* Init comes before the assignments, so that they override whatever it sets. */
    bcforge_texture_options_init(&options, sizeof options);
    options.format = BCFORGE_TEXTURE_BC7;
    options.container = BCFORGE_TEXTURE_KTX2;
    options.colour_space = BCFORGE_TEXTURE_SRGB;
    /* Zero asks for the full chain: 16x8, 8x4, 4x2, 2x1 and 1x1, the 5 levels checked below. */
    options.mip_levels = 0;
    options.zstd_level = 9;
    bcforge_texture_error error;
    bcforge_texture_file* file = NULL;
    if (bcforge_texture_compress(&source, 1, &options, &file, &error) != BCFORGE_TEXTURE_OK) {
        printf("FAIL: compress: %s\n", error.message);
        return 1;
    }
    bcforge_texture_reader* reader = NULL;
    if (bcforge_texture_open(file->data, file->size, &reader, &error) != BCFORGE_TEXTURE_OK) {
        printf("FAIL: open: %s\n", error.message);
        return 1;
    }
    /* Freed while the reader is still in use: describe and decode below must work without the
       file's bytes. */
    bcforge_texture_free(file);
    const bcforge_texture_info* info = bcforge_texture_describe(reader);
    /* Scheme 2 is Zstandard in KTX2, and levels[4] is the last level, 16 >> 4 = 1 texel wide. */
    if (info->container != BCFORGE_TEXTURE_KTX2 || info->format != BCFORGE_TEXTURE_BC7 ||
        info->colour_space != BCFORGE_TEXTURE_SRGB || info->width != W || info->height != H ||
        info->level_count != 5 || info->supercompression != 2 || info->levels[4].width != 1) {
        printf("FAIL: the file read back is not the texture made\n");
        return 1;
    }
    if (bcforge_texture_decode(reader, 0, decoded, sizeof decoded, &error) != BCFORGE_TEXTURE_OK) {
        printf("FAIL: decode: %s\n", error.message);
        return 1;
    }
    for (int i = 0; i < W * H * 4; ++i) {
        /* Both bytes promote to int, so the difference can be negative. BC7 is lossy: 70 for 64
           passes, 73 fails. */
        const int d = decoded[i] - rgba[i];
        if (d < -8 || d > 8) {
            printf("FAIL: byte %d decodes to %d, was %d\n", i, decoded[i], rgba[i]);
            return 1;
        }
    }
    /* Copied out because the last printf runs after the reader is closed. */
    const unsigned levels = info->level_count;
    bcforge_texture_close(reader);  /* info goes with it */
    static const uint8_t not_a_texture[16] = "not a texture";
    /* The reader variable still holds the closed pointer here, so finding NULL proves that the
       failed open cleared it. */
    if (bcforge_texture_open(not_a_texture, sizeof not_a_texture, &reader, &error) != BCFORGE_TEXTURE_BAD_INPUT ||
        reader != NULL || error.message[0] == '\0') {
        printf("FAIL: other bytes are not refused with a message\n");
        return 1;
    }
    printf("bcforge_texture works: a %d x %d KTX2 of %u levels, read back (\"%s\" refused)\n", W, H, levels,
           error.message);
    return 0;
}
