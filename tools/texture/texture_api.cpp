// The pipeline library's C interface (include/bcforge_texture.h): arguments checked, sources
// turned into images, then image/compress.h and codecs/texture_file.h do the work. Nothing here
// is kept between calls.
#include <bcforge_texture.h>

#include "codecs/image_input.h"
#include "codecs/image_limits.h"
#include "codecs/texture_file.h"
#include "image/compress.h"
#include "input_file.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace bcforge::tools;

// The options of the first version of the header: every later one only adds fields after these.
constexpr size_t kFirstOptionsSize = offsetof(bcforge_texture_options, flags) + sizeof(uint32_t);
// As the tool: no call's team is larger.
constexpr uint32_t kMaxThreads = 4096;
// As the tool: the largest side resize_* and max_size take.
constexpr uint32_t kMaxSide = 16384;

// Carries a refusal from the argument and source helpers up to compress, which hands it to fail().
// Some helpers preset the code before their checks, so the contents mean something only when the
// helper returned false.
struct Failure {
    int code;
    std::string message;
};

// Returns the code it was given, so that a caller can report and leave in one statement. The error
// struct is optional; without it only the code gets out.
int fail(bcforge_texture_error* error, int code, const std::string& message)
{
    if (error) {
        error->code = code;
        // The message goes through "%s" because it may hold a percent sign of its own, from a path
        // for instance. A message longer than the field is cut and still ends in a null.
        std::snprintf(error->message, sizeof error->message, "%s", message.c_str());
    }
    return code;
}

// Clears the message as well as the code, so a struct reused after a failed call does not keep the
// old text.
int succeed(bcforge_texture_error* error)
{
    if (error) {
        error->code = BCFORGE_TEXTURE_OK;
        error->message[0] = '\0';
    }
    return BCFORGE_TEXTURE_OK;
}

// A reader's refusal: too large, or input it does not take.
int input_code(const std::string& message)
{
    // The readers report text only, so the code is recovered from the wording. Whoever changes a
    // size message must keep is_too_large_message matching it.
    return is_too_large_message(message) ? BCFORGE_TEXTURE_TOO_LARGE : BCFORGE_TEXTURE_BAD_INPUT;
}

// Maps the C interface's value to the internal format. An unknown value returns false and leaves
// out unset, so callers must not read it then.
bool block_format(int value, BlockFormat& out)
{
    switch (value) {
    case BCFORGE_TEXTURE_BC1: out = BlockFormat::bc1; return true;
    case BCFORGE_TEXTURE_BC3: out = BlockFormat::bc3; return true;
    case BCFORGE_TEXTURE_BC4: out = BlockFormat::bc4; return true;
    case BCFORGE_TEXTURE_BC5: out = BlockFormat::bc5; return true;
    case BCFORGE_TEXTURE_BC7: out = BlockFormat::bc7; return true;
    default: return false;
    }
}

// The inverse of block_format, used to describe a file that was read. The 0 after the switch is
// reached only by a value outside the five formats.
int format_value(BlockFormat format)
{
    switch (format) {
    case BlockFormat::bc1: return BCFORGE_TEXTURE_BC1;
    case BlockFormat::bc4: return BCFORGE_TEXTURE_BC4;
    case BlockFormat::bc5: return BCFORGE_TEXTURE_BC5;
    case BlockFormat::bc7: return BCFORGE_TEXTURE_BC7;
    case BlockFormat::bc3: return BCFORGE_TEXTURE_BC3;
    }
    return 0;
}

// The caller's options, the fields its header version lacks at their defaults.
bool read_options(const bcforge_texture_options& given, bcforge_texture_options& o, Failure& failure)
{
    // The lower bound ensures that the fields of the first header version are there to copy; the
    // upper one keeps the memcpy below inside o and refuses a struct with fields this library does
    // not know.
    if (given.struct_size < kFirstOptionsSize || given.struct_size > sizeof(bcforge_texture_options)) {
        failure = {BCFORGE_TEXTURE_INVALID_ARGUMENT,
                   "options.struct_size is not sizeof(bcforge_texture_options): call bcforge_texture_options_init"};
        return false;
    }
    // Defaults first, then the caller's bytes over them: the other order would wipe the caller's
    // choices. A shorter struct from an older header overwrites only its own fields, and the later
    // ones keep their defaults.
    bcforge_texture_options_init(&o, sizeof o);
    std::memcpy(&o, &given, given.struct_size);
    return true;
}

// The options as the image layer takes them; the combinations the tool refuses are refused.
bool texture_settings(const bcforge_texture_options& o, BlockFormat& format, TextureContainer& container,
                      TextureSettings& settings, Failure& failure)
{
    // Set once for all the refusals below, which then only fill in the message. The format and
    // container are stored early because later checks depend on them.
    failure.code = BCFORGE_TEXTURE_INVALID_ARGUMENT;
    if (!block_format(o.format, format)) {
        failure.message = "format is not BC1, BC3, BC4, BC5 or BC7";
        return false;
    }
    if (o.container != BCFORGE_TEXTURE_DDS && o.container != BCFORGE_TEXTURE_KTX2) {
        failure.message = "container is not DDS or KTX2";
        return false;
    }
    container = o.container == BCFORGE_TEXTURE_KTX2 ? TextureContainer::ktx2 : TextureContainer::dds;
    if (o.mip_filter != BCFORGE_TEXTURE_KAISER && o.mip_filter != BCFORGE_TEXTURE_BOX) {
        failure.message = "mip_filter is not Kaiser or box";
        return false;
    }
    if (o.colour_space != BCFORGE_TEXTURE_LINEAR && o.colour_space != BCFORGE_TEXTURE_SRGB) {
        failure.message = "colour_space is not linear or sRGB";
        return false;
    }
    const bool srgb = o.colour_space == BCFORGE_TEXTURE_SRGB;
    if (srgb && (format == BlockFormat::bc5 || format == BlockFormat::bc4)) {
        failure.message = format == BlockFormat::bc5 ? "BC5 has no sRGB form (its two channels are data, not colour)"
                                                     : "BC4 has no sRGB form (its one channel is data, not colour)";
        return false;
    }
    // Red is the value that passes with every format, so it doubles as "not chosen": green with
    // BC7 is refused, red with BC7 is not. The range test relies on the constants running from R
    // to A without gaps.
    if (o.channel < BCFORGE_TEXTURE_CHANNEL_R || o.channel > BCFORGE_TEXTURE_CHANNEL_A ||
        (o.channel != BCFORGE_TEXTURE_CHANNEL_R && format != BlockFormat::bc4)) {
        failure.message = "channel is red, green, blue or alpha, and chooses BC4's one channel: BC4 only";
        return false;
    }
    if (o.normal && format != BlockFormat::bc5) {
        failure.message = "normal maps are stored as BC5";
        return false;
    }
    // A negative value turns coverage off. The comparisons are negated so that NaN fails them: NaN
    // < 0 is false, which makes coverage true, and then !(NaN > 0) refuses it. By the same path 0
    // is refused, while 0.5 passes with BC7 or BC3 if mip_levels is not 1.
    const bool coverage = !(o.alpha_coverage < 0.0f);  // NaN included
    if (coverage && (!format_has_alpha(format) || o.mip_levels == 1 || !(o.alpha_coverage > 0.0f) ||
                     !(o.alpha_coverage <= 1.0f))) {
        failure.message = "alpha_coverage needs BC7 or BC3, mipmaps and a threshold above 0 up to 1";
        return false;
    }
    // Level 0 passes with either container; a level above 0 needs KTX2.
    if (o.zstd_level < 0 || o.zstd_level > 22 || (o.zstd_level > 0 && container != TextureContainer::ktx2)) {
        failure.message = "zstd_level is 1 to 22, for KTX2 only (0: none)";
        return false;
    }
    // Flag bits without a meaning here are refused, not ignored.
    if (o.threads > kMaxThreads || (o.flags & ~uint32_t(BCFORGE_TEXTURE_THREADS_AT_MOST)) != 0) {
        failure.message = "threads is at most 4096, flags only BCFORGE_TEXTURE_THREADS_AT_MOST";
        return false;
    }
    // One nonzero side is enough to ask for a resize, and then both must be given: 512 by 0 is
    // refused. 16384 by 16384 is exactly 268435456 texels and passes.
    const bool resize = o.resize_width || o.resize_height;
    if (resize && (o.resize_width > kMaxSide || o.resize_height > kMaxSide || !o.resize_width || !o.resize_height ||
                   uint64_t(o.resize_width) * o.resize_height > (uint64_t(1) << 28))) {
        failure.message = "resize_width and resize_height are 1 to 16384 each, at most 268435456 texels (both 0: none)";
        return false;
    }
    if (o.max_size > kMaxSide || (resize && (o.max_size || o.pow2))) {
        failure.message = o.max_size > kMaxSide ? "max_size is at most 16384 (0: no limit)"
                                                : "resize sets the size exactly: not with max_size or pow2";
        return false;
    }
    // Four zero bytes mean no swizzle and leave the settings' own default in place. The field is
    // passed with its length, so "bgra" needs no terminating null.
    const bool swizzled = o.swizzle[0] || o.swizzle[1] || o.swizzle[2] || o.swizzle[3];
    if (swizzled && !parse_swizzle(std::string(o.swizzle, sizeof o.swizzle), settings.swizzle)) {
        failure.message = "swizzle is not four of r, g, b, a, 0 and 1, such as rgb1 or bgra";
        return false;
    }
    // Only the range is checked here; whether the number of sources suits the shape is decided by
    // faces_of. The test needs 2D to stay the lowest constant and cube array the highest.
    if (o.shape < BCFORGE_TEXTURE_2D || o.shape > BCFORGE_TEXTURE_CUBE_ARRAY) {
        failure.message = "shape is not 2D, cube, array or cube array";
        return false;
    }
    settings.flip_green = o.flip_y != 0;
    settings.size.width = o.resize_width;
    settings.size.height = o.resize_height;
    settings.size.max_size = o.max_size;
    settings.size.pow2 = o.pow2 != 0;
    settings.wrap = o.wrap != 0;
    settings.solid_threshold = o.solid_threshold;
    settings.mip_levels = o.mip_levels;
    settings.colour_space = srgb ? ColourSpace::srgb : ColourSpace::linear;
    settings.mip_filter = o.mip_filter == BCFORGE_TEXTURE_BOX ? MipFilter::box : MipFilter::kaiser;
    settings.normal_map = o.normal != 0;
    // Every negative input becomes exactly -1 here, so the image layer sees one value for "off".
    settings.alpha_coverage = coverage ? o.alpha_coverage : -1.0f;
    settings.channel = o.channel;
    settings.team.threads = o.threads;
    // The thread count is binding unless the caller set the flag that makes it an upper limit.
    settings.team.fixed = (o.flags & BCFORGE_TEXTURE_THREADS_AT_MOST) == 0;
    return true;
}

// Texels in memory to RGBA8: grey to R = G = B; alpha 255 where the layout has none.
bool image_from_pixels(const bcforge_texture_image& p, Image& out, Failure& failure)
{
    failure.code = BCFORGE_TEXTURE_INVALID_ARGUMENT;
    if (p.layout < BCFORGE_TEXTURE_GREY || p.layout > BCFORGE_TEXTURE_RGBA) {
        failure.message = "image.layout is not grey, grey + alpha, RGB or RGBA";
        return false;
    }
    if (p.width == 0 || p.height == 0) {
        failure.message = "an image of no texels";
        return false;
    }
    // Checked before the buffer is sized, so that an oversized image is refused without allocating
    // for it.
    if (image_too_large(p.width, p.height)) {
        failure = {BCFORGE_TEXTURE_TOO_LARGE, image_too_large_message(p.width, p.height)};
        return false;
    }
    // The layout's value is used as its number of bytes per texel, 1 for grey to 4 for RGBA, so
    // those constants cannot be renumbered freely.
    const size_t channels = size_t(p.layout), row_bytes = size_t(p.width) * channels;
    // A stride of 0 means tightly packed rows. For RGB 3 texels wide a row is 9 bytes: a stride of
    // 12 skips 3 bytes after each row, and 1 to 8 are refused.
    const size_t stride = p.stride ? p.stride : row_bytes;
    if (!p.texels || stride < row_bytes) {
        failure.message = p.texels ? "image.stride is shorter than a row" : "image.texels is null";
        return false;
    }
    out.width = p.width;
    out.height = p.height;
    // Taken from the layout, not from the texels: an RGBA image counts as having alpha even if
    // every value is 255.
    out.has_alpha = p.layout == BCFORGE_TEXTURE_GREY_ALPHA || p.layout == BCFORGE_TEXTURE_RGBA;
    out.rgba.resize(size_t(p.width) * p.height * 4);
    uint8_t* dst = out.rgba.data();
    for (uint32_t y = 0; y < p.height; ++y) {
        // Each row starts from its own offset, because src stops at the last texel and would not
        // step over the padding.
        const uint8_t* src = p.texels + size_t(y) * stride;
        for (uint32_t x = 0; x < p.width; ++x, src += channels, dst += 4) {
            // Grey + alpha 200, 128 becomes 200, 200, 200, 128; plain grey 200 becomes 200, 200,
            // 200, 255.
            const bool grey = channels <= 2;
            dst[0] = src[0];
            dst[1] = grey ? src[0] : src[1];
            dst[2] = grey ? src[0] : src[2];
            dst[3] = channels == 2 ? src[1] : channels == 4 ? src[3] : 255;
        }
    }
    return true;
}

// Turns any of the four kinds of source into one RGBA8 image. Only the fields belonging to the
// kind are looked at, and each path that returns false fills in failure first.
bool image_from_source(const bcforge_texture_source& s, Image& out, Failure& failure)
{
    std::string error;
    switch (s.kind) {
    case BCFORGE_TEXTURE_PIXELS: return image_from_pixels(s.image, out, failure);
    case BCFORGE_TEXTURE_ENCODED:
        // Null is refused only together with a nonzero size; null with size 0 goes to the decoder
        // as empty input.
        if (!s.data && s.size) {
            failure = {BCFORGE_TEXTURE_INVALID_ARGUMENT, "source data is null"};
            return false;
        }
        if (decode_image(static_cast<const uint8_t*>(s.data), s.size, out, error)) return true;
        failure = {input_code(error), error};
        return false;
    case BCFORGE_TEXTURE_PATH: {
        if (!s.path) {
            failure = {BCFORGE_TEXTURE_INVALID_ARGUMENT, "source path is null"};
            return false;
        }
        bool io_failure = false;
        if (load_image_file(s.path, out, error, &io_failure)) return true;
        failure = {io_failure ? int(BCFORGE_TEXTURE_IO_ERROR) : input_code(error), error};
        return false;
    }
    case BCFORGE_TEXTURE_STREAM: {
        if (!s.read) {
            failure = {BCFORGE_TEXTURE_INVALID_ARGUMENT, "source read is null"};
            return false;
        }
        ByteSource stream;
        stream.read = s.read;
        stream.context = s.context;
        // SIZE_MAX is the caller's mark for an unknown length and must be widened to the internal
        // one. Where size_t has 32 bits, a plain conversion would turn it into a real length of
        // 4294967295 bytes.
        stream.size = s.size == SIZE_MAX ? UINT64_MAX : uint64_t(s.size);
        if (decode_image_stream(stream, out, error)) return true;
        failure = {input_code(error), error};
        return false;
    }
    default:
        failure = {BCFORGE_TEXTURE_INVALID_ARGUMENT, "source kind is not pixels, encoded, path or stream"};
        return false;
    }
}

// A file as the caller sees it, and the bytes it points to.
struct FileObject {
    // Must stay the first member: the caller holds only its address, and bcforge_texture_free
    // casts that back to the FileObject.
    bcforge_texture_file file{};
    // file.data points into this buffer, so it must not change once that pointer is set.
    std::vector<uint8_t> bytes;
};

// The surfaces `count` sources make as `shape`: 1, 6, N or 6N; faces a layer, or 0 if count does not fit.
uint32_t faces_of(int shape, size_t count)
{
    const bool cube = shape == BCFORGE_TEXTURE_CUBE || shape == BCFORGE_TEXTURE_CUBE_ARRAY;
    const bool array = shape == BCFORGE_TEXTURE_ARRAY || shape == BCFORGE_TEXTURE_CUBE_ARRAY;
    const size_t faces = cube ? kCubeFaces : 1;
    // A cube array of 12 sources gives 6, for two layers; a cube of 12 gives 0, since only arrays
    // may exceed one layer; a cube array of 7 gives 0, as 7 is no multiple of 6. The layer count
    // must also fit in 32 bits.
    const bool fits = count > 0 && count % faces == 0 && (array || count == faces) && count / faces <= UINT32_MAX;
    return fits ? uint32_t(faces) : 0;
}

// Runs the whole job: checks the options, compresses the sources one after another, joins their
// surfaces and writes the container. Each decoded image is released before the next source is
// read, so only one is held at a time. It may throw; bcforge_texture_compress turns exceptions
// into codes.
int compress(const bcforge_texture_source* sources, size_t count, const bcforge_texture_options* given,
             bcforge_texture_file** out, bcforge_texture_error* error)
{
    if (!out) return fail(error, BCFORGE_TEXTURE_INVALID_ARGUMENT, "out is null");
    *out = nullptr;
    if (!sources || !given) return fail(error, BCFORGE_TEXTURE_INVALID_ARGUMENT, "sources or options is null");
    BlockFormat format;
    TextureContainer container;
    TextureSettings settings;
    Failure failure;
    bcforge_texture_options o;
    // The order matters: read_options fills o, which texture_settings then reads. Both run before
    // a source is touched, so a bad option costs no decoding.
    if (!read_options(*given, o, failure) || !texture_settings(o, format, container, settings, failure))
        return fail(error, failure.code, failure.message);
    const uint32_t faces = faces_of(o.shape, count);
    if (faces == 0)
        return fail(error, BCFORGE_TEXTURE_INVALID_ARGUMENT,
                    "count is " + std::to_string(count) + ": a 2D texture is made of one image, a cube map of six "
                    "(+X -X +Y -Y +Z -Z), an array of one or more (cube maps: six a layer)");
    // Also true for an array of one source. It decides whether messages name the source by its
    // index and whether the surfaces are joined.
    const bool surfaces = o.shape != BCFORGE_TEXTURE_2D;
    CompressedTexture texture;
    std::string message;
    for (size_t i = 0; i < count; ++i) {
        Image img;
        if (!image_from_source(sources[i], img, failure)) {
            if (surfaces) failure.message = "source " + std::to_string(i) + ": " + failure.message;
            return fail(error, failure.code, failure.message);
        }
        CompressedTexture surface;
        if (!prepare_image(img, format, settings, message) || !compress_texture(img, format, settings, surface, message))
            return fail(error, input_code(message), (surfaces ? "source " + std::to_string(i) + ": " : "") + message);
        // faces_of has let only a single source through for a 2D texture, so its result is taken
        // whole and the loop ends.
        if (!surfaces) {
            texture = std::move(surface);
            break;
        }
        if (!append_surface(texture, surface, i, faces == kCubeFaces, "source 0", message))
            return fail(error, BCFORGE_TEXTURE_INVALID_ARGUMENT, "source " + std::to_string(i) + ": " + message);
    }
    // The last argument is false for a plain cube alone; arrays pass true even when they hold a
    // single layer.
    if (surfaces) finish_surfaces(texture, faces, count, o.shape != BCFORGE_TEXTURE_CUBE);
    // Owned by the unique_ptr until the release at the end, so a failed write or an exception
    // frees it.
    auto object = std::make_unique<FileObject>();
    object->file.width = texture.desc.width;
    object->file.height = texture.desc.height;
    if (!write_texture_file(texture, container, o.zstd_level, object->bytes, message))
        return fail(error, BCFORGE_TEXTURE_BAD_INPUT, message);
    // Taken only after the writer has filled bytes, since growing the vector may move its storage.
    object->file.data = object->bytes.data();
    object->file.size = object->bytes.size();
    object->file.levels = texture.desc.mip_levels;
    object->file.encode_seconds = texture.encode_seconds;
    object->file.mip_seconds = texture.mip_seconds;
    *out = &object.release()->file;
    return succeed(error);
}

} // namespace

// A file read: its bytes (a DDS file's own, copied), what they hold, and the description.
struct bcforge_texture_reader {
    // parsed is made from this buffer's address and levels from parsed's blocks, so neither may
    // change while the reader lives.
    std::vector<uint8_t> bytes;
    ParsedTexture parsed;
    // One entry per mip level, for the first face and layer; info.levels points at this array.
    std::vector<bcforge_texture_level> levels;
    bcforge_texture_info info{};
};

namespace {

// Parses a file and builds the description handed to the caller. The bytes move into the reader
// before parsing, so that pointers kept by the parser refer to storage that lives as long as the
// reader does. *out is written only on success.
int open_bytes(std::vector<uint8_t>&& bytes, bcforge_texture_reader** out, bcforge_texture_error* error)
{
    auto reader = std::make_unique<bcforge_texture_reader>();
    reader->bytes = std::move(bytes);
    std::string message;
    if (!parse_texture_file(reader->bytes.data(), reader->bytes.size(), reader->parsed, message))
        return fail(error, input_code(message), message);
    const ParsedTexture& p = reader->parsed;
    for (const DdsLevel& l : p.file.levels) reader->levels.push_back({l.width, l.height, p.blocks + l.offset, l.size});
    bcforge_texture_info& info = reader->info;
    info.container = p.container == TextureContainer::ktx2 ? BCFORGE_TEXTURE_KTX2 : BCFORGE_TEXTURE_DDS;
    info.format = format_value(p.file.format);
    info.colour_space = p.file.srgb ? BCFORGE_TEXTURE_SRGB : BCFORGE_TEXTURE_LINEAR;
    info.width = p.file.width;
    info.height = p.file.height;
    info.level_count = uint32_t(reader->levels.size());
    // For BC7 the declared alpha mode decides; for the other formats it is whether the file was
    // found to have alpha.
    info.opaque = p.file.format == BlockFormat::bc7 ? p.file.alpha_mode == DdsAlphaMode::opaque : !p.file.has_alpha;
    info.alpha_mode = int(p.file.alpha_mode);
    info.dxgi_format = p.container == TextureContainer::dds ? p.file.dxgi_format : 0;
    // Read after the last push_back, because a growing vector would leave this pointer dangling.
    info.levels = reader->levels.data();
    info.vk_format = p.vk_format;
    info.supercompression = p.supercompression;
    info.faces = p.file.faces;
    info.layers = p.file.layers;
    info.array = p.file.array;
    *out = reader.release();
    return succeed(error);
}

} // namespace

extern "C" {

void bcforge_texture_options_init(bcforge_texture_options* options, size_t struct_size)
{
    // A struct too small for the first version is left untouched, and read_options then judges
    // whatever it holds.
    if (!options || struct_size < kFirstOptionsSize) return;
    bcforge_texture_options defaults{};
    // Writes no more than the caller's struct has room for, and no more than this library knows.
    // If the library's struct were 96 bytes and the caller's 120, 96 would be written and recorded
    // as struct_size, which read_options accepts.
    defaults.struct_size = std::min(struct_size, sizeof(bcforge_texture_options));
    defaults.format = BCFORGE_TEXTURE_BC7;
    defaults.container = BCFORGE_TEXTURE_DDS;
    defaults.mip_levels = 1;
    defaults.mip_filter = BCFORGE_TEXTURE_KAISER;
    defaults.colour_space = BCFORGE_TEXTURE_LINEAR;
    // Off has to be negative: a zeroed field would be refused as a threshold of 0.
    defaults.alpha_coverage = -1.0f;
    std::memcpy(options, &defaults, defaults.struct_size);
}

int bcforge_texture_compress(const bcforge_texture_source* sources, size_t count,
                             const bcforge_texture_options* options, bcforge_texture_file** out,
                             bcforge_texture_error* error)
{
    // Exceptions must not cross into a C caller. bad_alloc is caught first because it derives from
    // std::exception and would otherwise be reported as too large.
    try {
        return compress(sources, count, options, out, error);
    } catch (const std::bad_alloc&) {
        return fail(error, BCFORGE_TEXTURE_OUT_OF_MEMORY, "out of memory");
    } catch (const std::exception& e) {  // a size the standard library cannot hold
        return fail(error, BCFORGE_TEXTURE_TOO_LARGE, e.what());
    }
}

// Takes only a pointer that bcforge_texture_compress returned; null does nothing. The file's bytes
// go with it.
void bcforge_texture_free(bcforge_texture_file* file)
{
    // file is the first member of its FileObject.
    delete reinterpret_cast<FileObject*>(file);
}

int bcforge_texture_open(const void* data, size_t size, bcforge_texture_reader** out, bcforge_texture_error* error)
{
    if (!out) return fail(error, BCFORGE_TEXTURE_INVALID_ARGUMENT, "out is null");
    *out = nullptr;
    if (!data && size) return fail(error, BCFORGE_TEXTURE_INVALID_ARGUMENT, "data is null");
    try {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // The data is copied, so the caller may free its buffer as soon as this returns.
        return open_bytes(std::vector<uint8_t>(bytes, bytes + size), out, error);
    } catch (const std::bad_alloc&) {
        return fail(error, BCFORGE_TEXTURE_OUT_OF_MEMORY, "out of memory");
    }
}

int bcforge_texture_open_path(const char* path, bcforge_texture_reader** out, bcforge_texture_error* error)
{
    if (!out) return fail(error, BCFORGE_TEXTURE_INVALID_ARGUMENT, "out is null");
    *out = nullptr;
    // Checked before the path becomes a std::string, which cannot be built from null.
    if (!path) return fail(error, BCFORGE_TEXTURE_INVALID_ARGUMENT, "path is null");
    try {
        std::vector<uint8_t> bytes;
        std::string message;
        bool io_failure = false;
        if (!read_texture_file(path, bytes, message, &io_failure))
            return fail(error, io_failure ? int(BCFORGE_TEXTURE_IO_ERROR) : input_code(message), message);
        // Moved, not copied: the file is held in memory once.
        return open_bytes(std::move(bytes), out, error);
    } catch (const std::bad_alloc&) {
        return fail(error, BCFORGE_TEXTURE_OUT_OF_MEMORY, "out of memory");
    }
}

// The description belongs to the reader and ends with bcforge_texture_close.
const bcforge_texture_info* bcforge_texture_describe(const bcforge_texture_reader* reader)
{
    return reader ? &reader->info : nullptr;
}

int bcforge_texture_surface_level(const bcforge_texture_reader* reader, uint32_t level, uint32_t face, uint32_t layer,
                                  bcforge_texture_level* out, bcforge_texture_error* error)
{
    if (!reader || !out) return fail(error, BCFORGE_TEXTURE_INVALID_ARGUMENT, "reader or out is null");
    std::string message;
    // Must precede the indexing below, which relies on level, face and layer being in range.
    if (!surface_in_file(reader->parsed.file, {level, face, layer}, message))
        return fail(error, BCFORGE_TEXTURE_INVALID_ARGUMENT, message);
    const ParsedTexture& p = reader->parsed;
    // Sizes come from the level alone; only the offset depends on the surface. Surfaces are
    // numbered layer by layer: in a cube array, layer 2, face 3 is 2 * 6 + 3 = 15. The pointer
    // returned belongs to the reader.
    const DdsLevel& l = p.file.levels[level];
    *out = {l.width, l.height, p.blocks + surface_offset(p.file, layer * p.file.faces + face, level), l.size};
    return succeed(error);
}

int bcforge_texture_decode_surface(const bcforge_texture_reader* reader, uint32_t level, uint32_t face, uint32_t layer,
                                   uint8_t* rgba, size_t rgba_size, bcforge_texture_error* error)
{
    if (!reader || !rgba) return fail(error, BCFORGE_TEXTURE_INVALID_ARGUMENT, "reader or rgba is null");
    std::string message;
    if (!surface_in_file(reader->parsed.file, {level, face, layer}, message))
        return fail(error, BCFORGE_TEXTURE_INVALID_ARGUMENT, message);
    const bcforge_texture_level& l = reader->levels[level];
    // Divides instead of multiplying, so that no product can overflow size_t. A 4x4 level needs 64
    // bytes: 64 / 4 / 4 = 4 passes, while 63 gives 15 / 4 = 3 and is refused.
    if (rgba_size / 4 / l.width < l.height)
        return fail(error, BCFORGE_TEXTURE_INVALID_ARGUMENT,
                    "rgba holds fewer than " + std::to_string(uint64_t(l.width) * l.height * 4) + " bytes");
    decode_texture_level(reader->parsed, {level, face, layer}, rgba);
    return succeed(error);
}

// The first face of the first layer; the arguments are checked by the function it calls.
int bcforge_texture_decode(const bcforge_texture_reader* reader, uint32_t level, uint8_t* rgba, size_t rgba_size,
                           bcforge_texture_error* error)
{
    return bcforge_texture_decode_surface(reader, level, 0, 0, rgba, rgba_size, error);
}

// Ends every pointer obtained from describe or surface_level; null does nothing.
void bcforge_texture_close(bcforge_texture_reader* reader) { delete reader; }

} // extern "C"
