/*
 * Supplies the benchmark's source images, either read from a corpus directory or computed. Corpus
 * files are decoded to RGBA8 and tagged with the kind their manifest row gives; the generators
 * fill a raster of the requested size and layout. The remaining functions derive new rasters from
 * existing ones by changing channels, cropping, tiling or downsampling, and leave their inputs
 * untouched. Rasters are tightly packed, so a texel's offset is (y * width + x) * texel_bytes
 * throughout.
 */
#include "images.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "codecs/png_io.h"
#include "file_io.h"

namespace bcforge::bench {
namespace {

// Backticks go along with the blanks, so a manifest cell written as code, such as " `a.png` ",
// yields a.png. A cell of nothing else becomes empty.
std::string trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t`");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t`");
    return s.substr(first, last - first + 1);
}

bool decode_png_rgba(const std::vector<uint8_t>& data, Raster& out, std::string& error)
{
    tools::Image image;
    if (!tools::decode_png(data.data(), data.size(), image, error))
        return false;
    out.width = int32_t(image.width);
    out.height = int32_t(image.height);
    out.texel_bytes = 4;
    out.texels = std::move(image.rgba);
    return true;
}

bool parse_kind(const std::string& word, CorpusKind& kind)
{
    if (word == "colour" || word == "color")
        kind = CorpusKind::colour;
    else if (word == "normal")
        kind = CorpusKind::normal;
    else if (word == "alpha")
        kind = CorpusKind::alpha;
    else
        return false;
    return true;
}

// resize sets the new bytes to zero, and the size is multiplied as size_t so that large images do
// not overflow 32 bits.
Raster blank(int32_t width, int32_t height, int texel_bytes)
{
    Raster r;
    r.width = width;
    r.height = height;
    r.texel_bytes = texel_bytes;
    r.texels.resize(size_t(width) * size_t(height) * size_t(texel_bytes));
    return r;
}

} // namespace

bool load_corpus(const std::string& dir, std::vector<CorpusImage>& out, std::string& error)
{
    const std::string manifest_path = dir + "/MANIFEST.md";
    std::vector<uint8_t> manifest_bytes;
    if (!tools::read_whole_file(manifest_path, manifest_bytes, error)) {
        error = manifest_path + ": " + error;
        return false;
    }
    std::istringstream manifest(std::string(manifest_bytes.begin(), manifest_bytes.end()));
    // Cleared only once the manifest has been read, so an unreadable manifest leaves out as it
    // was.
    out.clear();
    std::string line;
    while (std::getline(manifest, line)) {
        // Table rows: | file.png | kind | ...
        if (line.size() < 2 || line[0] != '|')
            continue;
        std::vector<std::string> cells;
        // Dropping the leading bar makes the file name cell 0; otherwise the split would begin
        // with an empty cell.
        std::stringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');)
            cells.push_back(trim(cell));
        // Heading and separator rows drop out here because their first cell does not end in .png.
        // The length test comes first and keeps size() - 4 from wrapping on short cells.
        if (cells.size() < 2 || cells[0].size() < 5 || cells[0].compare(cells[0].size() - 4, 4, ".png") != 0)
            continue;
        CorpusImage image;
        image.file = cells[0];
        // Once a row names a PNG, an unknown kind fails the load instead of skipping the image
        // silently.
        if (!parse_kind(cells[1], image.kind)) {
            error = manifest_path + ": unknown kind '" + cells[1] + "' for " + image.file;
            return false;
        }
        std::vector<uint8_t> bytes;
        std::string file_error;
        if (!tools::read_whole_file(dir + "/" + image.file, bytes, file_error) ||
            !decode_png_rgba(bytes, image.rgba, file_error)) {
            error = dir + "/" + image.file + ": " + file_error;
            return false;
        }
        out.push_back(std::move(image));
    }
    if (out.empty()) {
        error = manifest_path + " lists no PNG file";
        return false;
    }
    return true;
}

Raster make_noise(int32_t width, int32_t height, int texel_bytes, uint32_t seed)
{
    Raster r = blank(width, height, texel_bytes);
    // Zero would stay zero through every shift and xor, so it is replaced by 1; seeds 0 and 1
    // therefore give the same image.
    uint32_t state = seed ? seed : 1u;
    for (uint8_t& byte : r.texels) {
        // xorshift32: cheap, and the same sequence on every platform
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The top byte of the state is the output. From seed 1 the first state is 270369, whose
        // top byte is 0.
        byte = uint8_t(state >> 24);
    }
    return r;
}

Raster make_gradient(int32_t width, int32_t height, int texel_bytes)
{
    Raster r = blank(width, height, texel_bytes);
    // The divisors are the last coordinates, so each ramp ends exactly at 255, and the floor of 1
    // avoids dividing by zero on one-texel sides. At width 5, x = 2 gives red 255 * 2 / 4 = 127
    // and alpha 128.
    const int32_t wx = std::max(width - 1, 1);
    const int32_t wy = std::max(height - 1, 1);
    const int32_t wd = std::max(width + height - 2, 1);
    uint8_t* p = r.texels.data();
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x, p += texel_bytes) {
            p[0] = uint8_t(255 * x / wx);
            p[1] = uint8_t(255 * y / wy);
            p[2] = uint8_t(255 * (x + y) / wd);
            if (texel_bytes == 4)
                p[3] = uint8_t(255 - 255 * x / wx);
        }
    }
    return r;
}

Raster make_flat(int32_t width, int32_t height, int texel_bytes)
{
    // For RGB8 only the first three bytes are copied.
    static constexpr uint8_t kColour[4] = {90, 160, 220, 255};
    Raster r = blank(width, height, texel_bytes);
    for (size_t i = 0; i < r.texels.size(); i += size_t(texel_bytes))
        std::memcpy(&r.texels[i], kColour, size_t(texel_bytes));
    return r;
}

Raster convert_texels(const Raster& src, int texel_bytes)
{
    if (src.texel_bytes == texel_bytes)
        return src;
    Raster r = blank(src.width, src.height, texel_bytes);
    // Layouts differ at this point, so between 3 and 4 bytes this is 3. The source and destination
    // pointers then advance by their own texel sizes.
    const size_t common = size_t(std::min(src.texel_bytes, texel_bytes));
    const uint8_t* s = src.texels.data();
    uint8_t* d = r.texels.data();
    for (int64_t i = 0; i < src.pixels(); ++i, s += src.texel_bytes, d += texel_bytes) {
        std::memcpy(d, s, common);
        if (texel_bytes == 4)
            d[3] = 255;
    }
    return r;
}

Raster crop(const Raster& src, int32_t width, int32_t height)
{
    width = std::min(width, src.width);
    height = std::min(height, src.height);
    Raster r = blank(width, height, src.texel_bytes);
    // Output rows are packed at the cropped width, while the source offset below still steps by
    // the full source width.
    const size_t row_bytes = size_t(width) * size_t(src.texel_bytes);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(&r.texels[size_t(y) * row_bytes],
                    &src.texels[size_t(y) * size_t(src.width) * size_t(src.texel_bytes)], row_bytes);
    return r;
}

// The list must not be empty and its images must share the first one's layout. Tile edges fall on
// block edges only when size is a multiple of 16.
Raster make_mosaic(const std::vector<const Raster*>& images, int32_t size)
{
    const int texel_bytes = images.front()->texel_bytes;
    Raster r = blank(size, size, texel_bytes);
    const int32_t tile = size / 4;
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            // Tiles are numbered row by row, four to a row. With size 512 a tile is 128, so x =
            // 300, y = 130 lies in tile 1 * 4 + 2 = 6, which shows image 2 of 4.
            const size_t index = size_t((y / tile) * 4 + x / tile) % images.size();
            const Raster& img = *images[index];
            const int32_t sx = (x % tile) % img.width;
            const int32_t sy = (y % tile) % img.height;
            std::memcpy(&r.texels[(size_t(y) * size_t(size) + size_t(x)) * size_t(texel_bytes)],
                        &img.texels[(size_t(sy) * size_t(img.width) + size_t(sx)) * size_t(texel_bytes)],
                        size_t(texel_bytes));
        }
    }
    return r;
}

std::vector<Raster> make_mip_chain(const Raster& base)
{
    std::vector<Raster> levels{base};
    while (levels.back().width > 1 || levels.back().height > 1) {
        // This reference points into levels, so the new level is built apart and pushed only after
        // the last read; push_back may move the elements.
        const Raster& up = levels.back();
        const int32_t w = up.width > 1 ? up.width / 2 : 1, h = up.height > 1 ? up.height / 2 : 1;
        const int tb = up.texel_bytes;
        Raster down = blank(w, h, tb);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                // On a side already down to 1 both samples are the same texel, so the box becomes
                // an average of two and no read leaves the image.
                const int32_t x0 = up.width > 1 ? 2 * x : 0, y0 = up.height > 1 ? 2 * y : 0;
                const int32_t x1 = up.width > 1 ? x0 + 1 : x0, y1 = up.height > 1 ? y0 + 1 : y0;
                for (int c = 0; c < tb; ++c) {
                    const auto at = [&](int32_t xx, int32_t yy) {
                        return int(up.texels[(size_t(yy) * size_t(up.width) + size_t(xx)) * size_t(tb) + size_t(c)]);
                    };
                    // Adding 2 rounds to nearest rather than down: 10, 13, 10, 13 sum to 46, and
                    // 48 / 4 gives 12.
                    down.texels[(size_t(y) * size_t(w) + size_t(x)) * size_t(tb) + size_t(c)] =
                        uint8_t((at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1) + 2) / 4);
                }
            }
        }
        levels.push_back(std::move(down));
    }
    return levels;
}

} // namespace bcforge::bench
