/* A host that loads the library by path, encodes with every entry point (one parallel region
 * each, several threads: run with OMP_NUM_THREADS > 1), unloads it, and does that again.
 * OpenMP's worker threads outlive each unload; unless the library stays mapped they crash the
 * process, often after main has returned, so ctest also watches the output for fault reports.
 *
 * Usage: unload_test LIBRARY ROUNDS */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
typedef HMODULE library;
typedef FARPROC any_fn;
static library load(const char* path) { return LoadLibraryA(path); }
static any_fn find(library lib, const char* name) { return GetProcAddress(lib, name); }
static int unload(library lib) { return FreeLibrary(lib) ? 0 : -1; }
static void pause_ms(unsigned ms) { Sleep(ms); }
#else
#include <dlfcn.h>
#include <time.h>
typedef void* library;
typedef void (*any_fn)(void);
static library load(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static any_fn find(library lib, const char* name)
{
    void* address = dlsym(lib, name);
    any_fn fn;
    memcpy(&fn, &address, sizeof fn);  /* object to function pointer, as POSIX allows */
    return fn;
}
static int unload(library lib) { return dlclose(lib); }
static void pause_ms(unsigned ms)
{
    const struct timespec t = {0, (long)ms * 1000000L};
    nanosleep(&t, NULL);
}
#endif

typedef void (*encode_fn)(const uint8_t*, int32_t, int32_t, uint8_t*);
typedef void (*encode_ex_fn)(const uint8_t*, int32_t, int32_t, int32_t, uint8_t*);

enum { W = 64, H = 64, BLOCKS = (W / 4) * (H / 4), OUT_BYTES = 6 * BLOCKS * 16 };

static const char* const kNames[6] = {"encode_bc1", "encode_bc1_ex", "encode_bc5",
                                      "encode_bc5_ex", "encode_bc7_rgba", "encode_bc7_rgba_ex"};

/* Encodes the image with all six functions into out; returns 0 or prints why not. */
static int encode_all(library lib, const uint8_t* rgb, const uint8_t* rgba, uint8_t* out)
{
    any_fn fn[6];
    for (int i = 0; i < 6; ++i) {
        fn[i] = find(lib, kNames[i]);
        if (!fn[i]) {
            printf("FAIL: %s is not exported\n", kNames[i]);
            return 1;
        }
    }
    uint8_t* o = out;
    ((encode_fn)fn[0])(rgb, W, H, o), o += BLOCKS * 8;
    ((encode_ex_fn)fn[1])(rgb, W, H, 8, o), o += BLOCKS * 8;
    ((encode_fn)fn[2])(rgb, W, H, o), o += BLOCKS * 16;
    ((encode_ex_fn)fn[3])(rgb, W, H, 8, o), o += BLOCKS * 16;
    ((encode_fn)fn[4])(rgba, W, H, o), o += BLOCKS * 16;
    ((encode_ex_fn)fn[5])(rgba, W, H, 8, o);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s LIBRARY ROUNDS\n", argv[0]);
        return 2;
    }
    const int rounds = atoi(argv[2]);
    static uint8_t rgb[W * H * 3], rgba[W * H * 4], first[OUT_BYTES], out[OUT_BYTES];
    uint32_t state = 12345;
    for (size_t i = 0; i < sizeof rgb; ++i) rgb[i] = (uint8_t)((state = state * 1664525u + 1013904223u) >> 24);
    for (size_t i = 0; i < sizeof rgba; ++i) rgba[i] = (uint8_t)((state = state * 1664525u + 1013904223u) >> 24);

    for (int round = 0; round < rounds; ++round) {
        library lib = load(argv[1]);
        if (!lib) {
            printf("FAIL: cannot load %s\n", argv[1]);
            return 1;
        }
        if (encode_all(lib, rgb, rgba, round ? out : first))
            return 1;
        if (round && memcmp(out, first, OUT_BYTES) != 0) {
            printf("FAIL: round %d encoded different bytes\n", round);
            return 1;
        }
        if (unload(lib) != 0) {
            printf("FAIL: cannot unload %s\n", argv[1]);
            return 1;
        }
        pause_ms(5);  /* let worker threads run on while the library would be gone */
    }
    pause_ms(100);
    printf("%d rounds of load, encode, unload\n", rounds);
    return 0;
}
