/* Links bcforge as a user would and checks a result that the format fixes: a flat pure red
 * image becomes solid BC1 blocks with both endpoints red in RGB565 (0xF800). EXPECTED_VERSION, where
 * the build defines it (tests/consumer), is the version the package (CMake or pkg-config) was
 * found with; the installed header must state it. */
#include <stdio.h>
#include <string.h>

#include <bcforge.h>

int main(void)
{
#ifdef EXPECTED_VERSION
    char version[32];
    snprintf(version, sizeof version, "%d.%d.%d", BCFORGE_VERSION_MAJOR, BCFORGE_VERSION_MINOR, BCFORGE_VERSION_PATCH);
    if (strcmp(version, EXPECTED_VERSION) != 0 || strcmp(BCFORGE_VERSION_STRING, EXPECTED_VERSION) != 0) {
        printf("FAIL: the package is version %s, its header says %s (%s)\n", EXPECTED_VERSION, version,
               BCFORGE_VERSION_STRING);
        return 1;
    }
#endif

    enum { W = 16, H = 8, BLOCKS = (W / 4) * (H / 4) };
    uint8_t rgb[W * H * 3], rgba[W * H * 4], bc1[BLOCKS * 8], bc5[BLOCKS * 16], bc7[BLOCKS * 16];
    for (int i = 0; i < W * H; ++i) {
        rgb[3 * i] = 255, rgb[3 * i + 1] = 0, rgb[3 * i + 2] = 0;
        rgba[4 * i] = 255, rgba[4 * i + 1] = 0, rgba[4 * i + 2] = 0, rgba[4 * i + 3] = 255;
    }
    encode_bc1(rgb, W, H, bc1);
    encode_bc5_ex(rgb, W, H, 0, bc5);
    encode_bc7_rgba(rgba, W, H, bc7);

    static const uint8_t solid_red[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    for (int b = 0; b < BLOCKS; ++b) {
        if (memcmp(bc1 + 8 * b, solid_red, 8) != 0) {
            printf("FAIL: BC1 block %d is not solid red\n", b);
            return 1;
        }
        if (memcmp(bc5 + 16 * b, bc5, 16) != 0 || memcmp(bc7 + 16 * b, bc7, 16) != 0) {
            printf("FAIL: block %d of a flat image differs from block 0\n", b);
            return 1;
        }
    }
    printf("bcforge works: %d flat blocks in each of BC1, BC5 and BC7\n", BLOCKS);
    return 0;
}
