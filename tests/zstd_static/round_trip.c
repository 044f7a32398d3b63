/* Compresses and inflates a small buffer with the zstd library it was linked with. */
#include <stdio.h>
#include <string.h>

#include <zstd.h>

int main(void)
{
    char text[4096], packed[4096 + 512], back[4096];
    for (size_t i = 0; i < sizeof text; ++i) text[i] = (char)('a' + i % 7);
    const size_t size = ZSTD_compress(packed, sizeof packed, text, sizeof text, 9);
    if (ZSTD_isError(size) || ZSTD_decompress(back, sizeof back, packed, size) != sizeof text ||
        memcmp(back, text, sizeof text) != 0) {
        printf("FAIL: zstd %s did not give the text back\n", ZSTD_versionString());
        return 1;
    }
    printf("zstd %s: %zu bytes to %zu and back\n", ZSTD_versionString(), sizeof text, size);
    return 0;
}
