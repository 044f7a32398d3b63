/*
 * Picks a decoder for an image from its leading bytes and can also read the dimensions without
 * decoding. A stream can't be rewound here, so decoding reads a short head, classifies it, then
 * hands the PNG, JPEG or TGA reader a source that replays the head before continuing with the
 * original stream. Decoding from memory wraps the buffer as a stream and takes the same path.
 * Input that matches no supported format is compared with known foreign signatures, solely to word
 * the error.
 */
#include "image_input.h"

#include "jpeg_io.h"
#include "png_io.h"
#include "tga_io.h"

#include <algorithm>
#include <cstring>

namespace bcforge::tools {
namespace {

// The size test comes first, so input shorter than the prefix is a mismatch and is not read past
// its end. Lengths are explicit because some prefixes contain zero bytes.
bool starts_with(const uint8_t* data, size_t size, const char* prefix, size_t length, size_t at = 0)
{
    return size >= at + length && std::memcmp(data + at, prefix, length) == 0;
}

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Files of other kinds that users hand in by mistake, named in the refusal.
const char* other_kind(const uint8_t* data, size_t size)
{
    struct Known { const char* prefix; size_t length; const char* name; };
    static const Known kKnown[] = {
        {"DDS ", 4, "a DDS texture"},
        {"\xABKTX 20\xBB\r\n\x1A\n", 12, "a KTX2 texture"},
        {"\xABKTX 11\xBB\r\n\x1A\n", 12, "a KTX texture"},
        {"GIF87a", 6, "a GIF image"},
        {"GIF89a", 6, "a GIF image"},
        {"II*\0", 4, "a TIFF image"},
        {"MM\0*", 4, "a TIFF image"},
        {"8BPS", 4, "a Photoshop document"},
        {"\x76\x2F\x31\x01", 4, "an OpenEXR image"},
        {"#?RADIANCE", 10, "a Radiance HDR image"},
        {"#?RGBE", 6, "a Radiance HDR image"},
    };
    for (const Known& k : kKnown)
        if (starts_with(data, size, k.prefix, k.length)) return k.name;
    // Bytes 4 to 7 of a RIFF file hold its length, which varies, so the two tags are matched
    // separately.
    if (starts_with(data, size, "RIFF", 4) && starts_with(data, size, "WEBP", 4, 8)) return "a WebP image";
    // BMP: "BM", then the size of one of the known info headers at byte 14.
    if (starts_with(data, size, "BM", 2) && size >= 18) {
        const uint32_t info = le32(data + 14);
        if (info == 12 || info == 40 || info == 52 || info == 56 || info == 64 || info == 108 || info == 124)
            return "a BMP image";
    }
    return nullptr;
}

// The bytes already taken from a source for sniffing, then the rest of it.
struct PrefixedSource {
    const uint8_t* head;
    size_t head_size, position;
    const ByteSource* rest;

    // The returned source points back at this object, which must stay in place while a decoder
    // reads. Position only advances, so the head is replayed once.
    ByteSource source()
    {
        ByteSource s;
        s.read = [](void* context, uint8_t* out, size_t count) {
            auto* p = static_cast<PrefixedSource*>(context);
            // With an 18-byte head, a first request for 3 bytes is met from the head alone; a
            // following request for 100 takes the remaining 15, then asks the original source for
            // 85.
            const size_t n = std::min(count, p->head_size - p->position);
            if (n) std::memcpy(out, p->head + p->position, n);
            p->position += n;
            return n + (count > n ? p->rest->read(p->rest->context, out + n, count - n) : 0);
        };
        s.context = this;
        // The replayed head is part of the original data, so the size carries over unreduced.
        s.size = rest->size;
        return s;
    }
};

} // namespace

ImageFileKind sniff_image(const uint8_t* data, size_t size)
{
    if (starts_with(data, size, "\x89PNG\r\n\x1A\n", 8)) return ImageFileKind::png;
    if (starts_with(data, size, "\xFF\xD8\xFF", 3)) return ImageFileKind::jpeg;
    // Tested last because TGA has no signature, only fields that must agree.
    if (is_tga_header(data, size)) return ImageFileKind::tga;
    return ImageFileKind::unknown;
}

namespace {

// The first start-of-frame marker's size, walking the segments from the start-of-image marker.
bool jpeg_frame_size(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height)
{
    size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF) return false;
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        // Big-endian, and counts its own two bytes but not the marker's. A segment at offset 2
        // with length 16 is therefore followed by a marker at 2 + 2 + 16 = 20.
        const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
        // SOF0 to SOF15, but DHT (C4), JPG (C8) and DAC (CC), which share the range.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // The dimensions end at byte 8 of the segment, so nine bytes must be present; height
            // is stored before width.
            if (length < 8 || at + 9 > size) return false;
            height = uint32_t(data[at + 5]) << 8 | data[at + 6];
            width = uint32_t(data[at + 7]) << 8 | data[at + 8];
            return width > 0 && height > 0;
        }
        if (marker == 0xDA || marker == 0xD9 || length < 2) return false;  // scan or end before a frame
        at += 2 + length;
    }
    return false;
}

} // namespace

bool image_header_size(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height)
{
    switch (sniff_image(data, size)) {
    case ImageFileKind::png: return png_image_size(data, size, width, height);
    case ImageFileKind::jpeg: return jpeg_frame_size(data, size, width, height);
    case ImageFileKind::tga:
        width = uint32_t(data[12]) | uint32_t(data[13]) << 8;
        height = uint32_t(data[14]) | uint32_t(data[15]) << 8;
        return true;
    case ImageFileKind::unknown: break;
    }
    return false;
}

bool decode_image_stream(const ByteSource& source, Image& out, std::string& error)
{
    out = Image{};
    uint8_t head[kImageSniffBytes];
    // A read may return fewer bytes than asked, so reading repeats until the head is full or a
    // read gives 0. Shorter files are still sniffed with what arrived.
    size_t got = 0, n = 0;
    while (got < sizeof head && (n = source.read(source.context, head + got, sizeof head - got)) > 0) got += n;
    PrefixedSource prefixed{head, got, 0, &source};
    switch (sniff_image(head, got)) {
    case ImageFileKind::png: return decode_png_stream(prefixed.source(), out, error);
    case ImageFileKind::jpeg: return decode_jpeg_stream(prefixed.source(), out, error);
    case ImageFileKind::tga: return decode_tga_stream(prefixed.source(), out, error);
    case ImageFileKind::unknown: break;
    }
    const char* found = other_kind(head, got);
    error = found ? std::string(found) + ", not a PNG, JPEG or TGA image"
                  : std::string("not a PNG, JPEG or TGA image") + (got == 0 ? " (empty file)" : "");
    return false;
}

bool decode_image(const uint8_t* data, size_t size, Image& out, std::string& error)
{
    MemoryReader memory{data, size};
    return decode_image_stream(memory.source(), out, error);
}

} // namespace bcforge::tools
