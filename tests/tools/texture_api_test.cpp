// The pipeline library through its C interface: every source of one image gives the bytes the
// image layer makes for it, the options are checked as the tool checks them, and files read back
// decode as the tool decodes them.
#include <bcforge_texture.h>

#include "codecs/png_io.h"
#include "codecs/texture_file.h"
#include "image/compress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace bcforge::tools {
namespace {

namespace fs = std::filesystem;

// Texels with edges, gradients, noise and partial alpha, of a size off whole blocks.
Image test_image(uint32_t w, uint32_t h, bool alpha)
{
    // The image depends only on the arguments: the noise starts from a fixed seed, so two calls
    // with the same size and alpha flag give identical texels. Tests rely on this when they build
    // an expected and an actual result apart.
    Image img;
    img.width = w;
    img.height = h;
    img.has_alpha = alpha;
    img.rgba.resize(size_t(w) * h * 4);
    uint32_t seed = 12345;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Unsigned arithmetic wraps modulo 2^32, which this generator needs. Blue takes the
            // top byte, because the low bits of such a generator repeat after short periods.
            seed = seed * 1664525u + 1013904223u;
            uint8_t* t = &img.rgba[(size_t(y) * w + x) * 4];
            t[0] = uint8_t(x * 255 / w);
            t[1] = uint8_t(y < h / 2 ? 40 : 200);
            t[2] = uint8_t(seed >> 24);
            // The cast wraps, which puts sharp steps into the alpha ramp: x + y = 36 gives 252,
            // and 37 gives 259, stored as 3. Without alpha each texel is fully opaque.
            t[3] = alpha ? uint8_t((x + y) * 7) : 255;
        }
    return img;
}

// What one compress call left behind, copied out of the library's own objects so that it can be
// compared after those are freed.
struct Made {
    int status = -1;
    std::vector<uint8_t> bytes;
    std::string message;
};

// Runs the library on a single source with the given options. The output is copied before the
// library's file is freed; when no file comes back, bytes stays empty. The message is read
// whatever the status, so the call has to leave a terminated string there on success as well.
Made compress(const bcforge_texture_source& source, const bcforge_texture_options& options)
{
    Made made;
    bcforge_texture_error error;
    bcforge_texture_file* file = nullptr;
    made.status = bcforge_texture_compress(&source, 1, &options, &file, &error);
    if (file) made.bytes.assign(file->data, file->data + file->size);
    made.message = error.message;
    bcforge_texture_free(file);
    return made;
}

// Describes raw texels without copying them, so the buffer must outlive the source. A stride of 0
// means rows with no gap between them; otherwise it is the distance in bytes from one row's start
// to the next.
bcforge_texture_source pixels(const uint8_t* texels, uint32_t w, uint32_t h, int layout, size_t stride = 0)
{
    bcforge_texture_source s{};
    s.kind = BCFORGE_TEXTURE_PIXELS;
    // The order here is that of the library's struct, with stride before layout, while this
    // function takes layout first. Both are integers, so a swap could compile unnoticed.
    s.image = {texels, w, h, stride, layout};
    return s;
}

// Borrows the vector's storage: the vector must stay alive and unchanged for as long as the source
// is in use.
bcforge_texture_source encoded(const std::vector<uint8_t>& bytes)
{
    bcforge_texture_source s{};
    s.kind = BCFORGE_TEXTURE_ENCODED;
    s.data = bytes.data();
    s.size = bytes.size();
    return s;
}

// Bytes pulled as the decoder asks for them, of no size known up front (as from a pipe).
struct Trickle {
    const std::vector<uint8_t>* bytes;
    // Bytes already handed out. Nothing rewinds it, so one Trickle serves one compress call.
    size_t position = 0;
};

// Makes a source that pulls from the given Trickle, which must outlive it and moves forward as it
// is read.
bcforge_texture_source stream(Trickle& t)
{
    bcforge_texture_source s{};
    s.kind = BCFORGE_TEXTURE_STREAM;
    // The lambda captures nothing, so that it converts to a plain C function pointer; its state
    // comes in through context instead.
    s.read = [](void* context, uint8_t* out, size_t count) {
        auto* t = static_cast<Trickle*>(context);
        // Clipped to what is left: with 10 bytes remaining and 64 asked for, it hands out 10, then
        // 0 on the next call. That short count is how the end of the data shows.
        const size_t n = std::min(count, t->bytes->size() - t->position);
        std::copy_n(t->bytes->data() + t->position, n, out);
        t->position += n;
        return n;
    };
    s.context = &t;
    s.size = SIZE_MAX;
    return s;
}

// Keeps only the string's character pointer, so pass a string that outlives the source. A
// temporary would be gone by the next statement.
bcforge_texture_source path(const std::string& p)
{
    bcforge_texture_source s{};
    s.kind = BCFORGE_TEXTURE_PATH;
    s.path = p.c_str();
    return s;
}

// Packs the RGBA texels down to the first channels a PNG of that many would hold: 1 keeps red as
// grey, 2 keeps red and alpha (the second output byte is taken from index 3, not 1), 3 keeps RGB
// and 4 everything.
std::vector<uint8_t> channels_of(const Image& img, int channels)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < img.rgba.size(); i += 4)
        for (int c = 0; c < channels; ++c) out.push_back(img.rgba[i + size_t(channels <= 2 && c == 1 ? 3 : c)]);
    return out;
}

// One set of options, written once and turned into both the C options (options_of) and the image
// layer's settings (reference), so that the two sides can be compared.
struct Case {
    const char* name;
    int format, container, colour_space, normal, zstd;
    // 0 asks for the full chain down to 1x1; another value is the number of levels.
    uint32_t mip_levels;
    // A negative value asks for no coverage preservation, which is why rows with BC1 or a single
    // level can carry -1.
    float coverage;
    // 0 is the Kaiser filter and anything else the box filter, as reference() maps it.
    int mip_filter;
    int channel = BCFORGE_TEXTURE_CHANNEL_R;
};

// Each row has to be a combination the library accepts: sRGB only with formats other than BC4 and
// BC5, zstd only in KTX2, coverage only with mips and a format that stores alpha. The thread test
// picks a row by index, so insert new ones at the end.
const Case kCases[] = {
    {"bc1_dds", BCFORGE_TEXTURE_BC1, BCFORGE_TEXTURE_DDS, BCFORGE_TEXTURE_LINEAR, 0, 0, 1, -1.0f, 0},
    {"bc1_srgb_mips_box", BCFORGE_TEXTURE_BC1, BCFORGE_TEXTURE_DDS, BCFORGE_TEXTURE_SRGB, 0, 0, 0, -1.0f, 1},
    {"bc5_normal_ktx2", BCFORGE_TEXTURE_BC5, BCFORGE_TEXTURE_KTX2, BCFORGE_TEXTURE_LINEAR, 1, 0, 0, -1.0f, 0},
    {"bc7_srgb_coverage_zstd", BCFORGE_TEXTURE_BC7, BCFORGE_TEXTURE_KTX2, BCFORGE_TEXTURE_SRGB, 0, 9, 3, 0.5f, 0},
    {"bc7_linear_mips", BCFORGE_TEXTURE_BC7, BCFORGE_TEXTURE_DDS, BCFORGE_TEXTURE_LINEAR, 0, 0, 0, -1.0f, 0},
    {"bc3_srgb_coverage", BCFORGE_TEXTURE_BC3, BCFORGE_TEXTURE_DDS, BCFORGE_TEXTURE_SRGB, 0, 0, 0, 0.4f, 0},
    {"bc3_ktx2_zstd", BCFORGE_TEXTURE_BC3, BCFORGE_TEXTURE_KTX2, BCFORGE_TEXTURE_LINEAR, 0, 5, 1, -1.0f, 0},
    {"bc4_red_mips", BCFORGE_TEXTURE_BC4, BCFORGE_TEXTURE_DDS, BCFORGE_TEXTURE_LINEAR, 0, 0, 0, -1.0f, 0},
    {"bc4_green_box", BCFORGE_TEXTURE_BC4, BCFORGE_TEXTURE_DDS, BCFORGE_TEXTURE_LINEAR, 0, 0, 3, -1.0f, 1,
     BCFORGE_TEXTURE_CHANNEL_G},
    {"bc4_alpha_ktx2", BCFORGE_TEXTURE_BC4, BCFORGE_TEXTURE_KTX2, BCFORGE_TEXTURE_LINEAR, 0, 0, 0, -1.0f, 0,
     BCFORGE_TEXTURE_CHANNEL_A},
};

bcforge_texture_options options_of(const Case& c)
{
    bcforge_texture_options o;
    // Init comes first because it fills the fields a Case does not carry with their defaults. The
    // size tells it how much of the struct it may write.
    bcforge_texture_options_init(&o, sizeof o);
    o.format = c.format;
    o.container = c.container;
    o.colour_space = c.colour_space;
    o.normal = c.normal;
    o.zstd_level = c.zstd;
    o.mip_levels = c.mip_levels;
    o.alpha_coverage = c.coverage;
    o.mip_filter = c.mip_filter;
    o.channel = c.channel;
    return o;
}

// What the image layer itself makes of the image with the case's options.
std::vector<uint8_t> reference(const Image& img, const Case& c)
{
    // Any format not named here falls through to BC7, so a new format in kCases needs its own
    // branch, or its expected bytes would be those of BC7.
    const BlockFormat format = c.format == BCFORGE_TEXTURE_BC1   ? BlockFormat::bc1
                               : c.format == BCFORGE_TEXTURE_BC3 ? BlockFormat::bc3
                               : c.format == BCFORGE_TEXTURE_BC4 ? BlockFormat::bc4
                               : c.format == BCFORGE_TEXTURE_BC5 ? BlockFormat::bc5
                                                                 : BlockFormat::bc7;
    TextureSettings settings;
    settings.mip_levels = c.mip_levels;
    settings.colour_space = c.colour_space == BCFORGE_TEXTURE_SRGB ? ColourSpace::srgb : ColourSpace::linear;
    settings.mip_filter = c.mip_filter ? MipFilter::box : MipFilter::kaiser;
    settings.normal_map = c.normal != 0;
    settings.alpha_coverage = c.coverage;
    settings.channel = c.channel;
    CompressedTexture tex;
    std::string error;
    std::vector<uint8_t> out;
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // a vector cannot do. After a failure the caller goes on with whatever out holds.
    EXPECT_TRUE(compress_texture(img, format, settings, tex, error)) << error;
    EXPECT_TRUE(write_texture_file(tex, c.container ? TextureContainer::ktx2 : TextureContainer::dds, c.zstd, out, error));
    return out;
}

TEST(TextureApi, EverySourceGivesTheImageLayersBytes)
{
    const fs::path dir = fs::path(testing::TempDir()) / "texture_api_sources";
    fs::create_directories(dir);
    for (const bool alpha : {false, true}) {
        // 37x22 is not a multiple of 4 either way, so the last block column and row are only
        // partly covered: 10x6 blocks, the last ones 1 texel wide and 2 high.
        const Image img = test_image(37, 22, alpha);
        const int channels = alpha ? 4 : 3;
        const std::vector<uint8_t> texels = channels_of(img, channels);
        std::vector<uint8_t> png;
        std::string error;
        ASSERT_TRUE(encode_png(texels.data(), img.width, img.height, channels, png, error)) << error;
        const std::string file = (dir / (alpha ? "rgba.png" : "rgb.png")).string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path source opens the file.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        // The same rows a few bytes apart.
        const size_t stride = size_t(img.width) * size_t(channels) + 5;
        // Five spare bytes follow each row, the last included: 37 RGBA texels take 148 bytes, so
        // rows start 153 apart. They stay zero, and would shift the picture if the stride were
        // ignored.
        std::vector<uint8_t> strided(stride * img.height);
        for (uint32_t y = 0; y < img.height; ++y)
            std::copy_n(&texels[size_t(y) * img.width * size_t(channels)], size_t(img.width) * size_t(channels),
                        &strided[size_t(y) * stride]);
        const int layout = alpha ? BCFORGE_TEXTURE_RGBA : BCFORGE_TEXTURE_RGB;
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + (alpha ? " rgba" : " rgb"));
            const std::vector<uint8_t> want = reference(img, c);
            const bcforge_texture_options o = options_of(c);
            // Made anew for each case, since the stream source below reads it to its end.
            Trickle trickle{&png};
            for (const bcforge_texture_source& s :
                 {pixels(texels.data(), img.width, img.height, layout), pixels(strided.data(), img.width, img.height, layout, stride),
                  encoded(png), path(file), stream(trickle)}) {
                const Made made = compress(s, o);
                // A failed call ends the whole test here, while differing bytes below are only
                // recorded, so that the remaining sources and cases still run.
                ASSERT_EQ(made.status, BCFORGE_TEXTURE_OK) << made.message;
                EXPECT_EQ(made.bytes, want) << "source kind " << s.kind;
            }
        }
    }
}

TEST(TextureApi, GreyLayoutsAreTheirPngs)
{
    Image img = test_image(19, 9, true);
    // The channel count is also passed as the layout below, so the values 1 and 2 have to be the
    // layouts for grey and for grey with alpha.
    for (const int channels : {1, 2}) {
        const std::vector<uint8_t> texels = channels_of(img, channels);
        std::vector<uint8_t> png;
        std::string error;
        ASSERT_TRUE(encode_png(texels.data(), img.width, img.height, channels, png, error)) << error;
        bcforge_texture_options o;
        bcforge_texture_options_init(&o, sizeof o);
        o.mip_levels = 0;
        // Both results come from the library. The PNG route serves as the expected one, as it
        // settles how grey is spread over the colour channels.
        const Made from_png = compress(encoded(png), o), from_pixels = compress(pixels(texels.data(), 19, 9, channels), o);
        ASSERT_EQ(from_png.status, BCFORGE_TEXTURE_OK) << from_png.message;
        EXPECT_EQ(from_pixels.bytes, from_png.bytes) << channels << " channels";
    }
}

TEST(TextureApi, RefusesWhatTheToolRefuses)
{
    // 256 bytes are exactly one 8x8 RGBA image. The second buffer opens with a GIF signature, a
    // real image type but not one that is read here.
    const std::vector<uint8_t> texel(64 * 4, 128), not_an_image = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
    const std::string missing = (fs::path(testing::TempDir()) / "no such file.png").string();
    const std::string folder = testing::TempDir();
    // Starts from the defaults and applies one change, so that a refusal can be put down to that
    // change alone.
    auto with = [](auto change) {
        bcforge_texture_options o;
        bcforge_texture_options_init(&o, sizeof o);
        change(o);
        return o;
    };
    bcforge_texture_options base;
    bcforge_texture_options_init(&base, sizeof base);
    const bcforge_texture_source ok = pixels(texel.data(), 8, 8, BCFORGE_TEXTURE_RGBA);
    // Where a fault shows only alongside other settings, the row sets those too: coverage_zero
    // asks for mips so that only the value is wrong, and channel_4 picks BC4 so that only the
    // channel number is. The stride of 31 is one byte short of a row of 8 RGBA texels. The
    // too_large row points at the same 256 bytes, so it must be refused before texels are read.
    struct Refusal {
        const char* name;
        bcforge_texture_source source;
        bcforge_texture_options options;
        int status;
    } refusals[] = {
        {"struct_size", ok, with([](auto& o) { o.struct_size = 8; }), BCFORGE_TEXTURE_INVALID_ARGUMENT},
        {"srgb_bc4", ok, with([](auto& o) { o.format = BCFORGE_TEXTURE_BC4; o.colour_space = BCFORGE_TEXTURE_SRGB; }),
         BCFORGE_TEXTURE_INVALID_ARGUMENT},
        {"channel_bc7", ok, with([](auto& o) { o.channel = BCFORGE_TEXTURE_CHANNEL_G; }), BCFORGE_TEXTURE_INVALID_ARGUMENT},
        {"channel_4", ok, with([](auto& o) { o.format = BCFORGE_TEXTURE_BC4; o.channel = 4; }),
         BCFORGE_TEXTURE_INVALID_ARGUMENT},
        {"coverage_bc1", ok, with([](auto& o) { o.format = BCFORGE_TEXTURE_BC1; o.alpha_coverage = 0.5f; o.mip_levels = 0; }),
         BCFORGE_TEXTURE_INVALID_ARGUMENT},
        {"format", ok, with([](auto& o) { o.format = 2; }), BCFORGE_TEXTURE_INVALID_ARGUMENT},
        {"srgb_bc5", ok, with([](auto& o) { o.format = BCFORGE_TEXTURE_BC5; o.colour_space = BCFORGE_TEXTURE_SRGB; }),
         BCFORGE_TEXTURE_INVALID_ARGUMENT},
        {"normal_bc1", ok, with([](auto& o) { o.format = BCFORGE_TEXTURE_BC1; o.normal = 1; }), BCFORGE_TEXTURE_INVALID_ARGUMENT},
        {"coverage_no_mips", ok, with([](auto& o) { o.alpha_coverage = 0.5f; }), BCFORGE_TEXTURE_INVALID_ARGUMENT},
        {"coverage_zero", ok, with([](auto& o) { o.alpha_coverage = 0.0f; o.mip_levels = 0; }), BCFORGE_TEXTURE_INVALID_ARGUMENT},
        {"zstd_dds", ok, with([](auto& o) { o.zstd_level = 3; }), BCFORGE_TEXTURE_INVALID_ARGUMENT},
        {"zstd_23", ok, with([](auto& o) { o.container = BCFORGE_TEXTURE_KTX2; o.zstd_level = 23; }), BCFORGE_TEXTURE_INVALID_ARGUMENT},
        {"threads", ok, with([](auto& o) { o.threads = 5000; }), BCFORGE_TEXTURE_INVALID_ARGUMENT},
        {"swizzle", ok, with([](auto& o) { std::memcpy(o.swizzle, "rgbx", 4); }), BCFORGE_TEXTURE_INVALID_ARGUMENT},
        {"resize_half", ok, with([](auto& o) { o.resize_width = 8; }), BCFORGE_TEXTURE_INVALID_ARGUMENT},
        {"resize_large", ok, with([](auto& o) { o.resize_width = o.resize_height = 16385; }),
         BCFORGE_TEXTURE_INVALID_ARGUMENT},
        {"resize_pow2", ok, with([](auto& o) { o.resize_width = o.resize_height = 8; o.pow2 = 1; }),
         BCFORGE_TEXTURE_INVALID_ARGUMENT},
        {"max_size", ok, with([](auto& o) { o.max_size = 16385; }), BCFORGE_TEXTURE_INVALID_ARGUMENT},
        {"shape", ok, with([](auto& o) { o.shape = 4; }), BCFORGE_TEXTURE_INVALID_ARGUMENT},
        {"cube_of_one", ok, with([](auto& o) { o.shape = BCFORGE_TEXTURE_CUBE; }), BCFORGE_TEXTURE_INVALID_ARGUMENT},
        {"layout", pixels(texel.data(), 8, 8, 5), base, BCFORGE_TEXTURE_INVALID_ARGUMENT},
        {"stride", pixels(texel.data(), 8, 8, BCFORGE_TEXTURE_RGBA, 31), base, BCFORGE_TEXTURE_INVALID_ARGUMENT},
        {"no_texels", pixels(texel.data(), 0, 8, BCFORGE_TEXTURE_RGBA), base, BCFORGE_TEXTURE_INVALID_ARGUMENT},
        {"too_large", pixels(texel.data(), 16385, 16384, BCFORGE_TEXTURE_RGBA), base, BCFORGE_TEXTURE_TOO_LARGE},
        {"not_an_image", encoded(not_an_image), base, BCFORGE_TEXTURE_BAD_INPUT},
        {"missing", path(missing), base, BCFORGE_TEXTURE_IO_ERROR},
        {"folder", path(folder), base, BCFORGE_TEXTURE_IO_ERROR},
    };
    for (const Refusal& r : refusals) {
        const Made made = compress(r.source, r.options);
        EXPECT_EQ(made.status, r.status) << r.name;
        EXPECT_FALSE(made.message.empty()) << r.name;
    }
    // The pointer starts out non-null on purpose: had it been null already, the check after the
    // call would hold even if the call never touched it.
    bcforge_texture_file dummy{};
    bcforge_texture_file* file = &dummy;
    // Only one source stands behind the pointer, so the count has to be refused before a second is
    // read. The null error shows that the caller may leave it out.
    EXPECT_EQ(bcforge_texture_compress(&ok, 2, &base, &file, nullptr), BCFORGE_TEXTURE_INVALID_ARGUMENT);
    EXPECT_EQ(file, nullptr);  // set on failure too
    EXPECT_EQ(bcforge_texture_compress(nullptr, 1, &base, &file, nullptr), BCFORGE_TEXTURE_INVALID_ARGUMENT);
    EXPECT_NE(compress(encoded(not_an_image), base).message.find("not a PNG, JPEG or TGA image"), std::string::npos);
}

// A caller built against the first header has a shorter struct: init fills that much and not a
// byte past it, and says how much it filled.
TEST(TextureApi, InitWritesNoFurtherThanTheCallersStruct)
{
    // The size of the struct when flags was its last field.
    const size_t first = offsetof(bcforge_texture_options, flags) + sizeof(uint32_t);
    // Longer than today's struct by 16 bytes and filled with a marker, so that a write past either
    // limit shows as a changed byte.
    std::vector<unsigned char> memory(sizeof(bcforge_texture_options) + 16, 0xA5);
    auto* o = reinterpret_cast<bcforge_texture_options*>(memory.data());
    bcforge_texture_options_init(o, first);
    EXPECT_EQ(o->struct_size, first);
    EXPECT_EQ(o->format, BCFORGE_TEXTURE_BC7);
    for (size_t i = first; i < memory.size(); ++i) ASSERT_EQ(memory[i], 0xA5) << "byte " << i << " written";
    // The opposite case, a caller whose size is larger than the struct known here: init reports
    // the size it really filled and leaves the 16 bytes beyond alone.
    bcforge_texture_options_init(o, memory.size());
    EXPECT_EQ(o->struct_size, sizeof(bcforge_texture_options));
    for (size_t i = sizeof(bcforge_texture_options); i < memory.size(); ++i) ASSERT_EQ(memory[i], 0xA5);
}

// A caller built against the first header: the fields after `flags` are not its, and take their defaults.
TEST(TextureApi, AnOlderOptionsStructGetsTheNewFieldsDefaults)
{
    const Image img = test_image(13, 9, true);
    const bcforge_texture_source source = pixels(img.rgba.data(), img.width, img.height, BCFORGE_TEXTURE_RGBA);
    bcforge_texture_options o;
    bcforge_texture_options_init(&o, sizeof o);
    o.format = BCFORGE_TEXTURE_BC4;
    const Made red = compress(source, o);
    o.channel = BCFORGE_TEXTURE_CHANNEL_A;
    const Made alpha = compress(source, o);
    // Only the declared size shrinks; the alpha channel choice is still in memory past it. The
    // result matches the default red only if the library goes by struct_size and ignores that
    // field.
    o.struct_size = offsetof(bcforge_texture_options, flags) + sizeof o.flags;
    const Made old = compress(source, o);
    ASSERT_EQ(old.status, BCFORGE_TEXTURE_OK) << old.message;
    EXPECT_EQ(old.bytes, red.bytes);
    // Keeps the check above meaningful: if alpha and red gave the same bytes, a library that read
    // the channel anyway would pass too.
    EXPECT_NE(alpha.bytes, red.bytes);
}

// Six faces, or layers, each prepared and compressed as a file alone is, one after another; read
// back face by face and layer by layer.
TEST(TextureApi, CubeMapsAndArraysStackTheirSurfaces)
{
    struct Shape {
        const char* name;
        int shape;
        uint32_t faces, layers;
    } shapes[] = {{"cube", BCFORGE_TEXTURE_CUBE, 6, 1},
                  {"array", BCFORGE_TEXTURE_ARRAY, 1, 3},
                  {"cube_array", BCFORGE_TEXTURE_CUBE_ARRAY, 6, 2}};
    for (const Shape& sh : shapes)
        for (const int container : {BCFORGE_TEXTURE_DDS, BCFORGE_TEXTURE_KTX2}) {
            SCOPED_TRACE(std::string(sh.name) + (container ? " ktx2" : " dds"));
            // One source per surface: 6 for the cube, 3 for the array, 12 for the cube array.
            const uint32_t count = sh.faces * sh.layers;
            std::vector<Image> images;
            std::vector<bcforge_texture_source> sources;
            // All images are built before pointers to their texels are taken, so growth of the
            // vector cannot disturb those. Opaque and translucent surfaces alternate.
            for (uint32_t i = 0; i < count; ++i) images.push_back(test_image(20, 20, i % 2 == 0));
            for (uint32_t i = 0; i < count; ++i) {
                // The cast wraps but the values stay distinct for up to 12 surfaces: 6 gives 240,
                // 7 gives 280, stored as 24, and 11 gives 184. Surfaces stored in the wrong order
                // would therefore show.
                images[i].rgba[0] = uint8_t(i * 40);  // every surface its own
                sources.push_back(pixels(images[i].rgba.data(), 20, 20, BCFORGE_TEXTURE_RGBA));
            }
            bcforge_texture_options o;
            bcforge_texture_options_init(&o, sizeof o);
            o.format = BCFORGE_TEXTURE_BC3;
            o.container = container;
            o.mip_levels = 0;
            o.shape = sh.shape;
            bcforge_texture_file* file = nullptr;
            bcforge_texture_error error;
            ASSERT_EQ(bcforge_texture_compress(sources.data(), count, &o, &file, &error), BCFORGE_TEXTURE_OK)
                << error.message;
            bcforge_texture_reader* reader = nullptr;
            ASSERT_EQ(bcforge_texture_open(file->data, file->size, &reader, &error), BCFORGE_TEXTURE_OK) << error.message;
            // A reference to what the reader describes and not a copy, so it is used only while
            // the reader is open.
            const bcforge_texture_info& info = *bcforge_texture_describe(reader);
            EXPECT_EQ(info.faces, sh.faces);
            EXPECT_EQ(info.layers, sh.layers);
            // A cube array counts as an array as well as having six faces; only the plain cube
            // does not.
            EXPECT_EQ(info.array != 0, sh.shape != BCFORGE_TEXTURE_CUBE);
            EXPECT_EQ(info.dxgi_format, container == BCFORGE_TEXTURE_DDS ? 77u : 0u);  // DX10 header: BC3 UNORM
            // The same options now compress each surface as a single image, to give the blocks
            // expected at its place in the stack.
            o.shape = BCFORGE_TEXTURE_2D;
            for (uint32_t i = 0; i < count; ++i) {
                const Made alone = compress(sources[i], o);
                bcforge_texture_reader* one = nullptr;
                ASSERT_EQ(bcforge_texture_open(alone.bytes.data(), alone.bytes.size(), &one, &error), BCFORGE_TEXTURE_OK);
                for (uint32_t level = 0; level < info.level_count; ++level) {
                    bcforge_texture_level got{}, want{};
                    // Sources run through all faces of a layer before the next layer: in the cube
                    // array, source 8 is face 2 of layer 1. With one face per layer the face is
                    // always 0 and the layer is the source's index.
                    ASSERT_EQ(bcforge_texture_surface_level(reader, level, i % sh.faces, i / sh.faces, &got, &error),
                              BCFORGE_TEXTURE_OK)
                        << error.message;
                    ASSERT_EQ(bcforge_texture_surface_level(one, level, 0, 0, &want, &error), BCFORGE_TEXTURE_OK);
                    // Has to be fatal, because the comparison below reads got.size bytes from both
                    // sides.
                    ASSERT_EQ(got.size, want.size);
                    EXPECT_TRUE(std::equal(got.blocks, got.blocks + got.size, want.blocks)) << i << " " << level;
                    std::vector<uint8_t> a(size_t(got.width) * got.height * 4), b(a.size());
                    ASSERT_EQ(bcforge_texture_decode_surface(reader, level, i % sh.faces, i / sh.faces, a.data(),
                                                             a.size(), &error),
                              BCFORGE_TEXTURE_OK);
                    ASSERT_EQ(bcforge_texture_decode(one, level, b.data(), b.size(), &error), BCFORGE_TEXTURE_OK);
                    EXPECT_EQ(a, b) << i << " " << level;
                }
                bcforge_texture_close(one);
            }
            bcforge_texture_level none{};
            // Indices count from 0, so the number of faces, and below it the number of layers, is
            // the first index out of range.
            EXPECT_EQ(bcforge_texture_surface_level(reader, 0, sh.faces, 0, &none, &error), BCFORGE_TEXTURE_INVALID_ARGUMENT);
            EXPECT_EQ(bcforge_texture_surface_level(reader, 0, 0, sh.layers, &none, &error),
                      BCFORGE_TEXTURE_INVALID_ARGUMENT);
            // Reads the message of the call just above, which asked for a missing layer. Another
            // call placed in between would overwrite it.
            EXPECT_NE(std::string(error.message).find("no layer"), std::string::npos);
            // The reader was opened on the file's bytes, so it is closed before they are freed.
            bcforge_texture_close(reader);
            bcforge_texture_free(file);
        }
}

TEST(TextureApi, ReadsBackWhatTheToolDecodes)
{
    const Image img = test_image(45, 30, true);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The file comes from the image layer and not from the C interface, so this test exercises
        // the reader alone.
        const std::vector<uint8_t> file = reference(img, c);
        bcforge_texture_reader* reader = nullptr;
        bcforge_texture_error error;
        ASSERT_EQ(bcforge_texture_open(file.data(), file.size(), &reader, &error), BCFORGE_TEXTURE_OK) << error.message;
        const bcforge_texture_info& info = *bcforge_texture_describe(reader);
        EXPECT_EQ(info.container, c.container);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.colour_space, c.colour_space);
        EXPECT_EQ(info.width, 45u);
        EXPECT_EQ(info.height, 30u);
        // 45x30 halves, rounding down, through 22x15, 11x7, 5x3 and 2x1 to 1x1: six levels.
        EXPECT_EQ(info.level_count, c.mip_levels == 0 ? 6u : c.mip_levels);
        // KTX2 numbers Zstandard as scheme 2, and 0 is none; DDS files report 0 too.
        EXPECT_EQ(info.supercompression, c.zstd ? 2u : 0u);
        // Follows the format and not the texels: the image has partial alpha, yet the BC1, BC4 and
        // BC5 files all count as opaque.
        EXPECT_EQ(info.opaque, c.format != BCFORGE_TEXTURE_BC7 && c.format != BCFORGE_TEXTURE_BC3);
        for (uint32_t level = 0; level < info.level_count; ++level) {
            DecodedTexture want;
            std::string message;
            ASSERT_TRUE(decode_texture_file(file.data(), file.size(), level, want, message)) << message;
            EXPECT_EQ(info.levels[level].width, want.image.width);
            std::vector<uint8_t> got(want.image.rgba.size());
            ASSERT_EQ(bcforge_texture_decode(reader, level, got.data(), got.size(), &error), BCFORGE_TEXTURE_OK);
            EXPECT_EQ(got, want.image.rgba) << "level " << level;
            // One byte less than the level needs has to be refused rather than decoded in part.
            if (level == 0)
                EXPECT_EQ(bcforge_texture_decode(reader, 0, got.data(), got.size() - 1, &error),
                          BCFORGE_TEXTURE_INVALID_ARGUMENT);
        }
        std::vector<uint8_t> one(4);
        // The last level is 1x1 when the chain is full, and 4 bytes would hold that, but
        // level_count is one past the last index.
        EXPECT_EQ(bcforge_texture_decode(reader, info.level_count, one.data(), one.size(), &error),
                  BCFORGE_TEXTURE_INVALID_ARGUMENT);
        // Closing leaves the old address in reader, so the null check below shows that the failed
        // open cleared it.
        bcforge_texture_close(reader);
        // A file cut short is refused, and nothing is handed out.
        EXPECT_EQ(bcforge_texture_open(file.data(), file.size() - 1, &reader, &error), BCFORGE_TEXTURE_BAD_INPUT);
        EXPECT_EQ(reader, nullptr);
    }
}

TEST(TextureApi, CallsFromSeveralThreadsAtOnceGiveTheSameBytes)
{
    const Image img = test_image(300, 200, true);
    // BC7 in sRGB with three levels, coverage and zstd: the row that takes the work through the
    // most stages.
    bcforge_texture_options o = options_of(kCases[3]);
    o.threads = 2;
    const Made want = compress(pixels(img.rgba.data(), img.width, img.height, BCFORGE_TEXTURE_RGBA), o);
    ASSERT_EQ(want.status, BCFORGE_TEXTURE_OK) << want.message;
    // Sized before the threads start, so that each writes its own element and the vector never
    // moves beneath them.
    std::vector<Made> made(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < made.size(); ++t)
        threads.emplace_back([&, t] {
            // A copy of its own, as the thread count may be changed below while the other threads
            // read theirs.
            bcforge_texture_options mine = o;
#if !defined(_WIN32)
            // Teams of every size at once (0: the runtime's default). On Windows each host thread
            // keeps one size: a team smaller than its last ends threads, which winpthreads can
            // deadlock on.
            mine.threads = uint32_t(t);
#endif
            made[t] = compress(pixels(img.rgba.data(), img.width, img.height, BCFORGE_TEXTURE_RGBA), mine);
        });
    // The threads use this function's locals by reference, so all are joined before the results
    // are read. A failed call leaves its bytes empty and so fails the comparison.
    for (std::thread& t : threads) t.join();
    for (const Made& m : made) EXPECT_EQ(m.bytes, want.bytes);
}

} // namespace
} // namespace bcforge::tools
