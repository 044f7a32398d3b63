/*
 * Encodes raw texels to a JPEG in memory through libjpeg, and can overwrite the size stored in a
 * finished JPEG. write_jpeg parses the sampling factors, installs the error handler and hands over
 * to compress; a libjpeg error jumps back into compress, which returns false. write_jpeg keeps
 * ownership of the compressor and the output buffer, and releases both after either outcome.
 */
#include "jpeg_writer.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <jpeglib.h>

namespace bcforge_test {
namespace {

// errors must stay the first member: on_error gets a pointer to it and casts that to the whole
// struct.
struct Failure {
    jpeg_error_mgr errors;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires error_exit not to return, so the message is saved before the jump.
void on_error(j_common_ptr info)
{
    auto* f = reinterpret_cast<Failure*>(info->err);
    (*info->err->format_message)(info, f->message);
    std::longjmp(f->jump, 1);
}

J_COLOR_SPACE space_of(const std::string& name)
{
    if (name == "grey") return JCS_GRAYSCALE;
    if (name == "ycc") return JCS_YCbCr;
    if (name == "rgb") return JCS_RGB;
    if (name == "cmyk") return JCS_CMYK;
    if (name == "ycck") return JCS_YCCK;
    return JCS_UNKNOWN;
}

// Between jpeg_create_compress and jpeg_destroy_compress: trivially destructible locals only.
bool compress(jpeg_compress_struct& info, Failure& failure, const uint8_t* texels, int width, int height,
              int components, const JpegSettings& s, const int (*factors)[2], unsigned char** out,
              unsigned long* size)
{
    if (setjmp(failure.jump)) return false;
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB
                        : components == 4 ? JCS_CMYK : JCS_UNKNOWN;
    // libjpeg stores an unknown space only when the input space is unknown too, with no
    // conversion.
    if (s.space == "unknown") info.in_color_space = JCS_UNKNOWN;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, space_of(s.space));
    jpeg_set_quality(&info, s.quality, TRUE);
    // Must follow jpeg_set_colorspace, which sets its own factors. A zero factor ends the list, so
    // components past it keep those defaults.
    for (int c = 0; c < info.num_components && factors[c][0]; ++c) {
        info.comp_info[c].h_samp_factor = factors[c][0];
        info.comp_info[c].v_samp_factor = factors[c][1];
    }
    info.arith_code = s.arithmetic ? TRUE : FALSE;
    info.restart_in_rows = s.restart_rows;
    // The scan script depends on the component count and colour space, so both are set by now.
    if (s.progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    const size_t stride = size_t(width) * size_t(components);
    while (info.next_scanline < info.image_height) {
        // jpeg_write_scanlines advances next_scanline, which drives the loop.
        JSAMPROW row = const_cast<JSAMPROW>(texels + stride * info.next_scanline);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

} // namespace

std::vector<uint8_t> write_jpeg(const uint8_t* texels, int width, int height, int components,
                                const JpegSettings& settings, std::string& error)
{
    int factors[MAX_COMPONENTS + 1][2] = {};
    std::istringstream list(settings.sampling);
    std::string factor;
    for (int c = 0; c < MAX_COMPONENTS && std::getline(list, factor, ','); ++c) {
        // Each factor is exactly three characters: "2x1" gives 2 horizontally and 1 vertically.
        if (factor.size() != 3 || factor[1] != 'x') {
            error = "bad sampling factor '" + factor + "'";
            return {};
        }
        factors[c][0] = factor[0] - '0';
        factors[c][1] = factor[2] - '0';
    }
    // Zeroed so that jpeg_destroy_compress is harmless even if creation failed.
    jpeg_compress_struct info{};
    Failure failure{};
    info.err = jpeg_std_error(&failure.errors);
    failure.errors.error_exit = on_error;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const bool ok = compress(info, failure, texels, width, height, components, settings, factors, &out, &size);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes;
    if (ok) bytes.assign(out, out + size);
    else error = failure.message;
    std::free(out);
    return bytes;
}

// Changes only the header, high byte first: a height of 300 is written as 01 2C. Returns false,
// leaving the file as it was, when no matching marker is found.
bool set_jpeg_frame_size(std::vector<uint8_t>& file, uint16_t width, uint16_t height)
{
    // FF Cn, then the segment's length (2 bytes), precision (1), height (2) and width (2).
    for (size_t i = 2; i + 9 < file.size(); ++i)
        if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC1 || file[i + 1] == 0xC2)) {
            file[i + 5] = uint8_t(height >> 8);
            file[i + 6] = uint8_t(height);
            file[i + 7] = uint8_t(width >> 8);
            file[i + 8] = uint8_t(width);
            return true;
        }
    return false;
}

} // namespace bcforge_test
