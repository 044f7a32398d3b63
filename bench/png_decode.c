/* Decodes one PNG to 8-bit RGBA rows with libpng's default settings and exits: the floor under any
 * tool that reads the same file through libpng, timed by bench/tool_rows.py as a whole process.
 * usage: bcforge_png_decode FILE.png
 * prints "WIDTH HEIGHT SECONDS", SECONDS being the decode alone (open to the last row). */
#include <png.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now_seconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE.png\n", argv[0]);
        return 2;
    }
    double start = now_seconds();
    FILE* file = fopen(argv[1], "rb");
    if (!file) {
        perror(argv[1]);
        return 1;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png ? png_create_info_struct(png) : NULL;
    if (!info) {
        fprintf(stderr, "%s: out of memory\n", argv[1]);
        return 1;
    }
    if (setjmp(png_jmpbuf(png))) {  /* libpng has printed why; the process ends, freeing all */
        fprintf(stderr, "%s: not a readable PNG\n", argv[1]);
        return 1;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    /* Every kind of PNG to 8-bit RGBA, as a block encoder takes it. */
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    size_t row_bytes = png_get_rowbytes(png, info);
    if (row_bytes != (size_t)width * 4 || (uint64_t)height * row_bytes > SIZE_MAX / 2) {
        fprintf(stderr, "%s: unexpected row size\n", argv[1]);
        return 1;
    }
    png_bytep pixels = malloc((size_t)height * row_bytes);
    png_bytepp rows = malloc((size_t)height * sizeof *rows);
    if (!pixels || !rows) {
        fprintf(stderr, "%s: out of memory\n", argv[1]);
        return 1;
    }
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + (size_t)y * row_bytes;
    png_read_image(png, rows);
    png_read_end(png, NULL);
    double seconds = now_seconds() - start;
    png_destroy_read_struct(&png, &info, NULL);
    fclose(file);
    printf("%lu %lu %.9f\n", (unsigned long)width, (unsigned long)height, seconds);
    free(rows);
    free(pixels);
    return 0;
}
