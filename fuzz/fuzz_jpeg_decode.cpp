// The tool's JPEG reader (libjpeg-turbo behind the tool's source, limits and colour conversion)
// on any bytes: decode_jpeg refuses with a message (and no image) or gives opaque width * height
// RGBA texels that pad and halve without a fault; an accepted file read as a stream of unknown
// size gives the same texels. (Refused files are not streamed: without the file's size the
// ceiling of texels per byte does not apply, and a few bytes may claim a huge image.)
#include <string>

#include "codecs/jpeg_io.h"
#include "decoded_image_check.h"

using namespace bcforge::tools;
using bcforge_fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Image img;
    std::string error;
    const bool ok = decode_jpeg(data, size, img, error);
    bcforge_fuzz::check_decoded(ok, img, error);
    if (!ok) return 0;
    require(!img.has_alpha, "a JPEG is opaque");
    for (size_t i = 3; i < img.rgba.size(); i += 4) require(img.rgba[i] == 255, "alpha 255");

    MemoryReader reader{data, size};
    Image streamed;
    std::string stream_error;
    require(decode_jpeg_stream(bcforge_fuzz::pipe_source(reader), streamed, stream_error) && streamed.rgba == img.rgba,
            "a stream gives the same texels");
    return 0;
}
