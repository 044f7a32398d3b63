#include "jpeg_io.h"

#include "image_limits.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstring>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#if !defined(JCS_ALPHA_EXTENSIONS)
#error "the JPEG reader needs libjpeg-turbo's jpeglib.h (RGBA output)"
#endif

namespace bcforge::tools {
namespace {

// The entropy-coded data of an 8-bit JPEG holds at least one bit per 8x8 block of its
// full-resolution components (a progressive DC scan of optimised codes; baseline needs two), so
// no real file has more than 512 texels per byte. Four times that is refused as truncated
// before anything the size of the image is allocated.
constexpr uint64_t kMaxTexelsPerByte = 2048;
// Bytes taken from the source before the frame header is known (markers, profiles, thumbnails),
// and after it, per texel and component: the data of any real file many times over. Past
// that the source is refused, so an endless stream of markers costs bounded time.
constexpr uint64_t kMaxMarkerBytes = uint64_t(64) << 20;
constexpr uint64_t kMaxBytesPerSample = 8;
constexpr size_t kBufferBytes = size_t(1) << 16;

struct Decoder {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    jpeg_source_mgr input;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    const ByteSource* source;
    uint64_t taken, budget;
    uint8_t* buffer;
    bool unsupported;       // the file is valid but of a kind the reader does not decode
    char message[JMSG_LENGTH_MAX + 80];
};

Decoder& decoder_of(j_common_ptr info) { return *static_cast<Decoder*>(info->client_data); }
Decoder& decoder_of(j_decompress_ptr info) { return *static_cast<Decoder*>(info->client_data); }

[[noreturn]] void fail(Decoder& d, const char* message)
{
    std::snprintf(d.message, sizeof d.message, "%s", message);
    std::longjmp(d.jump, 1);
}

void on_error(j_common_ptr info)
{
    Decoder& d = decoder_of(info);
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    switch (info->err->msg_code) {
    case JERR_BAD_PRECISION: case JERR_SOF_UNSUPPORTED: case JERR_NOT_COMPILED: case JERR_ARITH_NOTIMPL:
    case JERR_CONVERSION_NOTIMPL: case JERR_COMPONENT_COUNT: case JERR_EMPTY_IMAGE:
        d.unsupported = true;
        break;
    default:
        break;
    }
    std::snprintf(d.message, sizeof d.message, "%s JPEG: %s", d.unsupported ? "unsupported" : "corrupt", text);
    std::longjmp(d.jump, 1);
}

// Warnings (corrupt data libjpeg steps over) are not reported: Pillow decodes such files too.
void on_message(j_common_ptr) {}

void on_progress(j_common_ptr info)
{
    auto* jpeg = reinterpret_cast<j_decompress_ptr>(info);
    if (jpeg->input_scan_number > kMaxJpegScans) {
        char text[80];
        std::snprintf(text, sizeof text, "unsupported JPEG: more than %d scans", kMaxJpegScans);
        fail(decoder_of(info), text);
    }
}

void on_init_source(j_decompress_ptr) {}
void on_term_source(j_decompress_ptr) {}

boolean on_fill_input(j_decompress_ptr info)
{
    Decoder& d = decoder_of(info);
    const uint64_t room = d.budget - d.taken;
    if (room == 0) fail(d, "corrupt JPEG: far more data than the image needs");
    const size_t wanted = room < kBufferBytes ? size_t(room) : kBufferBytes;
    const size_t n = d.source->read(d.source->context, d.buffer, wanted);
    d.taken += n;
    // The end before the end marker: libjpeg would make up the rest of the image; Pillow refuses.
    if (n == 0) fail(d, "truncated JPEG data");
    d.input.next_input_byte = d.buffer;
    d.input.bytes_in_buffer = n;
    return TRUE;
}

void on_skip_input(j_decompress_ptr info, long count)
{
    Decoder& d = decoder_of(info);
    while (count > 0 && size_t(count) > d.input.bytes_in_buffer) {
        count -= long(d.input.bytes_in_buffer);
        d.input.bytes_in_buffer = 0;
        on_fill_input(info);
    }
    if (count > 0) {
        d.input.next_input_byte += count;
        d.input.bytes_in_buffer -= size_t(count);
    }
}

// (a * b + 127) / 255 in integers, as Pillow rounds its channel products.
unsigned mul_div_255(unsigned a, unsigned b)
{
    const unsigned t = a * b + 128;
    return ((t >> 8) + t) >> 8;
}

// libjpeg gives Adobe's inverted CMYK (0 is full ink). Pillow reads it as such and turns ink into
// light with R = (255 - K) - C (255 - K) / 255, rounded, and so on for G and B.
void cmyk_to_rgba(uint8_t* texels, size_t count)
{
    for (size_t i = 0; i < count; ++i, texels += 4) {
        const unsigned light = texels[3];  // 255 - K
        for (int c = 0; c < 3; ++c) texels[c] = uint8_t(light - mul_div_255(255u - texels[c], light));
        texels[3] = 255;
    }
}

// A row of grey samples at the start of its RGBA row, widened in place from the right.
void grey_to_rgba(uint8_t* row, size_t count)
{
    for (size_t i = count; i-- > 0;) {
        const uint8_t v = row[i];
        row[4 * i] = row[4 * i + 1] = row[4 * i + 2] = v;
        row[4 * i + 3] = 255;
    }
}

// The tool's own message, from outside libjpeg's calls.
bool refuse(Decoder& d, const std::string& message)
{
    std::snprintf(d.message, sizeof d.message, "%s", message.c_str());
    return false;
}

// Everything between jpeg_create_decompress and jpeg_destroy_decompress. An error inside libjpeg
// (or the callbacks above) jumps back here: only trivially destructible objects may live across
// those calls, so the jump skips nothing.
bool read_jpeg(Decoder& d, Image& out)
{
    if (setjmp(d.jump)) return false;
    jpeg_create_decompress(&d.info);
    d.info.src = &d.input;
    d.info.progress = &d.progress;
    jpeg_read_header(&d.info, TRUE);

    const uint32_t width = d.info.image_width, height = d.info.image_height;
    const int components = d.info.num_components;
    if (components != 1 && components != 3 && components != 4)
        return refuse(d, "unsupported JPEG: " + std::to_string(components) + " components (1, 3 or 4 are read)");
    if (image_too_large(width, height)) return refuse(d, image_too_large_message(width, height));
    const uint64_t texels = uint64_t(width) * height, size = d.source->size;
    if (size != UINT64_MAX && texels / kMaxTexelsPerByte > size)
        return refuse(d, "truncated JPEG data (" + std::to_string(width) + " x " + std::to_string(height) + " in " +
                             std::to_string(size) + " bytes)");
    d.budget = d.taken + kMaxMarkerBytes + kMaxBytesPerSample * texels * uint64_t(components);

    d.info.out_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_EXT_RGBA : JCS_CMYK;
    jpeg_start_decompress(&d.info);
    const int samples = components == 1 ? 1 : 4;
    if (d.info.output_width != width || d.info.output_height != height || d.info.output_components != samples)
        fail(d, "corrupt JPEG: unexpected output layout");

    out.width = width;
    out.height = height;
    out.rgba.resize(size_t(texels) * 4);
    while (d.info.output_scanline < height) {
        JSAMPROW row = out.rgba.data() + size_t(d.info.output_scanline) * width * 4;
        if (jpeg_read_scanlines(&d.info, &row, 1) != 1) fail(d, "truncated JPEG data");
        if (components == 1) grey_to_rgba(row, width);
        if (components == 4) cmyk_to_rgba(row, width);
    }
    jpeg_finish_decompress(&d.info);
    return true;
}

} // namespace

bool decode_jpeg_stream(const ByteSource& source, Image& out, std::string& error)
{
    out = Image{};
    // The start-of-image marker and the first byte of the next marker.
    uint8_t start[3];
    const size_t n = source.read(source.context, start, sizeof start);
    if (n != sizeof start || start[0] != 0xFF || start[1] != 0xD8 || start[2] != 0xFF) {
        error = "not a JPEG file (no JPEG start-of-image marker)";
        return false;
    }
    std::vector<uint8_t> buffer(kBufferBytes);
    Decoder d{};
    d.info.client_data = &d;  // kept by jpeg_create_decompress, which clears the rest
    d.info.err = jpeg_std_error(&d.errors);
    d.errors.error_exit = on_error;
    d.errors.output_message = on_message;
    d.input.init_source = on_init_source;
    d.input.fill_input_buffer = on_fill_input;
    d.input.skip_input_data = on_skip_input;
    d.input.resync_to_restart = jpeg_resync_to_restart;
    d.input.term_source = on_term_source;
    d.progress.progress_monitor = on_progress;
    d.source = &source;
    d.taken = sizeof start;
    d.budget = sizeof start + kMaxMarkerBytes;
    d.buffer = buffer.data();
    std::memcpy(d.buffer, start, sizeof start);  // handed back to libjpeg, which reads the marker itself
    d.input.next_input_byte = d.buffer;
    d.input.bytes_in_buffer = sizeof start;

    const bool ok = read_jpeg(d, out);
    jpeg_destroy_decompress(&d.info);
    if (!ok) {
        error = d.message[0] ? d.message : "corrupt JPEG: unknown error";
        out = Image{};
    }
    return ok;
}

bool decode_jpeg(const uint8_t* data, size_t size, Image& out, std::string& error)
{
    MemoryReader memory{data, size};
    return decode_jpeg_stream(memory.source(), out, error);
}

} // namespace bcforge::tools
