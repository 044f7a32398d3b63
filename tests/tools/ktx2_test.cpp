// KTX2: the container's bytes, round trips through the reader, the reader's refusals, and the
// tool writing, decoding and measuring KTX2 files.
#include "cli_support.h"
#include "codecs/ktx2.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <cstring>

namespace {

using namespace bcforge_cli_test;

// Builds the value byte by byte, lowest first, so neither the host's byte order nor the alignment
// of at matters. Widening before the shift keeps a top byte of 0x80 or more out of the sign bit of
// an int. There is no bounds check: at + 4 must not pass the end.
uint32_t u32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint64_t u64(const std::vector<uint8_t>& b, size_t at) { return u32(b, at) | uint64_t(u32(b, at + 4)) << 32; }
// Overwrites four bytes in place, lowest first, and never grows the vector, so the field must
// already exist. The tests use it to damage one header field while the rest of the file stays as
// written.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
// Low word first, matching u64, so a value above 4 GiB lands in the eight-byte offsets and lengths
// of the level index.
void put64(std::vector<uint8_t>& b, size_t at, uint64_t v)
{
    put32(b, at, uint32_t(v));
    put32(b, at + 4, uint32_t(v >> 32));
}

// Fills the payload of the whole mip chain, largest level first, with arbitrary bytes rather than
// encoded texels. That is enough wherever a test compares stored bytes and decodes nothing.
std::vector<uint8_t> random_blocks(const DdsDescription& d, uint64_t seed)
{
    Rng rng(seed);
    std::vector<uint8_t> blocks(dds_payload_bytes(d));
    for (auto& b : blocks) b = rng.byte();
    return blocks;
}

// Fields not named here, has_alpha among them, keep their defaults; a test that needs alpha sets
// it afterwards.
DdsDescription description(BlockFormat format, uint32_t w, uint32_t h, uint32_t levels, bool srgb)
{
    DdsDescription d;
    d.format = format;
    d.width = w;
    d.height = h;
    d.mip_levels = levels;
    d.srgb = srgb;
    return d;
}

// The key/value entries of a file, in order: each its length, key, NUL, value (NUL-terminated
// here), then padding to 4 bytes.
std::vector<std::pair<std::string, std::string>> key_values(const std::vector<uint8_t>& file)
{
    // Takes the lengths found in the file as they are, so it is meant for files the writer has
    // just made, not for damaged ones.
    std::vector<std::pair<std::string, std::string>> entries;
    // Bytes 56 and 60 of the header hold the offset and the length of the key/value data.
    const size_t end = size_t(u32(file, 56)) + u32(file, 60);
    for (size_t at = u32(file, 56); at + 4 <= end;) {
        const uint32_t n = u32(file, at);
        const std::string entry(reinterpret_cast<const char*>(file.data() + at + 4), n);
        const size_t nul = entry.find('\0');
        // Subtracting nul and 2 drops the key, its NUL and the value's final NUL. For KTXswizzle
        // with rgb1 the entry is 10 + 1 + 4 + 1 = 16 bytes and nul is 10, which leaves 16 - 10 - 2
        // = 4 characters of value.
        entries.emplace_back(entry.substr(0, nul), entry.substr(nul + 1, entry.size() - nul - 2));
        // The stored length leaves out the padding, so it is rounded up here: an entry of 17 bytes
        // moves at by 4 + 20, one of 16 by 4 + 16.
        at += 4 + (n + 3) / 4 * 4;
    }
    return entries;
}

// Writes d and its blocks as a file in memory; zstd 0 stores the levels as they are, a higher
// number is the Zstandard level. A refusal fails the test but still returns, because gtest's
// ASSERT macros cannot be used in a function that returns a value.
std::vector<uint8_t> ktx2_of(const DdsDescription& d, const std::vector<uint8_t>& blocks, int zstd)
{
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_TRUE(write_ktx2(d, blocks.data(), blocks.size(), zstd, file, error)) << error;
    return file;
}

TEST(Ktx2, HeaderIndexAndDescriptorAreWhatTheFormatCallsFor)
{
    // dfd is the whole expected descriptor in hex, its own size field included. alpha comes last
    // with a default, so that just the row that sets it has to name it.
    struct Case { BlockFormat format; bool srgb; uint32_t vk; const char* dfd; bool alpha = false; };
    // dfdTotalSize; vendor and type; version 2 and block size; model, BT.709, transfer, flags;
    // 4x4 texels; bytes per block; then per sample: offset, length - 1, channel; position;
    // lower; upper.
    const Case cases[] = {
        {BlockFormat::bc1, false, 131,
         "2c000000 00000000 02002800 80010100 03030000 08000000 00000000 00003f00 00000000 00000000 ffffffff"},
        {BlockFormat::bc1, true, 132,
         "2c000000 00000000 02002800 80010200 03030000 08000000 00000000 00003f00 00000000 00000000 ffffffff"},
        {BlockFormat::bc5, false, 141,
         "3c000000 00000000 02003800 84010100 03030000 10000000 00000000 00003f00 00000000 00000000 ffffffff "
         "40003f01 00000000 00000000 ffffffff"},
        {BlockFormat::bc7, false, 145,
         "2c000000 00000000 02002800 86010100 03030000 10000000 00000000 00007f00 00000000 00000000 ffffffff"},
        {BlockFormat::bc7, true, 146,
         "2c000000 00000000 02002800 86010200 03030000 10000000 00000000 00007f00 00000000 00000000 ffffffff"},
        {BlockFormat::bc7, false, 145,
         "2c000000 00000000 02002800 86010100 03030000 10000000 00000000 00007f00 00000000 00000000 ffffffff", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.vk) + (c.alpha ? " alpha" : ""));
        // 13x9 is no multiple of 4 in either direction, so partial blocks are covered, and its
        // four levels 13x9, 6x4, 3x2 and 1x1 are the full chain. In BC1 they take 96, 16, 8 and 8
        // bytes.
        DdsDescription d = description(c.format, 13, 9, 4, c.srgb);
        d.has_alpha = c.alpha;
        const std::vector<uint8_t> blocks = random_blocks(d, c.vk);
        const std::vector<uint8_t> file = ktx2_of(d, blocks, 0);
        EXPECT_EQ(bcforge_test::to_hex(std::vector<uint8_t>(file.begin(), file.begin() + 12)),
                  "AB 4B 54 58 20 32 30 BB 0D 0A 1A 0A");
        // The nine words from byte 12 on: vkFormat, typeSize, width, height, depth, layer count,
        // face count, level count and supercompression scheme. Depth and layer count are 0 for a
        // plain 2D texture, while the face count is 1.
        const uint32_t fields[9] = {c.vk, 1, 13, 9, 0, 0, 1, 4, 0};
        for (int i = 0; i < 9; ++i) EXPECT_EQ(u32(file, 12 + 4 * size_t(i)), fields[i]) << "field " << i;
        const uint32_t dfd_offset = u32(file, 48), dfd_length = u32(file, 52);
        // The descriptor follows the 80-byte header and four level index entries of 24 bytes, so
        // it starts at byte 176.
        EXPECT_EQ(dfd_offset, 80u + 4 * 24);
        const std::vector<uint8_t> dfd(file.begin() + dfd_offset, file.begin() + dfd_offset + dfd_length);
        // The table's hex is parsed and printed again so that both sides have the same spacing and
        // letter case, and a mismatch shows up as readable bytes.
        EXPECT_EQ(bcforge_test::to_hex(dfd), bcforge_test::to_hex(bcforge_test::from_hex(c.dfd)));
        // Key/value data right after it, sorted by key: opaque BC7 says its alpha is 1; then no
        // global data.
        EXPECT_EQ(u32(file, 56), dfd_offset + dfd_length);
        const auto kv = key_values(file);
        // BC1 and BC5 rows leave has_alpha false too, yet get no swizzle entry; the key is
        // expected for BC7 alone.
        const bool opaque_bc7 = c.format == BlockFormat::bc7 && !c.alpha;
        ASSERT_EQ(kv.size(), opaque_bc7 ? 2u : 1u);
        if (opaque_bc7) EXPECT_EQ(kv[0], std::make_pair(std::string("KTXswizzle"), std::string("rgb1")));
        EXPECT_EQ(kv.back().first, "KTXwriter");
        // rfind with position 0 can match at the very start only, which makes this a prefix test
        // that leaves the rest of the value open.
        EXPECT_EQ(kv.back().second.rfind("bcforge ", 0), 0u) << kv.back().second;
        EXPECT_EQ(u32(file, 60) % 4, 0u);
        // The two 64-bit words at 64 and 72 are the offset and the length of the supercompression
        // global data; both are 0 when there is none.
        EXPECT_EQ(u64(file, 64), 0u);
        EXPECT_EQ(u64(file, 72), 0u);
        // Levels: smallest first in the file, each at a multiple of the block size, each the
        // blocks of its level.
        const size_t level_bytes[4] = {image_bytes(c.format, 13, 9), image_bytes(c.format, 6, 4),
                                       image_bytes(c.format, 3, 2), image_bytes(c.format, 1, 1)};
        // Walks the payload from the largest level down, while the offsets in the file run the
        // other way, so the position in blocks has to be tracked apart from the position in the
        // file.
        size_t source = 0;
        for (size_t l = 0; l < 4; ++l) {
            // Entry l starts at 80 + 24 * l and holds the offset, the stored length and the
            // uncompressed length, eight bytes each. Without supercompression the two lengths are
            // equal, as checked here.
            const uint64_t offset = u64(file, 80 + 24 * l), length = u64(file, 88 + 24 * l);
            EXPECT_EQ(length, level_bytes[l]);
            EXPECT_EQ(u64(file, 96 + 24 * l), level_bytes[l]);
            EXPECT_EQ(offset % uint64_t(block_bytes(c.format)), 0u);
            if (l) EXPECT_LT(offset, u64(file, 80 + 24 * (l - 1)));
            EXPECT_EQ(0, std::memcmp(file.data() + offset, blocks.data() + source, level_bytes[l]));
            source += level_bytes[l];
        }
        EXPECT_EQ(u64(file, 80) + level_bytes[0], file.size());  // the full-size level ends the file
    }
}

// Runs 200 combinations: three formats, two transfer functions, five sizes, with and without a
// chain, and four Zstandard settings make 240, less the 40 of sRGB BC5. The sizes cover less than
// one block, whole blocks, partial blocks and a long thin image whose width reaches 1 well before
// its height.
TEST(Ktx2, EveryFormatSizeChainAndSupercompressionRoundTrips)
{
    const uint32_t sizes[][2] = {{1, 1}, {5, 3}, {16, 8}, {13, 9}, {2, 31}};
    for (BlockFormat format : {BlockFormat::bc1, BlockFormat::bc5, BlockFormat::bc7})
        for (bool srgb : {false, true})
            for (const auto& s : sizes)
                for (bool chain : {false, true})
                    for (int zstd : {0, 1, 9, 22}) {
                        // BC5 has no sRGB form; the writer's refusal of it has its own test below.
                        if (srgb && format == BlockFormat::bc5) continue;
                        SCOPED_TRACE(std::to_string(int(format)) + (srgb ? " srgb " : " ") + std::to_string(s[0]) +
                                     "x" + std::to_string(s[1]) + (chain ? " chain" : "") + " zstd " +
                                     std::to_string(zstd));
                        const DdsDescription d =
                            description(format, s[0], s[1], chain ? full_mip_count(s[0], s[1]) : 1, srgb);
                        const std::vector<uint8_t> blocks = random_blocks(d, s[0] * 7 + s[1]);
                        const std::vector<uint8_t> file = ktx2_of(d, blocks, zstd);
                        // Scheme 2 is Zstandard and 0 is none, whatever compression level was
                        // asked for.
                        EXPECT_EQ(u32(file, 44), zstd ? 2u : 0u);
                        Ktx2Image back;
                        std::string error;
                        ASSERT_TRUE(read_ktx2(file.data(), file.size(), back, error)) << error;
                        EXPECT_EQ(back.format, format);
                        EXPECT_EQ(back.srgb, srgb);
                        EXPECT_EQ(back.width, s[0]);
                        EXPECT_EQ(back.height, s[1]);
                        ASSERT_EQ(back.levels.size(), d.mip_levels);
                        // One comparison covers the inflating and the order of levels: the reader
                        // must hand back the payload largest level first, although the file stores
                        // the smallest first.
                        EXPECT_EQ(back.payload, blocks);
                    }
}

TEST(Ktx2, WriterRefusesWhatItCannotHold)
{
    struct Case { DdsDescription d; int zstd; const char* message; };
    // The third row asks for four levels where 4x4 has three: 4x4, 2x2 and 1x1. In the fourth,
    // "0x4" is width by height, not a hex number. The last is one above 22, the highest level the
    // round trip test uses.
    const Case cases[] = {
        {description(BlockFormat::bc5, 4, 4, 1, true), 0, "no sRGB form"},
        {description(BlockFormat::bc4, 4, 4, 1, true), 0, "no sRGB form"},
        {description(BlockFormat::bc7, 4, 4, 4, false), 0, "mip levels"},
        {description(BlockFormat::bc7, 0, 4, 1, false), 0, "0x4"},
        {description(BlockFormat::bc7, 4, 4, 1, false), 23, "Zstandard level"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // 64 bytes are four blocks of 16, exactly what the row with too many levels would need, so
        // its buffer size cannot be the cause of the refusal. For the other rows the check of the
        // message tells the causes apart.
        std::vector<uint8_t> blocks(64), file;
        std::string error;
        EXPECT_FALSE(write_ktx2(c.d, blocks.data(), blocks.size(), c.zstd, file, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(Ktx2, EveryTruncationIsAnError)
{
    for (int zstd : {0, 3}) {
        const DdsDescription d = description(BlockFormat::bc7, 9, 7, 4, true);
        const std::vector<uint8_t> file = ktx2_of(d, random_blocks(d, 3), zstd);
        // The full-size level is stored last, so even a cut of one byte takes something a level
        // index entry points to; no shorter length can pass as a complete file.
        for (size_t n = 0; n < file.size(); ++n) {
            const std::vector<uint8_t> cut(file.begin(), file.begin() + std::ptrdiff_t(n));  // its own allocation
            Ktx2Image img;
            std::string error;
            ASSERT_FALSE(read_ktx2(cut.data(), cut.size(), img, error)) << n;
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(Ktx2, CorruptFilesAreErrors)
{
    const DdsDescription d = description(BlockFormat::bc7, 16, 16, 5, false);
    const std::vector<uint8_t> blocks = random_blocks(d, 8);
    const std::vector<uint8_t> good = ktx2_of(d, blocks, 0), packed = ktx2_of(d, blocks, 5);
    // Skips the descriptor's total size, so dfd + 8 is the colour model byte and dfd + 10 the
    // transfer function byte.
    const size_t dfd = u32(good, 48) + 4;
    // damage edits a copy of the good file in place, and zstd picks which of the two files is
    // copied. message is a fragment that the reader's error must contain, so a refusal for another
    // reason fails the case.
    struct Case { const char* name; bool zstd; std::function<void(std::vector<uint8_t>&)> damage; const char* message; };
    // Offsets from 80 on are level index fields: 80, 88 and 96 are level 0's offset, stored length
    // and uncompressed length, and 80 + 4 * 24 is the offset of level 4, the smallest. put32
    // changes the low half of such a field, which is enough because the high half is 0 in files
    // this small.
    const Case cases[] = {
        {"identifier", false, [](auto& b) { b[1] = 'X'; }, "not a KTX2 file"},
        {"vkFormat", false, [](auto& b) { put32(b, 12, 37); }, "vkFormat 37"},
        {"typeSize", false, [](auto& b) { put32(b, 16, 4); }, "typeSize"},
        {"width 0", false, [](auto& b) { put32(b, 20, 0); }, "size 0x16"},
        {"volume", false, [](auto& b) { put32(b, 28, 2); }, "a volume"},
        {"array", false, [](auto& b) { put32(b, 32, 6); }, "truncated"},  // six layers, the file holds one
        {"cube", false, [](auto& b) { put32(b, 36, 6); }, "truncated"},
        {"three faces", false, [](auto& b) { put32(b, 36, 3); }, "faceCount 3"},
        {"levels", false, [](auto& b) { put32(b, 40, 6); }, "6 mip levels"},
        {"scheme", false, [](auto& b) { put32(b, 44, 1); }, "supercompression scheme 1"},
        {"dfd outside", false, [](auto& b) { put32(b, 48, 1u << 30); }, "data format descriptor"},
        {"model", false, [&](auto& b) { b[dfd + 8] = 128; }, "colour model 128"},
        {"transfer", false, [&](auto& b) { b[dfd + 10] = 2; }, "transfer function 2"},
        {"level outside", false, [](auto& b) { put32(b, 80, 1u << 30); }, "outside the file"},
        {"level length", false, [](auto& b) { put32(b, 88, 32); }, "holds"},
        {"inflated length", true, [](auto& b) { put32(b, 96, 1u << 30); }, "holds"},
        {"zstd data", true, [](auto& b) { b[u32(b, 80) + 6] ^= 0x55; }, "Zstandard"},
        {"zstd as none", true, [](auto& b) { put32(b, 44, 0); }, "holds"},
        // Level index entries that point into the header, into each other or off the block grid.
        {"level over the header", false, [](auto& b) { put32(b, 80 + 4 * 24, 0); }, "overlaps the header"},
        {"levels overlap", false, [](auto& b) { put32(b, 80 + 3 * 24, u32(b, 80 + 4 * 24)); }, "overlaps level 3"},
        {"misaligned level", false,
         [](auto& b) {
             // The file grows by the same 8 bytes that level 0 moves, so the level still ends
             // inside it and alignment is the one thing wrong: 8 is no multiple of BC7's 16-byte
             // block. Without the resize the level would run past the end of the file.
             b.resize(b.size() + 8);
             put32(b, 80, u32(b, 80) + 8);
         },
         "not at a multiple"},
        {"zstd level over the descriptor", true, [](auto& b) { put32(b, 80 + 4 * 24, u32(b, 48)); },
         "overlaps the data format descriptor"},
        {"key/value data outside", false, [](auto& b) { put32(b, 60, 1u << 20); }, "key/value data"},
        {"key/value entry too long", false, [](auto& b) { put32(b, u32(b, 56), 1000); }, "key/value data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that one case's damage does not carry over into the next.
        std::vector<uint8_t> file = c.zstd ? packed : good;
        c.damage(file);
        Ktx2Image img;
        std::string error;
        EXPECT_FALSE(read_ktx2(file.data(), file.size(), img, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(Ktx2, ReadsTheOtherFormsOfItsFormats)
{
    // BC1 with one-bit alpha (133, 134) and BC4 (139): read, not written. Their descriptors are
    // the written ones with the model, transfer and vkFormat changed.
    struct Case { BlockFormat written; uint32_t vk; uint8_t model; uint8_t transfer; BlockFormat format; bool srgb; };
    const Case cases[] = {
        {BlockFormat::bc1, 133, 128, 1, BlockFormat::bc1, false},
        {BlockFormat::bc1, 134, 128, 2, BlockFormat::bc1, true},
        {BlockFormat::bc1, 139, 131, 1, BlockFormat::bc4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        // Written as linear BC1 in every case. The patches below change what the file says of its
        // blocks, not the blocks, their sizes or their offsets.
        const DdsDescription d = description(c.written, 8, 8, 4, false);
        const std::vector<uint8_t> blocks = random_blocks(d, c.vk);
        std::vector<uint8_t> file = ktx2_of(d, blocks, 0);
        put32(file, 12, c.vk);
        // Same base as in the corruption test: past the total size, with the model at + 8 and the
        // transfer function at + 10. Both must be changed along with vkFormat, so that the
        // descriptor agrees with the format claimed.
        const size_t dfd = u32(file, 48) + 4;
        file[dfd + 8] = c.model;
        file[dfd + 10] = c.transfer;
        Ktx2Image img;
        std::string error;
        ASSERT_TRUE(read_ktx2(file.data(), file.size(), img, error)) << error;
        EXPECT_EQ(img.format, c.format);
        EXPECT_EQ(img.srgb, c.srgb);
        EXPECT_EQ(img.payload, blocks);  // BC4 blocks are 8 bytes, as BC1's
    }
}

TEST(Ktx2, AFewBytesCannotClaimGigabytes)
{
    // One supercompressed 4x4 block, its header rewritten to claim 16384 x 16384 texels (256 MiB
    // of blocks, within the image-size limit): refused before anything of that size is allocated.
    std::vector<uint8_t> file = ktx2_of(description(BlockFormat::bc7, 4, 4, 1, false), std::vector<uint8_t>(16), 3);
    const uint32_t side = 1u << 14;
    // 4096 x 4096 blocks of 16 bytes, which is 268435456.
    const uint64_t claimed = image_bytes(BlockFormat::bc7, side, side);
    put32(file, 20, side);
    put32(file, 24, side);
    // Level 0's uncompressed length is raised along with the width and height. Otherwise the entry
    // would contradict the image size and be refused for that, and the check on the claimed size
    // would not be reached.
    put32(file, 96, uint32_t(claimed));
    put32(file, 100, uint32_t(claimed >> 32));
    Ktx2Image img;
    std::string error;
    EXPECT_FALSE(read_ktx2(file.data(), file.size(), img, error));
    EXPECT_NE(error.find("claims"), std::string::npos) << error;
}

// ---- The tool ---------------------------------------------------------------------------------

TEST_F(Cli, CompressWritesKtx2WithTheDdsFilesLevels)
{
    const Image img = random_image(13, 9, true, 21);
    save_png(img, path("in.png"));
    struct Case { const char* args; uint32_t vk; };
    const Case cases[] = {{"-f bc1", 131}, {"-f bc1 --srgb", 132}, {"-f bc5", 141}, {"-f bc7", 145},
                          {"-f bc7 --srgb", 146}, {"-f bc7 --srgb --zstd 7", 146}, {"-f bc5 --zstd 1", 141}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string args = std::string(c.args) + " --mipmaps -q";
        std::string dds_args = args;
        // Removes " --zstd", a space and one digit, 7 + 1 + 1 = 9 characters, because the tool
        // refuses the option for a DDS output. The levels in the table must therefore stay single
        // digits.
        if (const size_t z = dds_args.find(" --zstd"); z != std::string::npos) dds_args.erase(z, 9);
        ASSERT_EQ(run("compress " + q("in.png") + " " + args + " -o " + q("out.ktx2")).code, 0);
        ASSERT_EQ(run("compress " + q("in.png") + " " + dds_args + " -o " + q("out.dds")).code, 0);
        const auto ktx = bytes_of(path("out.ktx2")), dds_file = bytes_of(path("out.dds"));
        EXPECT_EQ(u32(ktx, 12), c.vk);
        Ktx2Image back;
        std::string error;
        ASSERT_TRUE(read_ktx2(ktx.data(), ktx.size(), back, error)) << error;
        const DdsImage dds = parse(dds_file);
        ASSERT_EQ(back.levels.size(), dds.levels.size());
        // The DDS levels follow one another from the largest down, so one comparison from level
        // 0's offset covers the whole chain. The size check after it makes sure the DDS file holds
        // nothing more.
        EXPECT_EQ(0, std::memcmp(back.payload.data(), dds_file.data() + dds.levels[0].offset, back.payload.size()));
        EXPECT_EQ(dds_file.size() - dds.levels[0].offset, back.payload.size());

        // decompress and compare read it like the DDS file, and say what it is.
        for (size_t l : {size_t(0), size_t(2)}) {
            const std::string level = " --level " + std::to_string(l);
            const ToolRun a = run("decompress " + q("out.ktx2") + level + " -o " + q("a.png"));
            ASSERT_EQ(a.code, 0) << a.err;
            EXPECT_NE(a.out.find("KTX2"), std::string::npos) << a.out;
            // 132 and 146 are the sRGB rows of the table; the others must be reported as linear.
            EXPECT_NE(a.out.find(c.vk == 132 || c.vk == 146 ? "sRGB" : "linear"), std::string::npos) << a.out;
            ASSERT_EQ(run("decompress " + q("out.dds") + level + " -o " + q("b.png")).code, 0);
            Image from_ktx, from_dds;
            const auto pa = bytes_of(path("a.png")), pb = bytes_of(path("b.png"));
            ASSERT_TRUE(decode_png(pa.data(), pa.size(), from_ktx, error));
            ASSERT_TRUE(decode_png(pb.data(), pb.size(), from_dds, error));
            EXPECT_EQ(from_ktx.width, from_dds.width);
            // Compares colour only: every fourth byte is alpha and is skipped.
            for (size_t i = 0; i < from_dds.rgba.size(); ++i)
                if (i % 4 != 3) ASSERT_EQ(from_ktx.rgba[i], from_dds.rgba[i]) << i;
        }
        const ToolRun m = run("compare " + q("in.png") + " " + q("out.ktx2"));
        ASSERT_EQ(m.code, 0) << m.err;
        EXPECT_NE(m.out.find("KTX2"), std::string::npos) << m.out;
    }
}

TEST_F(Cli, ContainerOptionNamesTheOutputsAndClashesAreRefused)
{
    save_png(random_image(8, 8, false, 2), path("a.png"));
    save_png(random_image(8, 8, false, 3), path("b.png"));
    fs::create_directories(path("out"));
    // Two inputs and no -o, so --container is what decides the extension of the outputs.
    const ToolRun r = run("compress " + q("a.png") + " " + q("b.png") + " -f bc7 --container ktx2 --zstd 3 -q --out-dir " +
                          q("out"));
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* name : {"out/a.ktx2", "out/b.ktx2"}) {
        const auto file = bytes_of(path(name));
        Ktx2Image img;
        std::string error;
        EXPECT_TRUE(read_ktx2(file.data(), file.size(), img, error)) << name << ": " << error;
        EXPECT_EQ(img.supercompression, kKtx2SupercompressionZstd);
    }
    EXPECT_FALSE(fs::exists(path("out/a.dds")));
    struct Bad { const char* args; const char* message; };
    // An output name that disagrees with --container, --zstd without a KTX2 output, levels on
    // either side of 1 to 22, and an unknown container. --zstd 0 is refused on the command line
    // although write_ktx2 takes 0 as no compression.
    const Bad bad[] = {
        {"-f bc7 --container ktx2 -o x.dds", "--container"},
        {"-f bc7 --container dds -o x.ktx2", "--container"},
        {"-f bc7 --zstd 3 -o x.dds", "KTX2"},
        {"-f bc7 --zstd 0 -o x.ktx2", "zstd"},
        {"-f bc7 --zstd 23 -o x.ktx2", "zstd"},
        {"-f bc7 --container zip -o x.ktx2", "container"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.args);
        const std::string args = b.args;
        // The last word is the output name. It is split off so that q can quote it as a path of
        // the test's: "-f bc7 --zstd 3 -o x.dds" gives "x.dds" here and "-f bc7 --zstd 3 -o "
        // below.
        const std::string out = args.substr(args.rfind(' ') + 1);
        const ToolRun e = run("compress " + q("a.png") + " " + args.substr(0, args.rfind(' ') + 1) + q(out));
        // Exit code 2 stands for a wrong command line; files that cannot be read give 1 in the
        // tests further down.
        EXPECT_EQ(e.code, 2);
        EXPECT_NE(e.err.find(b.message), std::string::npos) << e.err;
        EXPECT_FALSE(fs::exists(path(out)));
    }
}

TEST_F(Cli, AnOpaqueBc7Ktx2IsReadAsOpaqueAsItsDds)
{
    // An opaque image whose BC7 blocks store alpha 254 in places (the encoder's p-bit rule).
    save_png(random_image(32, 24, false, 31), path("in.png"));
    ASSERT_EQ(run("compress " + q("in.png") + " -f bc7 -q -o " + q("out.dds")).code, 0);
    ASSERT_EQ(run("compress " + q("in.png") + " -f bc7 -q -o " + q("out.ktx2")).code, 0);
    const auto ktx = bytes_of(path("out.ktx2"));
    const auto kv = key_values(ktx);
    ASSERT_FALSE(kv.empty());
    EXPECT_EQ(kv[0], std::make_pair(std::string("KTXswizzle"), std::string("rgb1")));
    Ktx2Image back;
    std::string error;
    ASSERT_TRUE(read_ktx2(ktx.data(), ktx.size(), back, error)) << error;
    std::vector<uint8_t> rgba(32 * 24 * 4);
    decode_image_rgba(BlockFormat::bc7, back.payload.data(), 32, 24, rgba.data());
    // Guards the fixture: if the decoded alpha were 255 everywhere, the checks below would pass
    // even with the swizzle ignored.
    bool stored_254 = false;
    for (size_t i = 3; i < rgba.size(); i += 4) stored_254 |= rgba[i] != 255;
    EXPECT_TRUE(stored_254) << "the fixture should store alpha below 255 somewhere";

    // decompress writes RGB from both, compare measures RGB of both, --json says the same.
    for (const char* name : {"out.dds", "out.ktx2"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(run("decompress " + q(name) + " -o " + q("back.png")).code, 0);
        // Byte 25 of a PNG is the colour type: 8 bytes of signature, 8 of chunk length and type, 4
        // each of width and height and 1 of bit depth come before it. 2 is RGB, 6 would be RGBA.
        EXPECT_EQ(bytes_of(path("back.png"))[25], 2) << "PNG colour type RGB";
    }
    const ToolRun dds = run("compare " + q("in.png") + " " + q("out.dds"));
    const ToolRun kt = run("compare " + q("in.png") + " " + q("out.ktx2"));
    ASSERT_EQ(kt.code, 0) << kt.err;
    // The first line of each report is left out of the comparison; everything from its line end on
    // must match to the character.
    EXPECT_EQ(kt.out.substr(kt.out.find('\n')), dds.out.substr(dds.out.find('\n'))) << kt.out << dds.out;
    const auto channels = [&](const char* name) {
        return nlohmann::json::parse(run("compare " + q("in.png") + " " + q(name) + " --json").out)["channels"];
    };
    EXPECT_EQ(channels("out.ktx2"), channels("out.dds"));
    EXPECT_FALSE(channels("out.ktx2").contains("A"));

    // With alpha, the key is not written and alpha is measured.
    save_png(random_image(32, 24, true, 32), path("alpha.png"));
    ASSERT_EQ(run("compress " + q("alpha.png") + " -f bc7 -q -o " + q("alpha.ktx2")).code, 0);
    EXPECT_EQ(key_values(bytes_of(path("alpha.ktx2"))).size(), 1u);
    const ToolRun a = run("compare " + q("alpha.png") + " " + q("alpha.ktx2") + " --json");
    EXPECT_TRUE(nlohmann::json::parse(a.out)["channels"].contains("A")) << a.out;
}

TEST_F(Cli, TheToolReadsItsOwnZstd19OutputOfALargeFlatImage)
{
    // What compress writes for a flat 8192 x 8192 image with its chain: one block, repeated.
    // Zstandard packs its 89 MiB into a few KiB, far past any fixed inflation ratio.
    Image one = random_image(4, 4, false, 0);
    // Overwrites every random texel with the same colour, red 90, green 91, blue 92 and alpha 255,
    // so the seed has no effect.
    for (size_t i = 0; i < one.rgba.size(); ++i) one.rgba[i] = i % 4 == 3 ? 255 : uint8_t(90 + i % 4);
    const std::vector<uint8_t> block = reference_blocks(one, BlockFormat::bc7);
    const DdsDescription d = description(BlockFormat::bc7, 8192, 8192, 14, false);
    std::vector<uint8_t> blocks(dds_payload_bytes(d));
    // Every level is a whole number of 16-byte blocks, so i % 16 stays in step with the block
    // starts across the level boundaries.
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = block[i % 16];
    const std::vector<uint8_t> file = ktx2_of(d, blocks, 19);
    // Guards the fixture: the payload is about 89.5 million bytes, so the file must stay below
    // some 21,800 for the ratio to be as extreme as the test needs.
    ASSERT_LT(file.size() * 4096, blocks.size());
    std::string error;
    ASSERT_TRUE(write_file_atomic(path("flat.ktx2").string(), file, error)) << error;
    // Level 13 is the last of the 14, 8192 >> 13 = 1 texel each way, which keeps the decoded PNG
    // tiny.
    const ToolRun r = run("decompress " + q("flat.ktx2") + " --level 13 -o " + q("one.png"));
    ASSERT_EQ(r.code, 0) << r.err;
    Image back;
    const auto png = bytes_of(path("one.png"));
    ASSERT_TRUE(decode_png(png.data(), png.size(), back, error)) << error;
    EXPECT_EQ(back.width, 1u);
    EXPECT_EQ(back.height, 1u);
}

TEST_F(Cli, AKtx2HeaderCannotMakeTheToolTakeMemoryOrTime)
{
    save_png(random_image(8, 8, false, 5), path("in.png"));
    ASSERT_EQ(run("compress " + q("in.png") + " -f bc1 --mipmaps -q -o " + q("plain.ktx2")).code, 0);
    ASSERT_EQ(run("compress " + q("in.png") + " -f bc1 --mipmaps --zstd 3 -q -o " + q("packed.ktx2")).code, 0);
    const auto plain = bytes_of(path("plain.ktx2")), packed = bytes_of(path("packed.ktx2"));
    // Files of a few hundred bytes whose header names gigabytes.
    struct Case { const char* name; std::vector<uint8_t> bytes; const char* message; };
    // The copies are damaged after the table is built, so the order here must match the indices
    // below. long.ktx2 starts from the packed file because there the stored length is that of a
    // Zstandard frame, not a size that follows from the format.
    std::vector<Case> cases = {{"far.ktx2", plain, "KTX2"}, {"long.ktx2", packed, "KTX2 level index"},
                               {"kvd.ktx2", plain, "KTX2 header"}, {"cut.ktx2", plain, "truncated KTX2"}};
    put64(cases[0].bytes, 80, uint64_t(8) << 30);                 // level 0 at 8 GiB
    put64(cases[1].bytes, 88, uint64_t(8) << 30);                 // a frame of 8 GiB
    put32(cases[2].bytes, 60, 0x80000000u);                       // 2 GiB of key/value data
    // The last bytes belong to the full-size level, so its index entry now reaches 4 bytes past
    // the end.
    cases[3].bytes.resize(cases[3].bytes.size() - 4);            // a file cut short
    // Caps the address space at about 2 GB, so that reserving the claimed size fails even if the
    // memory is never touched. Sanitized and emulated runs go without the cap, since they can need
    // far more address space of their own.
    const std::string limit = kSanitized || kEmulated ? "" : "ulimit -v 2000000;";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        ASSERT_TRUE(write_file_atomic(path(c.name).string(), c.bytes, error)) << error;
        ASSERT_LT(c.bytes.size(), 600u);
        const ToolRun r = run("decompress " + q(c.name) + " -o " + q("out.png"), limit);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find(std::string(c.name) + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // 100 MiB, as the figure is in KiB. It also catches a large allocation that the cap on
        // address space would let through.
        EXPECT_LT(r.max_rss_kib, 100 * 1024) << "peak memory";
        EXPECT_FALSE(fs::exists(path("out.png")));
    }
}

TEST_F(Cli, BadKtx2FilesGiveOneMessageAndNoOutput)
{
    save_png(random_image(8, 8, true, 4), path("in.png"));
    ASSERT_EQ(run("compress " + q("in.png") + " -f bc7 --mipmaps --zstd 3 -q -o " + q("good.ktx2")).code, 0);
    const auto good = bytes_of(path("good.ktx2"));
    std::string error;
    struct Case { const char* name; std::vector<uint8_t> bytes; const char* message; };
    std::vector<uint8_t> bad_frame = good;
    // Flips bits inside level 0's compressed frame, found through its offset in the index. The
    // header and the index stay valid, so the error has to come from inflating.
    bad_frame[size_t(u64(good, 80)) + 5] ^= 0x5A;
    std::vector<uint8_t> bad_format = good;
    put32(bad_format, 12, 1000);
    const Case cases[] = {
        {"truncated.ktx2", std::vector<uint8_t>(good.begin(), good.begin() + 100), "truncated"},
        {"frame.ktx2", bad_frame, "Zstandard"},
        {"format.ktx2", bad_format, "vkFormat 1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write_file_atomic(path(c.name).string(), c.bytes, error)) << error;
        // Both commands read the file and must fail alike: exit code 1, the reason named, and
        // exactly one line on the error stream.
        for (const std::string& command : {"decompress " + q(c.name) + " -o " + q("out.png"),
                                           "compare " + q("in.png") + " " + q(c.name)}) {
            const ToolRun r = run(command);
            EXPECT_EQ(r.code, 1) << command;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_FALSE(fs::exists(path("out.png")));
        }
    }
}

} // namespace
