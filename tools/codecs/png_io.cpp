#include "png_io.h"

#include "image_limits.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace bcforge::tools {
namespace {

// zlib never inflates by more than about 1032:1; a file claiming more pixel data than that is
// truncated and is refused before the image is allocated.
constexpr uint64_t kMaxInflateRatio = 1032;
// Bytes taken from the source: the pixel data at most twice over (stored deflate blocks, tiny
// IDAT chunks) plus room for the chunks around it. Past that the file is refused, so a source
// of endless chunks costs bounded time.
constexpr uint64_t kMaxChunkOverheadBytes = uint64_t(64) << 20;
// Any single ancillary chunk libpng keeps (only tRNS and PLTE are kept at all).
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t(1) << 20;

// A fixed buffer owns no memory, so a longjmp past it leaks nothing; longer messages are cut to
// 199 characters.
struct ErrorSink {
    char message[200] = "";
    bool own = false;  // the message is the tool's own, not a sign of corruption
};

// libpng requires this handler not to return. It copies the text first, as the message may not
// outlive the jump to the setjmp in read_png or write_png.
void on_error(png_structp png, png_const_charp message)
{
    auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// taken counts the signature too and never exceeds budget, which keeps the subtraction in
// read_from_source from wrapping.
struct StreamReader {
    const ByteSource* source;
    uint64_t taken;
    uint64_t budget;  // bytes the source may still give, raised once the header is known
};

void read_from_source(png_structp png, png_bytep out, png_size_t count)
{
    auto* r = static_cast<StreamReader*>(png_get_io_ptr(png));
    if (count > r->budget - r->taken) png_error(png, "far more data than the image needs");
    if (r->source->read(r->source->context, out, count) != count) png_error(png, "truncated PNG data");
    r->taken += count;
}

void write_to_memory(png_structp png, png_bytep data, png_size_t count)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

void flush_memory(png_structp) {}

// Everything between png_create_read_struct and png_destroy_read_struct: only trivially
// destructible locals, so the longjmp of an error skips nothing.
bool read_png(png_structp png, png_infop info, StreamReader* reader, Image& out, std::vector<png_bytep>& rows,
              ErrorSink& sink)
{
    // An error in a libpng call below comes back here with a nonzero value. out may be half filled
    // by then; decode_png_stream resets it.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, reader, read_from_source);
    // decode_png_stream has already consumed the 8 signature bytes, so libpng must start at the
    // first chunk.
    png_set_sig_bytes(png, 8);
    // The tool's own size limit decides, not libpng's default side limit.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_cache_max(png, 16);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    // Text, profiles and every other ancillary chunk but tRNS change no texel: skipped unread.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    // Taken before the transforms, so it measures the file's own row layout, plus one filter byte
    // per row: 4x4 RGB at 8 bits gives 4 * (12 + 1) = 52.
    const uint64_t raw_bytes = uint64_t(height) * (png_get_rowbytes(png, info) + 1);
    if (image_too_large(width, height)) {
        std::snprintf(sink.message, sizeof sink.message, "%s", image_too_large_message(width, height).c_str());
        // Keeps decode_png_stream from putting "corrupt PNG:" before a message about a file that
        // is merely too large.
        sink.own = true;
        return false;
    }
    const uint64_t size = reader->source->size;
    // A 1000-byte source may claim at most 1032 * 1000 + 4096 = 1036096 bytes; a 1000x1000 RGBA
    // image needs 4001000 and is refused. UINT64_MAX means the size is unknown, which leaves only
    // the budget below as a limit.
    if (size != UINT64_MAX && raw_bytes > kMaxInflateRatio * size + 4096) {
        std::snprintf(sink.message, sizeof sink.message, "truncated PNG data (%ux%u in %llu bytes)",
                      unsigned(width), unsigned(height), static_cast<unsigned long long>(size));
        return false;
    }
    reader->budget = reader->taken + 2 * raw_bytes + kMaxChunkOverheadBytes;

    // Settled before the transforms, because it decides below whether an opaque alpha channel must
    // be added.
    out.has_alpha = (colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_scale_16(png);
    if (!(colour & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    // The last step to four channels: a 4-bit grey file is widened to 8 bits, copied to RGB and
    // then given alpha 255.
    if (!out.has_alpha) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The rows below are spaced width * 4 bytes apart, so a longer row would overrun the buffer.
    if (png_get_rowbytes(png, info) != size_t(width) * 4) png_error(png, "unexpected row layout");

    out.width = width;
    out.height = height;
    out.rgba.resize(size_t(width) * height * 4);
    rows.resize(height);
    // These pointers go into out.rgba, which must not be resized until the image is read.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = out.rgba.data() + size_t(y) * width * 4;
    png_read_image(png, rows.data());
    // Reads on to the end chunk, so a file cut off after its pixel data still fails.
    png_read_end(png, nullptr);
    return true;
}

bool write_png(png_structp png, png_infop info, const uint8_t* pixels, uint32_t width, uint32_t height,
               int channels, std::vector<uint8_t>* out, std::vector<png_bytep>& rows)
{
    if (setjmp(png_jmpbuf(png))) return false;
    // Indexed by channels - 1; encode_png has already limited channels to 1 to 4.
    static const int kColourTypes[4] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                        PNG_COLOR_TYPE_RGB_ALPHA};
    png_set_write_fn(png, out, write_to_memory, flush_memory);
    png_set_IHDR(png, info, width, height, 8, kColourTypes[channels - 1], PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    rows.resize(height);
    for (uint32_t y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(pixels + size_t(y) * width * size_t(channels));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool decode_png_stream(const ByteSource& source, Image& out, std::string& error)
{
    out = Image{};
    uint8_t signature[8];
    if (source.read(source.context, signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        error = "not a PNG file (no PNG signature)";
        return false;
    }
    ErrorSink sink;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = "out of memory";
        return false;
    }
    // Every chunk's CRC is checked (a critical chunk's failure is an error). The zlib stream's own
    // Adler-32 checks the same IDAT bytes a second time, after their chunks' CRCs: skipping it
    // takes 5-10% off the decode.
    png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_DEFAULT);
#if defined(PNG_IGNORE_ADLER32)
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    StreamReader reader{&source, 8, 8 + kMaxChunkOverheadBytes};
    std::vector<png_bytep> rows;
    const bool ok = read_png(png, info, &reader, out, rows, sink);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        error = sink.own ? std::string(sink.message)
                         : std::string("corrupt PNG: ") + (sink.message[0] ? sink.message : "unknown error");
        out = Image{};
    }
    return ok;
}

bool png_image_size(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height)
{
    // The signature, then IHDR, always the first chunk: its length (13), type, width and height.
    if (size < kPngHeaderBytes || png_sig_cmp(data, 0, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
    auto big_endian = [](const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; };
    width = big_endian(data + 16);
    height = big_endian(data + 20);
    return true;
}

bool decode_png(const uint8_t* data, size_t size, Image& out, std::string& error)
{
    MemoryReader memory{data, size};
    return decode_png_stream(memory.source(), out, error);
}

bool encode_png(const uint8_t* pixels, uint32_t width, uint32_t height, int channels, std::vector<uint8_t>& out,
                std::string& error)
{
    out.clear();
    if (channels < 1 || channels > 4 || width == 0 || height == 0) {
        error = "cannot write a PNG of " + std::to_string(width) + "x" + std::to_string(height) + " with " +
                std::to_string(channels) + " channels";
        return false;
    }
    ErrorSink sink;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return false;
    }
    std::vector<png_bytep> rows;
    const bool ok = write_png(png, info, pixels, width, height, channels, &out, rows);
    png_destroy_write_struct(&png, &info);
    if (!ok) {
        error = std::string("PNG encoding failed: ") + sink.message;
        // Drops the chunks written before the error, so a caller never gets part of a file.
        out.clear();
    }
    return ok;
}

} // namespace bcforge::tools
