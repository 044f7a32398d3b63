/* A complete C caller: encodes a generated 256 x 256 gradient to BC1, BC5 and BC7 and prints
 * the size and first block of each. Build: cc encode_gradient.c -lbcforge */
#include <stdio.h>
#include <stdlib.h>

#include "bcforge.h"

static void print_first_block(const char* name, const uint8_t* blocks, int block_bytes, size_t total)
{
    printf("%-4s %7zu bytes, first block:", name, total);
    for (int i = 0; i < block_bytes; ++i)
        printf(" %02X", blocks[i]);
    printf("\n");
}

int main(void)
{
    enum { W = 256, H = 256 };
    uint8_t* rgb = malloc((size_t)W * H * 3);
    uint8_t* rgba = malloc((size_t)W * H * 4);
    uint8_t* out = malloc((size_t)(W / 4) * (H / 4) * 16);
    if (!rgb || !rgba || !out)
        return 1;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const uint8_t texel[4] = {(uint8_t)x, (uint8_t)y, (uint8_t)(255 - x), (uint8_t)(x ^ y)};
            for (int c = 0; c < 4; ++c) {
                if (c < 3)
                    rgb[((size_t)y * W + x) * 3 + c] = texel[c];
                rgba[((size_t)y * W + x) * 4 + c] = texel[c];
            }
        }
    }
    const size_t blocks = (size_t)(W / 4) * (H / 4);
    encode_bc1(rgb, W, H, out);
    print_first_block("BC1", out, 8, blocks * 8);
    encode_bc5_ex(rgb, W, H, 2, out); /* near-flat red/green blocks become solid */
    print_first_block("BC5", out, 16, blocks * 16);
    encode_bc7_rgba(rgba, W, H, out);
    print_first_block("BC7", out, 16, blocks * 16);
    free(rgb);
    free(rgba);
    free(out);
    return 0;
}
