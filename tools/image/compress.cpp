#include "compress.h"

#include "codecs/image_limits.h"
#include "codecs/ktx2.h"
#include "image_ops.h"
#include "openmp.h"

#include <bcforge.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace bcforge::tools {
namespace {

// Where a level must be padded or converted first, a thread takes about this many bytes of
// its block rows at a time.
constexpr size_t kChunkBytes = size_t(256) << 10;
// Levels of fewer texels are converted and encoded by the calling thread alone.
constexpr uint64_t kTeamTexels = uint64_t(1) << 16;

// Texels a thread must have in one call to be worth waking: a few milliseconds of encoding on
// one core. Smaller shares spend more in the team's start and final barrier than they save, and
// on a busy machine a team waits for its slowest, descheduled, member.
uint64_t texels_per_thread(BlockFormat format)
{
    return format == BlockFormat::bc7 ? uint64_t(1) << 18 : uint64_t(1) << 20;
}

} // namespace

uint32_t call_team(TeamSize size, BlockFormat format, uint64_t texels)
{
    const uint64_t by_work = std::max<uint64_t>(1, texels / texels_per_thread(format));
    return size.fixed ? size.threads : uint32_t(std::min<uint64_t>(size.threads, by_work));
}

namespace {

// The calling thread's OpenMP team for the library calls and filter regions of one texture; the
// caller's team is back when the texture is done.
class TextureTeam {
public:
    explicit TextureTeam(TeamSize size) : size_(size) {}
    ~TextureTeam()
    {
        if (caller_ > 0) omp_set_num_threads(caller_);
    }
    TextureTeam(const TextureTeam&) = delete;
    TextureTeam& operator=(const TextureTeam&) = delete;

    // Before one call over `texels` texels that cost what encoding them as `format` does.
    void size_for(BlockFormat format, uint64_t texels)
    {
        if (size_.threads == 0) return;
        if (caller_ == 0) caller_ = omp_get_max_threads();
        omp_set_num_threads(int(call_team(size_, format, texels)));
    }

private:
    TeamSize size_;
    int caller_ = 0;
};

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

double encode_blocks(BlockFormat format, const uint8_t* texels, uint32_t width, uint32_t height, int32_t solid_threshold,
                     uint8_t* dst)
{
    const auto start = std::chrono::steady_clock::now();
    const int32_t w = int32_t(width), h = int32_t(height);
    switch (format) {
    case BlockFormat::bc1: encode_bc1_ex(texels, w, h, solid_threshold, dst); break;
    case BlockFormat::bc5: encode_bc5_ex(texels, w, h, solid_threshold, dst); break;
    case BlockFormat::bc7: encode_bc7_rgba_ex(texels, w, h, solid_threshold, dst); break;
    default: assert(false && "BC4 and BC3 are made of the others"); break;
    }
    return seconds_since(start);
}

namespace {

// What one block row of a level takes on its way to the library. BC4 has no encoder of its own:
// a BC5 block is two BC4 blocks, so encode_bc5 writes the BC4 blocks of two neighbouring blocks
// at once, one block's channel as its red and the next one's as its green (the byte-exact blocks
// of the one BC4 encoder). BC3 is a BC4 block of alpha, so made, and encode_bc1's colour block.
struct RowStaging {
    size_t texel_bytes = 0;  // padded texels for encode_bc1, encode_bc5 or encode_bc7: RGB8 or RGBA8
    size_t pair_bytes = 0;   // BC4 and BC3: RGB8 texels of block pairs for encode_bc5
    size_t block_bytes = 0;  // the library's blocks before they are placed (BC4 of an odd count, BC3)
};

uint32_t block_pairs(uint32_t padded_width) { return (padded_width / 4 + 1) / 2; }

RowStaging row_staging(BlockFormat format, uint32_t padded_width)
{
    const size_t cols = padded_width / 4, pairs = block_pairs(padded_width);
    RowStaging s;
    if (format != BlockFormat::bc4) s.texel_bytes = size_t(padded_width) * 4 * (format == BlockFormat::bc7 ? 4 : 3);
    if (format == BlockFormat::bc4 || format == BlockFormat::bc3) s.pair_bytes = pairs * 4 * 4 * 3;
    if (format == BlockFormat::bc3) s.block_bytes = pairs * kBc5BlockBytes + cols * kBc1BlockBytes;
    if (format == BlockFormat::bc4 && cols % 2) s.block_bytes = pairs * kBc5BlockBytes;
    return s;
}

// Where the staging of `rows` block rows lies in one buffer of rows * (the sum of RowStaging) bytes.
struct Staging {
    uint8_t* texels;
    uint8_t* pairs;
    uint8_t* blocks;
};

Staging staging_in(uint8_t* buffer, const RowStaging& s, uint32_t rows)
{
    uint8_t* pairs = buffer + size_t(rows) * s.texel_bytes;
    return {buffer, pairs, pairs + size_t(rows) * s.pair_bytes};
}

size_t staging_bytes(const RowStaging& s) { return s.texel_bytes + s.pair_bytes + s.block_bytes; }

// Block rows [first, first + count) of one channel (0 red to 3 alpha) as block pairs for
// encode_bc5: texel (j, y) of pair p holds as red the channel of texel (8p + j, y) and as green
// that of texel (8p + 4 + j, y), padded like every level by repeating the last column and row;
// green is 0 where the pair's second block lies past the level's last.
void pair_texels(const Image& level, uint32_t first, uint32_t count, int channel, uint8_t* out)
{
    const uint32_t w = level.width, cols = (w + 3) / 4, pairs = block_pairs(cols * 4);
    for (uint32_t y = first * 4; y < (first + count) * 4; ++y) {
        const uint8_t* src = level.rgba.data() + size_t(std::min(y, level.height - 1)) * w * 4 + channel;
        for (uint32_t p = 0; p < pairs; ++p) {
            const bool second = 2 * p + 1 < cols;
            for (uint32_t j = 0; j < 4; ++j, out += 3) {
                out[0] = src[size_t(std::min(8 * p + j, w - 1)) * 4];
                out[1] = second ? src[size_t(std::min(8 * p + 4 + j, w - 1)) * 4] : 0;
                out[2] = 0;
            }
        }
    }
}

// Block rows [first, first + count) of a level as the library takes them, staged for `format`:
// padded to whole blocks by repeating the last column and row, and a normal map's top level
// renormalised (normals: room for one row of RGBA8 then). `channel` is BC4's.
void stage_block_rows(const Image& level, BlockFormat format, int channel, uint32_t first, uint32_t count,
                      bool renormalise, bool blue_is_z, uint8_t* normals, uint8_t* texels, uint8_t* pairs)
{
    if (format == BlockFormat::bc4 || format == BlockFormat::bc3)
        pair_texels(level, first, count, format == BlockFormat::bc4 ? channel : 3, pairs);
    if (format == BlockFormat::bc4) return;
    const int channels = format == BlockFormat::bc7 ? 4 : 3;
    const uint32_t w = level.width, padded_width = (w + 3) / 4 * 4;
    for (uint32_t y = first * 4; y < (first + count) * 4; ++y, texels += size_t(padded_width) * size_t(channels)) {
        const uint8_t* src = level.rgba.data() + size_t(std::min(y, level.height - 1)) * w * 4;
        if (renormalise) {
            renormalise_normals(src, w, blue_is_z, normals);
            src = normals;
        }
        pad_row(src, w, padded_width, channels, texels);
    }
}

// The blocks of `rows` staged block rows, placed in dst; returns the seconds spent in the library.
double encode_staged(BlockFormat format, const Staging& staged, uint32_t padded_width, uint32_t rows,
                     int32_t solid_threshold, uint8_t* dst)
{
    const uint32_t cols = padded_width / 4, pairs = block_pairs(padded_width);
    if (format != BlockFormat::bc4 && format != BlockFormat::bc3)
        return encode_blocks(format, staged.texels, padded_width, rows * 4, solid_threshold, dst);
    const bool placed = format == BlockFormat::bc3 || cols % 2;  // else the BC5 rows are the BC4 rows
    double seconds = encode_blocks(BlockFormat::bc5, staged.pairs, pairs * 4, rows * 4, solid_threshold,
                                   placed ? staged.blocks : dst);
    if (format == BlockFormat::bc4) {
        for (uint32_t r = 0; placed && r < rows; ++r)
            std::memcpy(dst + size_t(r) * cols * kBc4BlockBytes, staged.blocks + size_t(r) * pairs * kBc5BlockBytes,
                        size_t(cols) * kBc4BlockBytes);
        return seconds;
    }
    uint8_t* colour = staged.blocks + size_t(rows) * pairs * kBc5BlockBytes;
    seconds += encode_blocks(BlockFormat::bc1, staged.texels, padded_width, rows * 4, solid_threshold, colour);
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < cols; ++c, dst += kBc3BlockBytes) {
            std::memcpy(dst, staged.blocks + size_t(r) * pairs * kBc5BlockBytes + size_t(c) * kBc4BlockBytes,
                        kBc4BlockBytes);
            std::memcpy(dst + kBc4BlockBytes, colour + (size_t(r) * cols + c) * kBc1BlockBytes, kBc1BlockBytes);
        }
    return seconds;
}

// The blocks of one level, written to dst; returns the seconds spent in the library. Blocks are
// independent, so the level can reach the encoder a few block rows at a time: RGBA8 of a width
// in whole blocks goes to BC7 as it is, and only the rows past its last whole block row are
// copied; anything else is staged a few block rows at a time. A normal map's top level is
// renormalised on the way (renormalise_normals), as its levels below are.
double encode_level(const Image& level, BlockFormat format, int channel, int32_t solid_threshold, bool renormalise,
                    bool blue_is_z, uint8_t* dst)
{
    const uint32_t w = level.width, h = level.height, padded_width = (w + 3) / 4 * 4;
    const uint32_t block_rows = (h + 3) / 4;
    const RowStaging staging = row_staging(format, padded_width);
    const size_t row_bytes = staging_bytes(staging);  // of one block row
    const size_t row_out = size_t(padded_width / 4) * size_t(block_bytes(format));
    double seconds = 0.0;
    uint32_t first = 0;  // the first block row not yet encoded
    if (format == BlockFormat::bc7 && w % 4 == 0 && !renormalise) {
        first = h / 4;
        seconds += encode_blocks(format, level.rgba.data(), w, first * 4, solid_threshold, dst);
    }
    if (first == block_rows) return seconds;
    const uint32_t left = block_rows - first;
    const bool team = uint64_t(left) * padded_width * 4 > kTeamTexels;
    // One team for the rest of the level: each thread takes a few block rows at a time,
    // stages them in a buffer of its own and encodes them itself (the library's call then
    // starts no team of its own), so they stay in its cache, and the team meets only once.
    const uint32_t chunk = uint32_t(std::clamp<size_t>(kChunkBytes / row_bytes, 1, left));
    const int64_t chunks = (left + chunk - 1) / chunk;
    const uint32_t threads = team ? uint32_t(std::max(1, omp_get_max_threads())) : 1;
    // Every thread's buffer, allocated before the team starts (nothing may throw out of it).
    const size_t thread_bytes = size_t(chunk) * row_bytes + (renormalise ? size_t(w) * 4 : 0);
    std::vector<uint8_t> buffers(threads * thread_bytes);
    // The seconds in the library: the region's time, times the share of the threads' working
    // time they spent in the library. (A mean over the team would count the threads that found
    // no chunk left as if they had encoded fast.)
    double in_library = 0.0, working = 0.0;
    const auto region_start = std::chrono::steady_clock::now();
#pragma omp parallel if (team) num_threads(threads) reduction(+ : in_library, working)
    {
        uint8_t* const buffer = buffers.data() + size_t(omp_get_thread_num()) * thread_bytes;
        uint8_t* const normals = buffer + size_t(chunk) * row_bytes;
        omp_set_num_threads(1);  // for the calls from this thread
#pragma omp for schedule(dynamic)
        for (int64_t c = 0; c < chunks; ++c) {
            const auto chunk_start = std::chrono::steady_clock::now();
            const uint32_t row = first + uint32_t(c) * chunk, rows = std::min(chunk, block_rows - row);
            const Staging staged = staging_in(buffer, staging, rows);
            stage_block_rows(level, format, channel, row, rows, renormalise, blue_is_z, normals, staged.texels,
                             staged.pairs);
            in_library += encode_staged(format, staged, padded_width, rows, solid_threshold, dst + size_t(row) * row_out);
            working += seconds_since(chunk_start);
        }
    }
    const double region = seconds_since(region_start);
    seconds += working > 0.0 ? region * (in_library / working) : 0.0;
    return seconds;
}

} // namespace

bool write_texture_file(const CompressedTexture& texture, TextureContainer container, int zstd_level,
                        std::vector<uint8_t>& out, std::string& error)
{
    const uint8_t* blocks = texture.blocks.data();
    const size_t size = texture.blocks.size();
    if (container == TextureContainer::ktx2) return write_ktx2(texture.desc, blocks, size, zstd_level, out, error);
    assert(zstd_level == 0);
    return write_dds(texture.desc, blocks, size, out, error);
}

bool prepare_image(Image& img, BlockFormat format, const TextureSettings& settings, std::string& error)
{
    apply_swizzle(img, settings.swizzle);
    if (settings.flip_green) flip_green(img);
    uint32_t width = 0, height = 0;
    target_size(img.width, img.height, settings.size, width, height);
    if (width == img.width && height == img.height) return true;
    if (image_too_large(width, height)) {
        error = "resized, " + image_too_large_message(width, height);
        return false;
    }
    MipSettings mip;
    mip.filter = settings.mip_filter;
    mip.wrap = settings.wrap;
    mip.colour_space = settings.colour_space;
    mip.alpha_weighted = format_has_alpha(format) && img.has_alpha;
    mip.normal_map = settings.normal_map;
    TextureTeam team(settings.team);
    team.size_for(BlockFormat::bc7, uint64_t(img.width) * img.height);  // as a chain's filter
    img = resampled_image(img, width, height, mip);
    return true;
}

bool append_surface(CompressedTexture& texture, const CompressedTexture& surface, size_t index, bool cube,
                    const std::string& first, std::string& error)
{
    const DdsDescription& d = surface.desc;
    if (index == 0) {
        texture.desc = d;
        texture.desc.has_alpha = false;
    }
    const auto size = [](uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); };
    if (cube && d.width != d.height) {
        error = size(d.width, d.height) + ", not square: a cube map's faces are";
        return false;
    }
    if (d.width != texture.desc.width || d.height != texture.desc.height) {
        error = size(d.width, d.height) + ", not the " + size(texture.desc.width, texture.desc.height) + " of " + first +
                ": every surface has one size";
        return false;
    }
    texture.desc.has_alpha |= d.has_alpha;
    texture.blocks.insert(texture.blocks.end(), surface.blocks.begin(), surface.blocks.end());
    texture.encode_seconds += surface.encode_seconds;
    texture.mip_seconds += surface.mip_seconds;
    texture.texels_encoded += surface.texels_encoded;
    return true;
}

void finish_surfaces(CompressedTexture& texture, uint32_t faces, size_t count, bool array)
{
    texture.desc.faces = faces;
    texture.desc.layers = uint32_t(count / faces);
    texture.desc.array = array;
    texture.desc.container = DdsContainer::dx10;  // the only one that holds cube maps and arrays
}

uint64_t compress_memory_bytes(uint32_t width, uint32_t height, BlockFormat format, const TextureSettings& settings)
{
    constexpr uint64_t kFixedBytes = uint64_t(16) << 20;  // decoder, encoder and output buffers of a small file
    if (image_too_large(width, height)) return kFixedBytes;  // refused from the header, before any of it
    uint32_t new_width = 0, new_height = 0;
    target_size(width, height, settings.size, new_width, new_height);
    if (new_width != width || new_height != height) {
        // Resampled first: both images and the filter's rows, then the texture of the new size.
        TextureSettings resized = settings;
        resized.size = SizeRule{};
        if (image_too_large(new_width, new_height)) return kFixedBytes;
        const uint32_t team = settings.team.threads > 0 ? settings.team.threads
                                                        : uint32_t(std::max(1, omp_get_max_threads()));
        const uint64_t resampling = (uint64_t(width) * height + uint64_t(new_width) * new_height) * 4 +
                                    mip_filter_bytes(std::max(width, new_width), height, team);
        return std::max(resampling + kFixedBytes, compress_memory_bytes(new_width, new_height, format, resized));
    }
    const uint64_t texels = uint64_t(width) * height;
    const uint32_t full_chain = full_mip_count(std::max(1u, width), std::max(1u, height));
    const bool chain = settings.mip_levels != 1 && full_chain > 1;
    DdsDescription desc;
    desc.format = format;
    desc.width = width;
    desc.height = height;
    desc.mip_levels = chain ? full_chain : 1;
    const uint64_t image = texels * 4, blocks = dds_payload_bytes(desc);
    // Level 0 alone: the decoded RGBA8 image and the blocks (a few block rows converted a thread
    // are in kFixedBytes), then the blocks and the file's copy of them once the image is given
    // back. A chain adds its levels (a third of the image) and, while they are filtered, the
    // alpha --alpha-coverage keeps of them (as much again) and the filter's rows; the blocks are
    // allocated once it is done.
    uint64_t peak = std::max(image + blocks, 2 * blocks);
    if (chain) {
        const uint32_t team = settings.team.threads > 0 ? settings.team.threads
                                                        : uint32_t(std::max(1, omp_get_max_threads()));
        const uint64_t levels = image / 3, alpha = settings.alpha_coverage > 0.0f ? image / 3 : 0;
        const uint64_t filter = mip_filter_bytes(std::max(1u, width), std::max(1u, height), team);
        peak = std::max({peak, image + levels + alpha + filter, image + levels + blocks});
    }
    return peak + kFixedBytes;
}

bool compress_texture(const Image& img, BlockFormat format, const TextureSettings& settings,
                      CompressedTexture& out, std::string& error)
{
    const bool srgb = settings.colour_space == ColourSpace::srgb;
    assert(!(srgb && (format == BlockFormat::bc4 || format == BlockFormat::bc5)) &&
           settings.normal_map == (settings.normal_map && format == BlockFormat::bc5) && settings.channel >= 0 &&
           settings.channel < 4);
    out = CompressedTexture{};
    const int32_t solid_threshold = settings.solid_threshold;
    // Within the tool's limit every padded side fits the library's int32_t sizes; its offsets are
    // 64-bit, so the texels of a level may take more than 2^31 bytes.
    if (img.width == 0 || img.height == 0 || image_too_large(img.width, img.height)) {
        error = img.width && img.height ? image_too_large_message(img.width, img.height) : "an image of no texels";
        return false;
    }
    out.desc.format = format;
    out.desc.width = img.width;
    out.desc.height = img.height;
    const uint32_t full_chain = full_mip_count(img.width, img.height);
    out.desc.mip_levels = settings.mip_levels == 0 || settings.mip_levels > full_chain ? full_chain : settings.mip_levels;
    out.desc.has_alpha = format_has_alpha(format) && img.has_alpha;  // BC1, BC4 and BC5 store no alpha
    out.desc.srgb = srgb;
    // Only the DX10 header can say sRGB.
    out.desc.container = srgb ? DdsContainer::dx10 : default_container(format);

    MipSettings mip;
    mip.filter = settings.mip_filter;
    mip.wrap = settings.wrap;
    mip.colour_space = settings.colour_space;
    mip.alpha_weighted = out.desc.has_alpha;
    mip.normal_map = settings.normal_map;
    mip.alpha_coverage = out.desc.has_alpha ? settings.alpha_coverage : -1.0f;
    const bool blue_is_z = settings.normal_map && blue_holds_z(img);

    TextureTeam team(settings.team);
    size_t offset = 0;
    auto encode = [&](const Image& level, bool renormalise) {
        const uint64_t padded = uint64_t((level.width + 3) / 4 * 4) * ((level.height + 3) / 4 * 4);
        team.size_for(format, padded);
        out.encode_seconds += encode_level(level, format, settings.channel, solid_threshold, renormalise, blue_is_z,
                                           out.blocks.data() + offset);
        out.texels_encoded += padded;
        offset += image_bytes(format, level.width, level.height);
    };
    std::vector<Image> below;
    if (out.desc.mip_levels > 1) {
        // Filtering costs per texel about what BC7 encoding does: the same share of the cores.
        team.size_for(BlockFormat::bc7, uint64_t(img.width) * img.height);
        const auto mip_start = std::chrono::steady_clock::now();
        below = mip_levels_below_top(img, out.desc.mip_levels, mip);
        out.mip_seconds = seconds_since(mip_start);
    }
    out.blocks.resize(dds_payload_bytes(out.desc));  // after the filter, which takes memory of its own
    encode(img, settings.normal_map);
    for (Image& level : below) {
        encode(level, false);
        level = Image{};  // its memory goes back as soon as it is encoded
    }
    return true;
}

} // namespace bcforge::tools
