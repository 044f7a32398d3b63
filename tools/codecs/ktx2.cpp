/*
 * Parses and builds KTX 2.0 files of BC1, BC3, BC4, BC5 and BC7 textures in memory. Both
 * directions share the kVkFormats table and the mip layout of chain_levels. The container groups
 * blocks by level while the payload groups them by surface, so read_ktx2 scatters each level and
 * write_ktx2 gathers it. Reading checks the header, metadata and whole level index before it
 * copies or inflates any level. ktx2_declared_bytes needs only the header and level index, so it
 * can bound a file's extent before the rest is loaded. No state outlives a call.
 */
#include "ktx2.h"

#include "image_limits.h"

#include <bcforge.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace bcforge::tools {
namespace {

constexpr uint8_t kIdentifier[12] = {0xAB, 'K', 'T', 'X', ' ', '2', '0', 0xBB, '\r', '\n', 0x1A, '\n'};
// 12 identifier bytes, 9 * 4 = 36 for the fields, then 32 for the index: four 32-bit values
// (descriptor and key/value data) and two 64-bit ones (global data).
constexpr size_t kHeaderBytes = 80;      // identifier, nine 32-bit fields, the index
constexpr size_t kLevelEntryBytes = 24;  // byteOffset, byteLength, uncompressedByteLength
constexpr uint32_t kMaxSide = 1u << 20;  // as for DDS: larger sides are surely corrupt
constexpr uint32_t kMaxLayers = 2048;     // as DDS
// A descriptor, key/value or global data part: far beyond what a texture's metadata needs.
constexpr uint64_t kMaxMetadataBytes = uint64_t(64) << 20;
// Between parts a file holds only the padding of their alignment (at most 16 bytes); allowed
// per part, generously.
constexpr uint64_t kMaxGapBytes = 4096;
constexpr size_t kInflateStep = size_t(1) << 20;  // the payload's first growth while a frame inflates
constexpr char kSwizzleKey[] = "KTXswizzle";
constexpr char kSwizzleOpaque[] = "rgb1";  // colour as stored, alpha 1
constexpr uint32_t kDfdVersion = 2;       // the basic descriptor block, data format version 1.3
// Six 32-bit words, the ones data_format_descriptor pushes between dfdTotalSize and the first
// sample. The two must change together, since the block size is computed from this constant and
// not from the words pushed.
constexpr size_t kDfdBlockHeaderBytes = 24;
// Four 32-bit words: bit range with channel, position, lower and upper.
constexpr size_t kDfdSampleBytes = 16;
constexpr uint32_t kDfdChannelBc1aAlpha = 15;
constexpr uint32_t kDfdChannelBc5Green = 1;
constexpr uint32_t kDfdChannelBc3Alpha = 15;
constexpr uint32_t kDfdQualifierLinear = 0x10;  // of a sample's channel: alpha in an sRGB format

// Offsets of the header fields.
constexpr size_t kOffVkFormat = 12, kOffTypeSize = 16, kOffWidth = 20, kOffHeight = 24, kOffDepth = 28;
constexpr size_t kOffLayers = 32, kOffFaces = 36, kOffLevels = 40, kOffScheme = 44;
constexpr size_t kOffDfdOffset = 48, kOffDfdLength = 52, kOffKvdOffset = 56, kOffKvdLength = 60;
// Unlike the descriptor and key/value fields, these two are 64 bits wide, so they lie 8 bytes
// apart and go through load64 and store64.
constexpr size_t kOffSgdOffset = 64, kOffSgdLength = 72;

// One row ties a vkFormat number to what the codec needs for it. Reading looks a row up by vk,
// writing by format, srgb and alpha == false, so at most one row without alpha may exist for each
// format and srgb pair.
struct VkFormat {
    uint32_t vk;
    BlockFormat format;
    bool srgb;
    bool alpha;       // BC1 with its one-bit alpha (read only)
    uint32_t model;   // colour model of the Data Format Descriptor
    int samples;      // one per 64 or 128 bits of the block
};

// Written: BC1 RGB, BC3, BC4, BC5, BC7, each UNORM or sRGB where the format has sRGB. Also read:
// BC1 RGBA.
constexpr VkFormat kVkFormats[] = {
    {kVkBc1RgbUnorm, BlockFormat::bc1, false, false, kDfdModelBc1a, 1},
    {kVkBc1RgbSrgb, BlockFormat::bc1, true, false, kDfdModelBc1a, 1},
    {kVkBc1RgbaUnorm, BlockFormat::bc1, false, true, kDfdModelBc1a, 1},
    {kVkBc1RgbaSrgb, BlockFormat::bc1, true, true, kDfdModelBc1a, 1},
    {kVkBc3Unorm, BlockFormat::bc3, false, false, kDfdModelBc3, 2},
    {kVkBc3Srgb, BlockFormat::bc3, true, false, kDfdModelBc3, 2},
    {kVkBc4Unorm, BlockFormat::bc4, false, false, kDfdModelBc4, 1},
    {kVkBc5Unorm, BlockFormat::bc5, false, false, kDfdModelBc5, 2},
    {kVkBc7Unorm, BlockFormat::bc7, false, false, kDfdModelBc7, 1},
    {kVkBc7Srgb, BlockFormat::bc7, true, false, kDfdModelBc7, 1},
};

// Linear search by the file's number. Null means the vkFormat is not in the table, which read_ktx2
// reports as unsupported.
const VkFormat* find_vk(uint32_t vk)
{
    for (const VkFormat& f : kVkFormats)
        if (f.vk == vk) return &f;
    return nullptr;
}

// Skips the rows with alpha, so BC1 is written as the RGB variant even if the file it came from
// was RGBA. Null when the format has no sRGB row, as for BC4 and BC5 with srgb set.
const VkFormat* find_written(BlockFormat format, bool srgb)
{
    for (const VkFormat& f : kVkFormats)
        if (f.format == format && f.srgb == srgb && !f.alpha) return &f;
    return nullptr;
}

// Assembles the value byte by byte, so neither the host's byte order nor the alignment of p
// matters. Each byte is widened before the shift: a plain p[3] << 24 would be done in signed int.
// The caller guarantees four readable bytes.
uint32_t load32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t load64(const uint8_t* p)
{
    return uint64_t(load32(p)) | uint64_t(load32(p + 4)) << 32;
}

// Least significant byte first, the inverse of load32: 0x01020304 is stored as 04 03 02 01.
void store32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

void store64(uint8_t* p, uint64_t v)
{
    store32(p, uint32_t(v));
    store32(p + 4, uint32_t(v >> 32));
}

// The Data Format Descriptor of a block format: its total size, then one basic descriptor
// block with one sample per 64-bit half of a 128-bit BC5 or BC3 block (BC3: alpha, linear even in
// the sRGB format, then colour), or one for the whole block.
std::vector<uint32_t> data_format_descriptor(const VkFormat& f)
{
    const uint32_t bytes_per_block = uint32_t(block_bytes(f.format));
    // 24 + 16 = 40 bytes with one sample (BC1, BC4, BC7) and 24 + 32 = 56 with two (BC3, BC5). The
    // total in the first word adds its own 4 bytes, giving 44 or 60.
    const uint32_t block_size = uint32_t(kDfdBlockHeaderBytes + kDfdSampleBytes * size_t(f.samples));
    std::vector<uint32_t> w;
    w.push_back(4 + block_size);                                   // dfdTotalSize
    w.push_back(0);                                                // vendor Khronos, basic block
    w.push_back(kDfdVersion | block_size << 16);
    // One byte each for model, primaries and transfer function. For sRGB BC7 that is 134 | 1 << 8
    // | 2 << 16 = 0x00020186. check_dfd compares the model and transfer bytes with the same table
    // row when the file is read back.
    w.push_back(f.model | kDfdPrimariesBt709 << 8 | (f.srgb ? kDfdTransferSrgb : kDfdTransferLinear) << 16);
    w.push_back(3 | 3 << 8);                                       // 4x4x1x1 texels, each minus 1
    w.push_back(bytes_per_block);                                  // bytesPlane0
    w.push_back(0);
    // BC3 and BC5 split 16 bytes into two samples of 64 bits; BC7 has one of 128, BC1 and BC4 one
    // of 64.
    const uint32_t sample_bits = bytes_per_block * 8 / uint32_t(f.samples);
    for (int s = 0; s < f.samples; ++s) {
        uint32_t channel = 0;
        if (f.format == BlockFormat::bc5) channel = s == 1 ? kDfdChannelBc5Green : 0;
        // Only the first BC3 sample is alpha; the second keeps channel 0, colour. In the sRGB
        // format alpha becomes 15 | 0x10 = 0x1F, since the block's transfer function would
        // otherwise apply to it too.
        if (f.format == BlockFormat::bc3 && s == 0) channel = kDfdChannelBc3Alpha | (f.srgb ? kDfdQualifierLinear : 0);
        if (f.alpha) channel = kDfdChannelBc1aAlpha;
        // Bit offset, bit length minus one, channel. The second BC5 sample starts at bit 64 and is
        // 64 bits long: 64 | 63 << 16 | 1 << 24 = 0x013F0040.
        w.push_back(uint32_t(s) * sample_bits | (sample_bits - 1) << 16 | channel << 24);
        w.push_back(0);           // sample position
        w.push_back(0);           // sampleLower
        w.push_back(0xFFFFFFFFu); // sampleUpper
    }
    return w;
}

// Key/value data, sorted by key as the container requires: KTXswizzle "rgb1" when alpha is
// to be sampled as 1, then KTXwriter. Each entry is its length, key and value with their NULs,
// then padding to 4 bytes.
std::vector<uint8_t> key_values(bool alpha_is_one)
{
    // Nothing sorts this list later, so the order of insertion must already be the order of the
    // keys: "KTXs" comes before "KTXw". A further key has to be inserted at its sorted place.
    std::vector<std::pair<std::string, std::string>> entries;
    if (alpha_is_one) entries.emplace_back(kSwizzleKey, kSwizzleOpaque);
    entries.emplace_back("KTXwriter", "bcforge " BCFORGE_VERSION_STRING);
    std::vector<uint8_t> kv;
    for (const auto& [key, value] : entries) {
        // Remembers where the entry starts as an index and not a pointer, because the insertions
        // below may reallocate kv. The four bytes reserved next are filled once the length is
        // known.
        const size_t at = kv.size();
        kv.resize(at + 4);
        kv.insert(kv.end(), key.begin(), key.end());
        kv.push_back(0);
        kv.insert(kv.end(), value.begin(), value.end());
        kv.push_back(0);
        // The length counts key, value and both NULs, but neither itself nor the padding.
        // KTXswizzle with "rgb1" gives 11 + 5 = 16, so that entry takes 20 bytes and needs no
        // padding. It must be stored before the padding is added.
        store32(kv.data() + at, uint32_t(kv.size() - at - 4));
        while (kv.size() % 4) kv.push_back(0);
    }
    return kv;
}

// Returns false so that a check can set the message and leave in one statement, return fail(error,
// ...).
bool fail(std::string& error, std::string text)
{
    error = std::move(text);
    return false;
}

// Level l of a chain: its size and where it sits among the payload's levels (level 0 first).
std::vector<DdsLevel> chain_levels(BlockFormat format, uint32_t width, uint32_t height, uint32_t count)
{
    // Sides halve, round down and stop at 1: 10x4 gives 10x4, 5x2, 2x1, 1x1. Offsets are running
    // sums, so the last level's offset plus its size is the length of the surface's chain. Callers
    // must check count against full_mip_count first: it keeps the shifts below 32 and makes
    // levels.back() valid, which needs at least one level.
    std::vector<DdsLevel> levels;
    size_t offset = 0;
    for (uint32_t l = 0; l < count; ++l) {
        DdsLevel level;
        level.width = std::max(1u, width >> l);
        level.height = std::max(1u, height >> l);
        level.offset = offset;
        level.size = image_bytes(format, level.width, level.height);
        offset += level.size;
        levels.push_back(level);
    }
    return levels;
}

// Accepts a descriptor whose model and transfer function agree with the row chosen by vkFormat.
// Samples, primaries and texel block dimensions are not compared, so files by other writers may
// differ there.
bool check_dfd(const uint8_t* data, size_t size, uint32_t offset, uint32_t length, const VkFormat& f,
               std::string& error)
{
    // The order of the three tests matters: the sum is taken in 64 bits so it cannot wrap, and
    // only once the range lies in the file and holds at least 28 bytes is the stored total read.
    // Those 28 bytes also cover every load further down.
    if (uint64_t(offset) + length > size || length < 4 + kDfdBlockHeaderBytes || load32(data + offset) != length)
        return fail(error, "corrupt KTX2 data format descriptor (size or place)");
    const uint8_t* block = data + offset + 4;
    const uint32_t block_size = load32(block + 4) >> 16;
    // The first word is zero for Khronos's basic block. The block may be shorter than the rest of
    // the descriptor, so blocks that follow it are tolerated and ignored.
    if (load32(block) != 0 || block_size < kDfdBlockHeaderBytes || block_size > length - 4)
        return fail(error, "unsupported KTX2 data format descriptor (not one basic descriptor block)");
    const uint32_t word2 = load32(block + 8);
    const uint32_t model = word2 & 0xFF, transfer = (word2 >> 16) & 0xFF;
    if (model != f.model)
        return fail(error, "KTX2 data format descriptor's colour model " + std::to_string(model) +
                               " does not match vkFormat " + std::to_string(f.vk));
    if (transfer != (f.srgb ? kDfdTransferSrgb : kDfdTransferLinear))
        return fail(error, "KTX2 data format descriptor's transfer function " + std::to_string(transfer) +
                               " does not match vkFormat " + std::to_string(f.vk));
    return true;
}

// The key/value data at [offset, offset + length), which must lie inside the file: whether its
// KTXswizzle sets alpha to 1. Other keys, and the swizzle of the colour channels, are not used.
bool read_key_values(const uint8_t* data, size_t size, uint32_t offset, uint32_t length, bool& alpha_is_one,
                     std::string& error)
{
    // Stays false when there is no key/value data or no swizzle key. A length of 0 passes the
    // range test if the offset is within the file, and then the loop does not run.
    alpha_is_one = false;
    if (uint64_t(offset) + length > size) return fail(error, "truncated KTX2 file: its key/value data lies outside the file");
    const uint8_t* p = data + offset;
    size_t left = length;
    // Fewer than 4 remaining bytes cannot hold a length and are ignored as a tail. Inside the loop
    // left is at least 4, so left - 4 does not wrap.
    while (left >= 4) {
        const size_t n = load32(p);
        if (n > left - 4) return fail(error, "corrupt KTX2 key/value data (an entry runs past its end)");
        const uint8_t* key = p + 4;
        // The search stops at the entry's n bytes. An entry of length 0 finds no NUL and is
        // refused as a key without its end.
        const auto* end = static_cast<const uint8_t*>(std::memchr(key, 0, n));
        if (!end) return fail(error, "corrupt KTX2 key/value data (a key without its end)");
        // Everything after the key's NUL, including the value's own NUL if it has one. For
        // "KTXswizzle" and "rgb1" in 16 bytes: 16 - 10 - 1 = 5.
        const size_t value_bytes = size_t(key + n - end - 1);
        if (size_t(end - key) == sizeof kSwizzleKey - 1 && std::memcmp(key, kSwizzleKey, size_t(end - key)) == 0 &&
            value_bytes >= 4)
            alpha_is_one = end[4] == '1';
        // Rounds the entry up to 4 bytes: n = 17 advances by 4 + 20 = 24. Capping at left keeps p
        // within the data and left from wrapping when the final padding is absent.
        const size_t step = std::min(left, 4 + (n + 3) / 4 * 4);  // the last entry's padding may be missing
        p += step;
        left -= step;
    }
    return true;
}

// Appends a level's Zstandard data src[0, length), inflated to exactly `size` bytes, to payload.
// The payload grows as the frames yield bytes, so data that claims more than it holds costs no
// more than it holds.
bool inflate_level(const uint8_t* src, size_t length, size_t size, std::vector<uint8_t>& payload,
                   const std::string& name, std::string& error)
{
    const std::string corrupt = "corrupt Zstandard data in " + name;
    // Looks at the first frame only, and a frame need not state its size. A stated size must be
    // that of the whole level, so a level split over several frames passes only if its first one
    // leaves the size out or holds all the bytes. The loop below checks the real count in either
    // case.
    const unsigned long long content = ZSTD_getFrameContentSize(src, length);
    if (content == ZSTD_CONTENTSIZE_ERROR) return fail(error, corrupt + ": no Zstandard frame");
    if (content != ZSTD_CONTENTSIZE_UNKNOWN && content != size)
        return fail(error, corrupt + ": its frame claims " + std::to_string(content) + " bytes, the level has " +
                               std::to_string(size));
    // The unique_ptr frees the context on every return path below.
    const std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!context) return fail(error, "out of memory");
    const size_t start = payload.size();
    ZSTD_inBuffer in{src, length, 0};
    // Starts nonzero so that the loop cannot end before a frame has been completed. After a
    // complete frame, input that is left over is decoded as another frame.
    size_t produced = 0, pending = 1;  // pending: 0 once a frame is complete and flushed
    while (in.pos < in.size || pending != 0) {
        const size_t in_before = in.pos;
        // Once the level is full, the decoder may still have to consume the frame's end. It then
        // gets this one byte to write to, and any byte landing there proves that the data is too
        // long, without growing the payload.
        uint8_t spare[1];
        ZSTD_outBuffer out{spare, sizeof spare, 0};
        if (produced < size) {
            // Doubles what has been produced, by at least 1 MiB and never past the level's end. If
            // each call fills its room, a 5 MiB level grows to 1, 2, 4 and then 5 MiB.
            const size_t room = std::min(size - produced, std::max(produced, kInflateStep));
            payload.resize(start + produced + room);
            // The buffer begins at this level's start with pos at produced, so out.pos afterwards
            // counts the level's bytes and not just those of this call. The pointer is taken anew
            // each round because the resize may move the payload.
            out = ZSTD_outBuffer{payload.data() + start, produced + room, produced};
        }
        pending = ZSTD_decompressStream(context.get(), &out, &in);
        if (ZSTD_isError(pending)) return fail(error, corrupt + ": " + ZSTD_getErrorName(pending));
        if (produced == size && out.pos > 0)
            return fail(error, corrupt + ": it inflates to more than the level's " + std::to_string(size) + " bytes");
        // Must be computed before produced is updated, as it compares with the old value. A call
        // that neither takes input nor yields output would repeat forever; this happens when the
        // input ends before the frame does.
        const bool progress = in.pos != in_before || (produced < size && out.pos != produced);
        if (produced < size) {
            produced = out.pos;
            // Drops the room that was not filled, so the payload ends exactly after the real bytes
            // and the next round can append there.
            payload.resize(start + produced);
        }
        if (!progress) return fail(error, corrupt + ": it ends inside a frame");
    }
    // Catches frames that end cleanly but too early, which is possible when the first frame did
    // not state its size.
    if (produced != size)
        return fail(error, corrupt + ": it inflates to " + std::to_string(produced) + " bytes, the level has " +
                               std::to_string(size));
    return true;
}

// A part of the file, [begin, end).
struct Span {
    // Half open and in 64 bits; what names the part in the overlap message.
    uint64_t begin, end;
    std::string what;
};

} // namespace

bool is_ktx2(const uint8_t* data, size_t size)
{
    // The length is tested first so that memcmp does not read past shorter data.
    return size >= sizeof kIdentifier && std::memcmp(data, kIdentifier, sizeof kIdentifier) == 0;
}

bool read_ktx2(const uint8_t* data, size_t size, Ktx2Image& out, std::string& error)
{
    // Clears what an earlier call left in out. The fields are then filled as the checks go on, so
    // after a failure out may hold part of the description and is not to be used.
    out = Ktx2Image{};
    if (!is_ktx2(data, size)) return fail(error, "not a KTX2 file (no KTX 2.0 identifier)");
    if (size < kHeaderBytes) return fail(error, "truncated KTX2 header");
    out.vk_format = load32(data + kOffVkFormat);
    const VkFormat* f = find_vk(out.vk_format);
    if (!f)
        return fail(error, "unsupported KTX2 vkFormat " + std::to_string(out.vk_format) +
                               " (only BC1, BC3, BC4, BC5 and BC7 are read)");
    out.format = f->format;
    out.srgb = f->srgb;
    out.width = load32(data + kOffWidth);
    out.height = load32(data + kOffHeight);
    if (load32(data + kOffTypeSize) != 1) return fail(error, "corrupt KTX2 header (typeSize of a block format is 1)");
    if (out.width == 0 || out.height == 0 || out.width > kMaxSide || out.height > kMaxSide)
        return fail(error, "unsupported KTX2 size " + std::to_string(out.width) + "x" + std::to_string(out.height));
    if (image_too_large(out.width, out.height)) return fail(error, image_too_large_message(out.width, out.height));
    if (load32(data + kOffDepth) != 0) return fail(error, "unsupported KTX2 texture (a volume; 2D textures, cube maps and arrays are read)");
    const uint32_t faces = load32(data + kOffFaces), layers = load32(data + kOffLayers);
    if (faces != 1 && faces != kCubeFaces) return fail(error, "corrupt KTX2 header (faceCount " + std::to_string(faces) + ")");
    if (faces == kCubeFaces && out.width != out.height)
        return fail(error, "corrupt KTX2 header (a cube map of " + std::to_string(out.width) + "x" +
                               std::to_string(out.height) + " faces)");
    if (layers > kMaxLayers) return fail(error, "corrupt KTX2 header (layerCount " + std::to_string(layers) + ")");
    out.faces = faces;
    // layerCount 0 means the texture is not an array but still has one layer of data. The array
    // flag keeps the difference between 0 and an array of one layer, which write_ktx2 stores as
    // different headers.
    out.layers = std::max(1u, layers);
    out.array = layers > 0;
    const uint64_t surfaces = uint64_t(out.faces) * out.layers;
    // The sides are at most 2^20 and there are at most 6 * 2048 surfaces, so the product stays
    // below 2^54.
    if (uint64_t(out.width) * out.height * surfaces > kMaxSurfaceTexels)
        return fail(error, "unsupported KTX2 texture (" + std::to_string(surfaces) + " surfaces of " +
                               std::to_string(out.width) + "x" + std::to_string(out.height) + ": over " +
                               std::to_string(kMaxSurfaceTexels) + " texels)");
    // A levelCount of 0 still comes with level 0 in the file, so it is read as one level. The
    // upper bound checked next is what chain_levels needs.
    const uint32_t count = std::max(1u, load32(data + kOffLevels));
    if (count > full_mip_count(out.width, out.height))
        return fail(error, "corrupt KTX2 header (" + std::to_string(count) + " mip levels for " +
                               std::to_string(out.width) + "x" + std::to_string(out.height) + ")");
    out.supercompression = load32(data + kOffScheme);
    if (out.supercompression != kKtx2SupercompressionNone && out.supercompression != kKtx2SupercompressionZstd)
        return fail(error, "unsupported KTX2 supercompression scheme " + std::to_string(out.supercompression) +
                               " (none and Zstandard are read)");
    // The subtraction cannot wrap, as size was found to be at least kHeaderBytes above. From here
    // on every level entry can be loaded without a further range check.
    if (size - kHeaderBytes < size_t(count) * kLevelEntryBytes) return fail(error, "truncated KTX2 level index");
    const uint32_t dfd_offset = load32(data + kOffDfdOffset), dfd_length = load32(data + kOffDfdLength);
    if (!check_dfd(data, size, dfd_offset, dfd_length, *f, error)) return false;
    const uint32_t kvd_offset = load32(data + kOffKvdOffset), kvd_length = load32(data + kOffKvdLength);
    if (!read_key_values(data, size, kvd_offset, kvd_length, out.opaque, error)) return false;

    // What the levels must keep clear of: the header with the level index, and the metadata.
    const uint64_t index_end = kHeaderBytes + uint64_t(count) * kLevelEntryBytes;
    // Grows as the parts are found: metadata first, then each level once it has passed its own
    // checks. With three levels the header and index take [0, 80 + 3 * 24) = [0, 152).
    std::vector<Span> taken = {{0, index_end, "the header"}};
    if (dfd_offset < index_end || (kvd_length && kvd_offset < index_end))
        return fail(error, "corrupt KTX2 header (its metadata overlaps the level index)");
    taken.push_back({dfd_offset, uint64_t(dfd_offset) + dfd_length, "the data format descriptor"});
    if (kvd_length) taken.push_back({kvd_offset, uint64_t(kvd_offset) + kvd_length, "the key/value data"});
    const uint64_t sgd_offset = load64(data + kOffSgdOffset), sgd_length = load64(data + kOffSgdLength);
    // These are 64-bit values from the file, so their sum could wrap. Comparing the length with
    // what remains after the offset avoids the addition; the level entries are tested the same
    // way.
    if (sgd_length && (sgd_offset > size || sgd_length > size - sgd_offset))
        return fail(error, "truncated KTX2 file: its global data lies outside the file");
    if (sgd_length) taken.push_back({sgd_offset, sgd_offset + sgd_length, "the global data"});

    out.levels = chain_levels(out.format, out.width, out.height, count);
    out.surface_bytes = out.levels.back().offset + out.levels.back().size;
    // All bytes of all surfaces once inflated, and the final size of the payload.
    const uint64_t total = uint64_t(out.surface_bytes) * surfaces;
    const bool zstd = out.supercompression == kKtx2SupercompressionZstd;
    if (!zstd && total > size) return fail(error, "truncated KTX2 file: its levels need more bytes than it has");
    // Levels are stored without supercompression at multiples of the block size (a multiple of 4).
    const uint64_t alignment = zstd ? 1 : uint64_t(block_bytes(out.format));
    for (uint32_t l = 0; l < count; ++l) {
        const uint8_t* entry = data + kHeaderBytes + size_t(l) * kLevelEntryBytes;
        const uint64_t offset = load64(entry), length = load64(entry + 8), inflated = load64(entry + 16);
        const DdsLevel& level = out.levels[l];
        const std::string name = "KTX2 level " + std::to_string(l);
        if (offset > size || length > size - offset)
            return fail(error, "truncated KTX2 file: " + name + " lies outside the file");
        const uint64_t level_bytes = uint64_t(level.size) * surfaces;
        // The size follows from the header alone, so the entry may only confirm it. Without
        // supercompression the stored length must be the same; with Zstandard it is free, and
        // inflate_level checks what comes out.
        if (inflated != level_bytes || (!zstd && length != level_bytes))
            return fail(error, "corrupt KTX2 level index: " + name + " holds " + std::to_string(inflated) +
                                   " bytes, a " + std::to_string(level.width) + "x" + std::to_string(level.height) +
                                   " level has " + std::to_string(level_bytes));
        if (offset % alignment)
            return fail(error, "corrupt KTX2 level index: " + name + " starts at " + std::to_string(offset) +
                                   ", not at a multiple of its " + std::to_string(alignment) + "-byte blocks");
        // Two half-open ranges overlap if each begins before the other ends. A level starting at
        // 196 right after a part [152, 196) is accepted.
        for (const Span& other : taken)
            if (offset < other.end && other.begin < offset + length)
                return fail(error, "corrupt KTX2 level index: " + name + " overlaps " + other.what);
        taken.push_back({offset, offset + length, "level " + std::to_string(l)});
        out.stored_bytes.push_back(length);
    }
    // Stored levels lie in the file, so their total is known to be there; supercompressed ones
    // grow the payload only as their frames yield bytes.
    if (!zstd) out.payload.reserve(size_t(total));
    // With one surface the file's levels and the payload's have the same content, so each is
    // appended in turn. Every level adds exactly its size or fails, which keeps the payload's end
    // at levels[l].offset for the next one.
    if (surfaces == 1) {
        for (uint32_t l = 0; l < count; ++l) {
            const uint8_t* entry = data + kHeaderBytes + size_t(l) * kLevelEntryBytes;
            const uint8_t* stored = data + load64(entry);
            if (!zstd) out.payload.insert(out.payload.end(), stored, stored + out.levels[l].size);
            else if (!inflate_level(stored, size_t(load64(entry + 8)), out.levels[l].size, out.payload,
                                    "KTX2 level " + std::to_string(l), error))
                return false;
        }
        return true;
    }
    // Several surfaces: a level holds each one's image of that size, in the payload they lie a
    // surface's whole chain apart.
    std::vector<uint8_t> inflated;
    for (uint32_t l = 0; l < count; ++l) {
        const uint8_t* entry = data + kHeaderBytes + size_t(l) * kLevelEntryBytes;
        const uint8_t* stored = data + load64(entry);
        const size_t bytes = out.levels[l].size * size_t(surfaces);
        if (zstd) {
            // Empties the buffer but keeps its memory for the next level; inflate_level appends,
            // so the old bytes must go.
            inflated.clear();
            if (!inflate_level(stored, size_t(load64(entry + 8)), bytes, inflated, "KTX2 level " + std::to_string(l),
                               error))
                return false;
            stored = inflated.data();
        }
        // Runs once, at the first level. With Zstandard it puts off the full allocation until one
        // level has really inflated to its size, so a small file cannot demand it by its header
        // alone.
        if (out.payload.size() < total) out.payload.resize(size_t(total));  // once the first level is known good
        // Surface s is found s level sizes into the stored level and s whole chains into the
        // payload. With two surfaces and levels of 64 and 16 bytes, surface_bytes is 80, and level
        // 1 of surface 1 moves from byte 16 of its level to 64 + 80 = 144.
        for (uint64_t s = 0; s < surfaces; ++s)
            std::memcpy(out.payload.data() + out.levels[l].offset + size_t(s) * out.surface_bytes,
                        stored + size_t(s) * out.levels[l].size, out.levels[l].size);
    }
    return true;
}

bool write_ktx2(const DdsDescription& desc, const uint8_t* blocks, size_t size, int zstd_level,
                std::vector<uint8_t>& out, std::string& error)
{
    if (desc.width == 0 || desc.height == 0 || desc.width > kMaxSide || desc.height > kMaxSide)
        return fail(error, "cannot write a KTX2 file of " + std::to_string(desc.width) + "x" +
                               std::to_string(desc.height));
    if (desc.mip_levels == 0 || desc.mip_levels > full_mip_count(desc.width, desc.height))
        return fail(error, "cannot write " + std::to_string(desc.mip_levels) + " mip levels");
    const VkFormat* f = find_written(desc.format, desc.srgb);
    if (!f) return fail(error, "BC4 and BC5 have no sRGB form");
    // 0 passes here and means no supercompression; the range in the message is that of the levels
    // that compress.
    if (zstd_level < 0 || zstd_level > ZSTD_maxCLevel())
        return fail(error, "Zstandard level " + std::to_string(zstd_level) + " is outside 1 to " +
                               std::to_string(ZSTD_maxCLevel()));
    const bool cube = desc.faces == kCubeFaces;
    if ((desc.faces != 1 && !cube) || (cube && desc.width != desc.height) || desc.layers == 0 ||
        desc.layers > kMaxLayers)
        return fail(error, "cannot write " + std::to_string(desc.faces) + " faces of " + std::to_string(desc.layers) +
                               " layers");
    const std::vector<DdsLevel> levels = chain_levels(desc.format, desc.width, desc.height, desc.mip_levels);
    const size_t surface_bytes = levels.back().offset + levels.back().size, surfaces = size_t(desc.faces) * desc.layers;
    const size_t payload = surface_bytes * surfaces;
    // Every offset into blocks computed below relies on this equality.
    if (size != payload)
        return fail(error, "block data of " + std::to_string(size) + " bytes, expected " + std::to_string(payload));

    // Each level as stored: every surface's blocks of it, or their Zstandard frame.
    const bool zstd = zstd_level > 0;
    std::vector<std::vector<uint8_t>> stored(levels.size());
    std::vector<uint8_t> gathered;
    // Returns level l of all surfaces as one contiguous run, the reverse of the scatter in
    // read_ktx2. With a single surface it points straight into blocks; otherwise into gathered,
    // which the next call overwrites, so the result must be used before that.
    auto level_blocks = [&](size_t l) {
        if (surfaces == 1) return blocks + levels[l].offset;
        gathered.resize(levels[l].size * surfaces);
        for (size_t s = 0; s < surfaces; ++s)
            std::memcpy(gathered.data() + s * levels[l].size, blocks + levels[l].offset + s * surface_bytes, levels[l].size);
        return static_cast<const uint8_t*>(gathered.data());
    };
    // Compressing everything first means that each failure is returned before out is touched, so
    // out keeps its old content when the function returns false.
    if (zstd)
        for (size_t l = 0; l < levels.size(); ++l) {
            const size_t bytes = levels[l].size * surfaces;
            // ZSTD_compressBound is the worst case for one pass, so the frame always has room. The
            // buffer is cut to the real length afterwards.
            stored[l].resize(ZSTD_compressBound(bytes));
            const size_t n = ZSTD_compress(stored[l].data(), stored[l].size(), level_blocks(l), bytes, zstd_level);
            if (ZSTD_isError(n)) return fail(error, std::string("Zstandard: ") + ZSTD_getErrorName(n));
            stored[l].resize(n);
        }

    const std::vector<uint32_t> dfd = data_format_descriptor(*f);
    // Only BC7 without alpha gets the swizzle key; read_ktx2 turns it back into opaque.
    const std::vector<uint8_t> kvd = key_values(desc.format == BlockFormat::bc7 && !desc.has_alpha);
    // 80 + 24 * levels is a multiple of 8 and the descriptor is made of whole 32-bit words, so
    // both metadata parts start at multiples of 4 without padding. A BC7 file with three levels
    // has its descriptor at 152 and its key/value data at 152 + 44 = 196.
    const size_t dfd_offset = kHeaderBytes + levels.size() * kLevelEntryBytes;
    const size_t kvd_offset = dfd_offset + dfd.size() * 4;
    // Unsupercompressed levels start at multiples of the block size (a multiple of 4 itself).
    const size_t alignment = zstd ? 1 : size_t(block_bytes(desc.format));
    // Filling with zeros also sets the depth field, which is not stored below: 0 marks a texture
    // that is not a volume. The level index stays zero until the loop at the end fills it in.
    out.assign(kvd_offset + kvd.size(), 0);
    // Valid only until out grows, so all writes through h must come before the levels are
    // appended.
    uint8_t* h = out.data();
    std::memcpy(h, kIdentifier, sizeof kIdentifier);
    store32(h + kOffVkFormat, f->vk);
    store32(h + kOffTypeSize, 1);
    store32(h + kOffWidth, desc.width);
    store32(h + kOffHeight, desc.height);
    // A single layer that is not declared an array is stored as 0, so reading the file back gives
    // the same array flag.
    store32(h + kOffLayers, desc.array || desc.layers > 1 ? desc.layers : 0);
    store32(h + kOffFaces, desc.faces);
    store32(h + kOffLevels, desc.mip_levels);
    store32(h + kOffScheme, zstd ? kKtx2SupercompressionZstd : kKtx2SupercompressionNone);
    store32(h + kOffDfdOffset, uint32_t(dfd_offset));
    store32(h + kOffDfdLength, uint32_t(dfd.size() * 4));
    store32(h + kOffKvdOffset, uint32_t(kvd_offset));
    store32(h + kOffKvdLength, uint32_t(kvd.size()));
    store64(h + kOffSgdOffset, 0);
    store64(h + kOffSgdLength, 0);
    for (size_t i = 0; i < dfd.size(); ++i) store32(h + dfd_offset + 4 * i, dfd[i]);
    std::memcpy(h + kvd_offset, kvd.data(), kvd.size());

    // The smallest level first, the full-size level last.
    for (size_t l = levels.size(); l-- > 0;) {
        while (out.size() % alignment) out.push_back(0);
        // Taken after the padding, so the entry names the aligned start: with 16-byte blocks and
        // 196 bytes written so far, the level begins at 208.
        const size_t offset = out.size();
        const uint8_t* bytes = zstd ? stored[l].data() : level_blocks(l);
        const size_t length = zstd ? stored[l].size() : levels[l].size * surfaces;
        out.insert(out.end(), bytes, bytes + length);
        // Computed from out.data() after the insertion, which may have moved the buffer. Entries
        // are indexed by l, so the index runs from the full-size level down although the data is
        // written in the opposite order.
        uint8_t* entry = out.data() + kHeaderBytes + l * kLevelEntryBytes;
        store64(entry, offset);
        store64(entry + 8, length);
        store64(entry + 16, levels[l].size * surfaces);
    }
    return true;
}

// Takes the maximum end of all parts the header names, from a prefix of the file. It does not look
// at the identifier's version, format or descriptor contents beyond the magic bytes, and bytes may
// already hold a partial value when it returns false.
bool ktx2_declared_bytes(const uint8_t* data, size_t size, uint64_t& bytes, std::string& error)
{
    if (!is_ktx2(data, size)) return fail(error, "not a KTX2 file (no KTX 2.0 identifier)");
    if (size < kHeaderBytes) return fail(error, "truncated KTX2 header");
    const uint32_t width = load32(data + kOffWidth), height = load32(data + kOffHeight);
    if (image_too_large(width, height)) return fail(error, image_too_large_message(width, height));
    const uint32_t count = std::max(1u, load32(data + kOffLevels));
    // The limit of 32 keeps the shifts by l below the width of a 32-bit integer, and the size test
    // makes sure that the given prefix holds the whole index.
    if (count > 32 || size < kHeaderBytes + size_t(count) * kLevelEntryBytes)
        return fail(error, "corrupt KTX2 header (" + std::to_string(count) + " levels)");
    // Two 32-bit factors cannot overflow 64 bits. Faces and layers are judged here only by their
    // product, so a faceCount of 3 passes and is left to read_ktx2.
    const uint64_t surfaces = uint64_t(std::max(1u, load32(data + kOffFaces))) * std::max(1u, load32(data + kOffLayers));
    if (surfaces > uint64_t(kCubeFaces) * kMaxLayers || uint64_t(width) * height * surfaces > kMaxSurfaceTexels)
        return fail(error, "corrupt KTX2 header (" + std::to_string(surfaces) + " surfaces)");
    // The end of the furthest part the header names; read_ktx2 checks each part itself. `held`
    // counts what the parts hold, for the gaps between them.
    bytes = kHeaderBytes + uint64_t(count) * kLevelEntryBytes;
    uint64_t held = bytes;
    const uint64_t metadata[3][2] = {{load32(data + kOffDfdOffset), load32(data + kOffDfdLength)},
                                     {load32(data + kOffKvdOffset), load32(data + kOffKvdLength)},
                                     {load64(data + kOffSgdOffset), load64(data + kOffSgdLength)}};
    for (const auto& [offset, length] : metadata) {
        // Only the global data can exceed the offset limit, its fields being 64 bits wide. With
        // both limits kept, offset + length cannot wrap.
        if (offset > UINT32_MAX || length > kMaxMetadataBytes) return fail(error, "corrupt KTX2 header (its metadata)");
        // An empty part has no end to reach, so its offset is ignored.
        if (length) bytes = std::max(bytes, offset + length);
        held += length;
    }
    for (uint32_t l = 0; l < count; ++l) {
        const uint8_t* entry = data + kHeaderBytes + size_t(l) * kLevelEntryBytes;
        const uint64_t offset = load64(entry), length = load64(entry + 8);
        // At most a Zstandard frame of the level's blocks, at the largest block size.
        const uint64_t most = ZSTD_COMPRESSBOUND(surfaces * image_bytes(BlockFormat::bc7, std::max(1u, width >> l),
                                                                        std::max(1u, height >> l)));
        // Capping the offset at 2^40 and the length at the compressed bound keeps the sum below
        // from wrapping. The bound assumes 16-byte blocks because the format has not been read, so
        // it is generous for BC1 and BC4.
        if (offset > (uint64_t(1) << 40) || length > most)
            return fail(error, "corrupt KTX2 level index (level " + std::to_string(l) + ")");
        bytes = std::max(bytes, offset + length);
        held += length;
    }
    // There are count levels and three metadata parts. One level allows 4 * 4096 = 16384 bytes of
    // gaps, so a small file whose only level claims to start at 1 MiB is refused. The test adds to
    // held instead of subtracting, because overlapping parts can make held larger than bytes.
    if (bytes > held + kMaxGapBytes * (count + 3))
        return fail(error, "corrupt KTX2 header (its parts lie " + std::to_string(bytes - held) + " bytes apart)");
    return true;
}

} // namespace bcforge::tools
