// The tool's TGA reader on any bytes: decode_tga refuses with a message (and no image) or gives
// width * height RGBA texels that pad and halve without a fault; the bytes read as a stream of
// unknown size give the same answer and texels, and so does decode_image when they look like a
// TGA header.
#include <string>

#include "codecs/image_input.h"
#include "codecs/tga_io.h"
#include "decoded_image_check.h"

using namespace bcforge::tools;
using bcforge_fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Image img;
    std::string error;
    const bool ok = decode_tga(data, size, img, error);
    bcforge_fuzz::check_decoded(ok, img, error);

    MemoryReader reader{data, size};
    Image streamed;
    std::string stream_error;
    const bool stream_ok = decode_tga_stream(bcforge_fuzz::pipe_source(reader), streamed, stream_error);
    require(stream_ok == ok, "a stream decodes as the file does");
    require(streamed.rgba == img.rgba && streamed.has_alpha == img.has_alpha, "a stream gives the same texels");

    if (sniff_image(data, size) == ImageFileKind::tga) {
        Image sniffed;
        std::string sniffed_error;
        require(decode_image(data, size, sniffed, sniffed_error) == ok && sniffed.rgba == img.rgba,
                "decode_image reads a TGA header as decode_tga does");
    }
    return 0;
}
