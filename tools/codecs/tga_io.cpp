#include "tga_io.h"

#include "image_limits.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace bcforge::tools {
namespace {

struct Header {
    uint8_t id_length, map_type, image_type;
    uint16_t map_first, map_length;
    uint8_t map_bits;
    uint16_t width, height;
    uint8_t pixel_bits, descriptor;
};

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

Header parse_header(const uint8_t* b)
{
    // Bytes 8 to 11 are the screen origin, which says nothing about the texels.
    return {b[0], b[1], b[2], le16(b + 3), le16(b + 5), b[7], le16(b + 12), le16(b + 14), b[16], b[17]};
}

enum class Kind { mapped = 1, colour = 2, grey = 3 };

Kind kind_of(const Header& h) { return Kind(h.image_type & 7); }
bool run_length(const Header& h) { return (h.image_type & 8) != 0; }
int bytes_of(int bits) { return (bits + 7) / 8; }
bool known_entry_bits(int bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

bool fields_agree(const Header& h)
{
    if (h.map_type > 1 || h.width == 0 || h.height == 0) return false;
    switch (h.image_type) {
    case 1: case 2: case 3: case 9: case 10: case 11: break;
    default: return false;
    }
    switch (h.pixel_bits) {
    case 1: case 8: case 15: case 16: case 24: case 32: break;
    default: return false;
    }
    if (h.map_type == 1 && !known_entry_bits(h.map_bits)) return false;
    return kind_of(h) != Kind::mapped || h.map_type == 1;
}

// Why a header whose fields agree is still refused, or "".
std::string refusal(const Header& h)
{
    const std::string bits = std::to_string(h.pixel_bits);
    switch (kind_of(h)) {
    case Kind::mapped:
        if (h.pixel_bits != 8) return "unsupported TGA: colour-mapped with " + bits + "-bit indices";
        if (h.map_length == 0) return "corrupt TGA: colour-mapped without colour-map entries";
        return "";
    case Kind::colour:
        return h.pixel_bits >= 15 ? "" : "unsupported TGA: " + bits + "-bit colour";
    case Kind::grey:
        return h.pixel_bits == 8 || h.pixel_bits == 16 ? "" : "unsupported TGA: " + bits + "-bit grey";
    }
    return "";
}

// A 5-bit channel widened to 8 bits as Pillow widens it (truncating, not replicating bits).
uint8_t widen5(unsigned v) { return uint8_t((v & 31) * 255 / 31); }

// 15- and 16-bit texels and colour-map entries: blue in the low five bits; the top bit is not alpha.
void bgr555_to_rgba(const uint8_t* in, uint8_t* out)
{
    const unsigned v = unsigned(in[0]) | unsigned(in[1]) << 8;
    out[0] = widen5(v >> 10);
    out[1] = widen5(v >> 5);
    out[2] = widen5(v);
    out[3] = 255;
}

// Colour-map entries and true-colour texels of 2, 3 or 4 bytes.
void colour_to_rgba(const uint8_t* in, int bytes, uint8_t* out)
{
    if (bytes == 2) return bgr555_to_rgba(in, out);
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    out[3] = bytes == 4 ? in[3] : 255;
}

// Indices first to end - 1 have an entry.
struct ColourMap {
    uint8_t rgba[256][4] = {};
    unsigned first = 0, end = 0;
};

// Texels in the file's layout to RGBA8; false (with the index) on an index outside the map.
class TexelConverter {
public:
    TexelConverter(const Header& h, const ColourMap& map) : kind_(kind_of(h)), bytes_(bytes_of(h.pixel_bits)), map_(map) {}

    int texel_bytes() const { return bytes_; }

    bool convert(const uint8_t* in, size_t count, uint8_t* out, unsigned& bad_index) const
    {
        for (size_t i = 0; i < count; ++i, in += bytes_, out += 4) {
            switch (kind_) {
            case Kind::grey:
                out[0] = out[1] = out[2] = in[0];
                out[3] = bytes_ == 2 ? in[1] : 255;
                break;
            case Kind::mapped:
                if (in[0] < map_.first || in[0] >= map_.end) {
                    bad_index = in[0];
                    return false;
                }
                std::memcpy(out, map_.rgba[in[0]], 4);
                break;
            case Kind::colour:
                colour_to_rgba(in, bytes_, out);
                break;
            }
        }
        return true;
    }

private:
    Kind kind_;
    int bytes_;
    const ColourMap& map_;
};

// Whole reads from the source through a buffer (run-length packets are a byte or a few each).
class Reader {
public:
    explicit Reader(const ByteSource& source) : source_(source), buffer_(size_t(1) << 16) {}

    // Exactly count bytes, or false at the end of the data.
    bool read(uint8_t* out, size_t count)
    {
        const size_t buffered = std::min(count, end_ - position_);
        if (buffered) std::memcpy(out, buffer_.data() + position_, buffered);
        position_ += buffered;
        out += buffered;
        count -= buffered;
        if (count == 0) return true;
        if (count >= buffer_.size()) return source_.read(source_.context, out, count) == count;
        position_ = 0;
        end_ = source_.read(source_.context, buffer_.data(), buffer_.size());
        if (end_ < count) return false;
        std::memcpy(out, buffer_.data(), count);
        position_ = count;
        return true;
    }

    bool skip(uint64_t count)
    {
        uint8_t scratch[4096];
        while (count > 0) {
            const size_t n = size_t(std::min<uint64_t>(count, sizeof scratch));
            if (!read(scratch, n)) return false;
            count -= n;
        }
        return true;
    }

private:
    const ByteSource& source_;
    std::vector<uint8_t> buffer_;
    size_t position_ = 0, end_ = 0;
};

// The image, filled in the file's row order and grown row by row (reserved whole only when the
// file's size shows it holds the texels), so that a stream which ends early never costs the
// memory of the image it claims. Rows run right to left where the descriptor's bit 4 says so;
// they are stored bottom row first unless bit 5 says top first, and turned over at the end.
class Rows {
public:
    Rows(const Header& h, Image& image, bool reserve)
        : image_(image), stride_(size_t(image.width) * 4), bottom_up_((h.descriptor & 0x20) == 0),
          right_to_left_((h.descriptor & 0x10) != 0)
    {
        if (reserve) image_.rgba.reserve(stride_ * image.height);
    }

    uint8_t* row(uint32_t file_row)
    {
        if (image_.rgba.size() < stride_ * (file_row + 1)) image_.rgba.resize(stride_ * (file_row + 1));
        return image_.rgba.data() + stride_ * file_row;
    }

    void finish_row(uint32_t file_row)
    {
        if (!right_to_left_) return;
        uint8_t* texels = row(file_row);
        for (uint32_t a = 0, b = image_.width - 1; a < b; ++a, --b)
            std::swap_ranges(texels + size_t(a) * 4, texels + size_t(a) * 4 + 4, texels + size_t(b) * 4);
    }

    void finish()
    {
        if (!bottom_up_) return;
        for (uint32_t a = 0, b = image_.height - 1; a < b; ++a, --b)
            std::swap_ranges(row(a), row(a) + stride_, row(b));
    }

private:
    Image& image_;
    size_t stride_;
    bool bottom_up_, right_to_left_;
};

const char* const kTruncated = "truncated TGA data";

std::string bad_index_message(unsigned index, const ColourMap& map)
{
    return "corrupt TGA: colour index " + std::to_string(index) + " outside the colour map (" +
           (map.first < map.end ? "entries " + std::to_string(map.first) + " to " + std::to_string(map.end - 1)
                                : std::string("no entry below 256")) +
           ")";
}

bool read_colour_map(Reader& in, const Header& h, ColourMap& map)
{
    const int bytes = bytes_of(h.map_bits);
    if (kind_of(h) != Kind::mapped) return in.skip(uint64_t(h.map_length) * bytes);
    map.first = h.map_first;
    map.end = std::min(256u, unsigned(h.map_first) + h.map_length);
    uint8_t entry[4];
    for (unsigned i = 0; i < h.map_length; ++i) {
        if (!in.read(entry, size_t(bytes))) return false;
        const unsigned index = h.map_first + i;
        if (index < 256) colour_to_rgba(entry, bytes, map.rgba[index]);
    }
    return true;
}

bool read_raw_texels(Reader& in, const TexelConverter& texels, Rows& rows, const Image& image,
                     std::string& error, const ColourMap& map)
{
    std::vector<uint8_t> row(size_t(image.width) * size_t(texels.texel_bytes()));
    for (uint32_t r = 0; r < image.height; ++r) {
        if (!in.read(row.data(), row.size())) {
            error = kTruncated;
            return false;
        }
        unsigned bad = 0;
        if (!texels.convert(row.data(), image.width, rows.row(r), bad)) {
            error = bad_index_message(bad, map);
            return false;
        }
        rows.finish_row(r);
    }
    return true;
}

// Packets of up to 128 texels, each a count byte (top bit: one texel repeated) and its texels,
// run on from row to row; the texels of a packet past the image's last are neither read nor used.
bool read_run_length_texels(Reader& in, const TexelConverter& texels, Rows& rows, const Image& image,
                            std::string& error, const ColourMap& map)
{
    const uint64_t total = uint64_t(image.width) * image.height;
    const size_t texel_bytes = size_t(texels.texel_bytes());
    uint8_t packet[128 * 4], rgba[128 * 4];
    uint64_t done = 0;
    uint32_t r = 0, c = 0;
    while (done < total) {
        uint8_t head = 0;
        if (!in.read(&head, 1)) {
            error = kTruncated;
            return false;
        }
        const bool repeat = (head & 0x80) != 0;
        const size_t count = size_t(std::min<uint64_t>((head & 0x7F) + 1u, total - done));
        const size_t stored = repeat ? 1 : count;
        if (!in.read(packet, stored * texel_bytes)) {
            error = kTruncated;
            return false;
        }
        unsigned bad = 0;
        if (!texels.convert(packet, stored, rgba, bad)) {
            error = bad_index_message(bad, map);
            return false;
        }
        for (size_t i = 1; repeat && i < count; ++i) std::memcpy(rgba + 4 * i, rgba, 4);
        for (size_t i = 0; i < count;) {
            const size_t n = std::min<size_t>(count - i, image.width - c);
            std::memcpy(rows.row(r) + size_t(c) * 4, rgba + 4 * i, n * 4);
            i += n;
            c += uint32_t(n);
            if (c == image.width) {
                rows.finish_row(r++);
                c = 0;
            }
        }
        done += count;
    }
    return true;
}

bool read_tga(const ByteSource& source, Image& out, std::string& error)
{
    Reader in(source);
    uint8_t bytes[kTgaHeaderBytes];
    if (!in.read(bytes, sizeof bytes) || !is_tga_header(bytes, sizeof bytes)) {
        error = "not a TGA file (no valid TGA header)";
        return false;
    }
    const Header h = parse_header(bytes);
    error = refusal(h);
    if (!error.empty()) return false;
    if (image_too_large(h.width, h.height)) {
        error = image_too_large_message(h.width, h.height);
        return false;
    }
    // The fewest bytes the file can hold: every texel stored once, or packets of 128.
    const uint64_t texels = uint64_t(h.width) * h.height, texel_bytes = uint64_t(bytes_of(h.pixel_bits));
    const uint64_t map_bytes = h.map_type ? uint64_t(h.map_length) * bytes_of(h.map_bits) : 0;
    const uint64_t least = kTgaHeaderBytes + h.id_length + map_bytes +
                           (run_length(h) ? (texels + 127) / 128 * (1 + texel_bytes) : texels * texel_bytes);
    if (source.size != UINT64_MAX && source.size < least) {
        error = std::string(kTruncated) + " (" + std::to_string(h.width) + " x " + std::to_string(h.height) +
                " needs at least " + std::to_string(least) + " bytes, the file has " + std::to_string(source.size) + ")";
        return false;
    }
    ColourMap map;
    if (!in.skip(h.id_length) || !read_colour_map(in, h, map)) {
        error = kTruncated;
        return false;
    }

    out.width = h.width;
    out.height = h.height;
    out.has_alpha = (kind_of(h) == Kind::grey && h.pixel_bits == 16) ||
                    (kind_of(h) == Kind::colour && h.pixel_bits == 32) || (kind_of(h) == Kind::mapped && h.map_bits == 32);
    const TexelConverter converter(h, map);
    Rows rows(h, out, source.size != UINT64_MAX);
    const bool ok = run_length(h) ? read_run_length_texels(in, converter, rows, out, error, map)
                                  : read_raw_texels(in, converter, rows, out, error, map);
    if (ok) rows.finish();
    return ok;
}

} // namespace

bool is_tga_header(const uint8_t* data, size_t size)
{
    return size >= kTgaHeaderBytes && fields_agree(parse_header(data));
}

bool decode_tga_stream(const ByteSource& source, Image& out, std::string& error)
{
    out = Image{};
    if (read_tga(source, out, error)) return true;
    out = Image{};
    return false;
}

bool decode_tga(const uint8_t* data, size_t size, Image& out, std::string& error)
{
    MemoryReader memory{data, size};
    return decode_tga_stream(memory.source(), out, error);
}

} // namespace bcforge::tools
