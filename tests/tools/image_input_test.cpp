// The input readers: TGA kinds, origins and run-length packets by hand; JPEG through files libjpeg
// writes; inputs chosen by content; truncated, damaged, oversized and endless inputs refused with
// a message and no image. (pillow_input_check.py holds every decode to Pillow's texels.)
#include "codecs/image_input.h"
#include "codecs/image_limits.h"
#include "codecs/jpeg_io.h"
#include "codecs/png_io.h"
#include "codecs/tga_io.h"

#include "jpeg_writer.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace bcforge::tools;
using bcforge_test::Rng;
using Bytes = std::vector<uint8_t>;

// ---- TGA ---------------------------------------------------------------------------------

Bytes tga_header(uint8_t type, uint16_t w, uint16_t h, uint8_t bits, uint8_t descriptor, uint16_t map_first = 0,
                 uint16_t map_length = 0, uint8_t map_bits = 0, uint8_t id_length = 0)
{
    // These are the 18 header bytes in file order, with 16-bit values low byte first: a map_first
    // of 300 is stored as 44, 1. The flag saying that a colour map exists follows from map_length,
    // and the four zeros are the image's x and y origin.
    return {id_length, uint8_t(map_length ? 1 : 0), type, uint8_t(map_first), uint8_t(map_first >> 8),
            uint8_t(map_length), uint8_t(map_length >> 8), map_bits, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8),
            uint8_t(h), uint8_t(h >> 8), bits, descriptor};
}

// The first argument is a copy, so headers and data can be joined in nested calls without changing
// the caller's bytes.
Bytes cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Decoded from memory and from a stream, which must agree.
bool decode_both(bool (*memory)(const uint8_t*, size_t, Image&, std::string&),
                 bool (*stream)(const ByteSource&, Image&, std::string&), const Bytes& file, Image& out,
                 std::string& error)
{
    const bool ok = memory(file.data(), file.size(), out, error);
    MemoryReader pipe{file.data(), file.size()};
    ByteSource unsized = pipe.source();  // a stream of unknown size skips every check against the size
    unsized.size = UINT64_MAX;
    Image streamed;
    std::string stream_error;
    const bool stream_ok = stream(unsized, streamed, stream_error);
    // Only the verdicts must agree, not the messages. An input refused purely because of its known
    // size can't be tested through this helper, since the unsized stream would accept it.
    EXPECT_EQ(stream_ok, ok) << stream_error;
    if (ok) {
        EXPECT_EQ(streamed.rgba, out.rgba);
        EXPECT_EQ(streamed.has_alpha, out.has_alpha);
    } else {
        // A refusal must leave the output empty even when it held an earlier image; the truncation
        // tests pass the same one again and again to exercise this.
        EXPECT_TRUE(out.rgba.empty() && out.width == 0 && out.height == 0);
    }
    return ok;
}

// Going through decode_both means that each TGA case also runs the stream reader.
bool tga(const Bytes& file, Image& out, std::string& error)
{
    return decode_both(decode_tga, decode_tga_stream, file, out, error);
}

// Every kind, 2 x 1 texels stored top-left first: what each stored texel means.
TEST(Tga, EveryKindDecodesAsPillowReadsIt)
{
    struct Case { const char* name; Bytes file; Bytes rgba; bool alpha; };
    // Colours are stored blue first. In the 16-bit rows 00 7C is 0x7C00, red 31 and so 255, while
    // 10 82 is 0x8210, whose green and blue are both 16. Descriptor bit 0x20 puts the first row at
    // the top, and the low four bits count the attribute bits.
    const Case cases[] = {
        {"grey 8", cat(tga_header(3, 2, 1, 8, 0x20), {0, 200}), {0, 0, 0, 255, 200, 200, 200, 255}, false},
        {"grey + alpha 16", cat(tga_header(3, 2, 1, 16, 0x28), {9, 0, 90, 255}), {9, 9, 9, 0, 90, 90, 90, 255}, true},
        // 5-bit channels widen as v * 255 / 31 (16 -> 131); the top bit is not alpha.
        {"colour 16", cat(tga_header(2, 2, 1, 16, 0x21), {0x00, 0x7C, 0x10, 0x82}), {255, 0, 0, 255, 0, 131, 131, 255},
         false},
        {"colour 15", cat(tga_header(2, 2, 1, 15, 0x20), {0x00, 0x7C, 0x10, 0x82}), {255, 0, 0, 255, 0, 131, 131, 255},
         false},
        {"colour 24", cat(tga_header(2, 2, 1, 24, 0x20), {1, 2, 3, 4, 5, 6}), {3, 2, 1, 255, 6, 5, 4, 255}, false},
        // The fourth byte is alpha whatever the descriptor's count of attribute bits (here 0).
        {"colour 32", cat(tga_header(2, 2, 1, 32, 0x20), {1, 2, 3, 0, 4, 5, 6, 128}), {3, 2, 1, 0, 6, 5, 4, 128}, true},
        // Indices are absolute: entries 2 and 3 are stored, the map's first entry being 2.
        {"map 24", cat(tga_header(1, 2, 1, 8, 0x20, 2, 2, 24), {10, 20, 30, 40, 50, 60, 3, 2}),
         {60, 50, 40, 255, 30, 20, 10, 255}, false},
        {"map 16", cat(tga_header(1, 2, 1, 8, 0x20, 0, 2, 16), {0xFF, 0x7F, 0x1F, 0x80, 1, 0}),
         {0, 0, 255, 255, 255, 255, 255, 255}, false},
        {"map 15", cat(tga_header(1, 2, 1, 8, 0x20, 0, 2, 15), {0xFF, 0x7F, 0x1F, 0x80, 1, 0}),
         {0, 0, 255, 255, 255, 255, 255, 255}, false},
        {"map 32", cat(tga_header(1, 2, 1, 8, 0x20, 0, 2, 32), {1, 2, 3, 4, 5, 6, 7, 8, 1, 0}),
         {7, 6, 5, 8, 3, 2, 1, 4}, true},
        // An image ID and a colour map in a true-colour file are skipped.
        {"id and map skipped", cat(tga_header(2, 2, 1, 24, 0x20, 0, 1, 24, 3), {'a', 'b', 'c', 9, 9, 9, 1, 2, 3, 4, 5, 6}),
         {3, 2, 1, 255, 6, 5, 4, 255}, false},
        // The footer of a TGA 2.0 file changes nothing.
        {"footer", cat(tga_header(3, 2, 1, 8, 0x20), {7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 'T', 'R', 'U', 'E'}),
         {7, 7, 7, 255, 8, 8, 8, 255}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // TGA has no signature at its start, so recognition rests on plausible header fields; each
        // supported kind must pass that test as well as decode.
        EXPECT_TRUE(is_tga_header(c.file.data(), c.file.size()));
        Image img;
        std::string error;
        ASSERT_TRUE(tga(c.file, img, error)) << error;
        EXPECT_EQ(img.width, 2u);
        EXPECT_EQ(img.height, 1u);
        EXPECT_EQ(img.rgba, c.rgba);
        EXPECT_EQ(img.has_alpha, c.alpha);
    }
}

// A 3 x 2 grey image of texels 1..6 (top row 1 2 3) stored in each origin, raw and run-length.
TEST(Tga, EveryOriginAndPacketLayoutGivesTheSameImage)
{
    const Bytes want = {1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255, 4, 4, 4, 255, 5, 5, 5, 255, 6, 6, 6, 255};
    struct Case { const char* name; uint8_t type, descriptor; Bytes data; };
    // Type 11 is type 3 with run-length packets. A raw packet's first byte is its texel count less
    // one, so 0x05 is followed by six texels. In the rows that run past the end, the second packet
    // claims four texels when two are left: the image is complete, so the surplus is ignored
    // whether or not its bytes exist.
    const Case cases[] = {
        {"bottom-left", 3, 0x00, {4, 5, 6, 1, 2, 3}},
        {"top-left", 3, 0x20, {1, 2, 3, 4, 5, 6}},
        {"bottom-right", 3, 0x10, {6, 5, 4, 3, 2, 1}},
        {"top-right", 3, 0x30, {3, 2, 1, 6, 5, 4}},
        {"one raw packet across both rows", 11, 0x20, {0x05, 1, 2, 3, 4, 5, 6}},
        {"raw packets of one", 11, 0x00, {0, 4, 0, 5, 0, 6, 0, 1, 0, 2, 0, 3}},
        {"raw packet past the end", 11, 0x20, {0x03, 1, 2, 3, 4, 0x03, 5, 6, 99, 99}},
        {"raw packet past the end of the file", 11, 0x20, {0x03, 1, 2, 3, 4, 0x03, 5, 6}},
        {"top-right, one packet across both rows", 11, 0x30, {0x05, 3, 2, 1, 6, 5, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image img;
        std::string error;
        ASSERT_TRUE(tga(cat(tga_header(c.type, 3, 2, 8, c.descriptor), c.data), img, error)) << error;
        EXPECT_EQ(img.rgba, want);
    }
    // Repeat packets across a row and past the end: 7 7 7 / 7 9 9.
    Image img;
    std::string error;
    // Bit 0x80 marks a repeat. 0x83 writes four texels of 7, crossing into the second row, and
    // 0x85 offers six of 9, of which the last two places take two.
    ASSERT_TRUE(tga(cat(tga_header(11, 3, 2, 8, 0x20), {0x83, 7, 0x85, 9}), img, error)) << error;
    EXPECT_EQ(img.rgba, (Bytes{7, 7, 7, 255, 7, 7, 7, 255, 7, 7, 7, 255, 7, 7, 7, 255, 9, 9, 9, 255, 9, 9, 9, 255}));
    // Packets of 128 run on into the next row of a 130-wide image.
    Bytes data = {0xFF, 1, 0xFF, 2, 0x83, 3};
    // 128 + 128 + 4 texels fill the 260 of the image exactly. The second packet starts at column
    // 128 of the first row and ends at column 125 of the second.
    ASSERT_TRUE(tga(cat(tga_header(11, 130, 2, 8, 0x20), data), img, error)) << error;
    for (size_t i = 0; i < 260; ++i) EXPECT_EQ(img.rgba[4 * i], i < 128 ? 1 : i < 256 ? 2 : 3) << i;
}

TEST(Tga, BadHeadersAndDataAreRefusedWithTheirReason)
{
    struct Case { const char* name; Bytes file; const char* message; };
    // 16000 x 16000 is 256000000 texels, just within the limit of 268435456, so those rows reach
    // the length check. Raw data needs 4 bytes a texel plus the 18 of the header. Packets hold at
    // most 128 texels in 5 bytes, so 2000000 of them, or 10000000 bytes plus the header, is the
    // least that could work.
    const Case cases[] = {
        {"width 0", cat(tga_header(3, 0, 1, 8, 0x20), {1}), "not a TGA file"},
        {"no image data (type 0)", cat(tga_header(0, 1, 1, 8, 0x20), {1}), "not a TGA file"},
        {"depth 7", cat(tga_header(2, 1, 1, 7, 0x20), {1}), "not a TGA file"},
        {"colour-mapped without a map", cat(tga_header(1, 1, 1, 8, 0x20), {0}), "not a TGA file"},
        {"24-bit grey", cat(tga_header(3, 1, 1, 24, 0x20), {1, 2, 3}), "unsupported TGA: 24-bit grey"},
        {"8-bit colour", cat(tga_header(2, 1, 1, 8, 0x20), {1}), "unsupported TGA: 8-bit colour"},
        {"1-bit grey", cat(tga_header(3, 8, 1, 1, 0x20), {0xF0}), "unsupported TGA: 1-bit grey"},
        {"16-bit indices", cat(tga_header(1, 1, 1, 16, 0x20, 0, 1, 24), {1, 2, 3, 0, 0}),
         "unsupported TGA: colour-mapped with 16-bit indices"},
        {"index below the map", cat(tga_header(1, 2, 1, 8, 0x20, 2, 2, 24), {1, 2, 3, 4, 5, 6, 2, 1}),
         "corrupt TGA: colour index 1 outside the colour map (entries 2 to 3)"},
        {"index above the map", cat(tga_header(9, 2, 1, 8, 0x20, 0, 2, 24), {1, 2, 3, 4, 5, 6, 0x81, 2}),
         "corrupt TGA: colour index 2 outside the colour map (entries 0 to 1)"},
        {"map past index 255", cat(tga_header(1, 1, 1, 8, 0x20, 300, 1, 24), {1, 2, 3, 0}),
         "outside the colour map (no entry below 256)"},
        {"over the size limit", cat(tga_header(2, 65535, 65535, 24, 0x20), {1, 2, 3}), "image too large (65535 x 65535)"},
        {"far shorter than its texels (raw)", cat(tga_header(2, 16000, 16000, 32, 0x20), {1, 2, 3, 4}),
         "truncated TGA data (16000 x 16000 needs at least 1024000018 bytes, the file has 22)"},
        {"far shorter than its texels (packets)", cat(tga_header(10, 16000, 16000, 32, 0x20), {0xFF, 1, 2, 3, 4}),
         "truncated TGA data (16000 x 16000 needs at least 10000018 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image img;
        std::string error;
        // The stream reader doesn't know the length, so it has to refuse the two short files by
        // running out of data instead.
        EXPECT_FALSE(tga(c.file, img, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// A file of every kind and origin: each of its prefixes is refused; single-bit damage anywhere
// decodes or is refused, never more (run under the sanitizers).
TEST(Tga, TruncatedAndDamagedFilesAreErrorsNotCrashes)
{
    // A fixed seed gives the same files and the same damage in each run, so a failure can be
    // repeated.
    Rng rng(7);
    std::vector<Bytes> files;
    for (const auto& [type, bits] : {std::pair<uint8_t, uint8_t>{2, 24}, {10, 32}, {11, 16}, {10, 15}})
        for (uint8_t descriptor : {0x00, 0x30}) {
            Bytes data;
            // Rounding up to whole bytes makes 15-bit texels take two, like 16-bit ones.
            for (int i = 0; i < 9 * 7 * ((bits + 7) / 8); ++i) data.push_back(uint8_t(rng.below(4) * 60));
            // The run-length types are the raw ones plus 8: 10 is colour and 11 is grey.
            if (type & 8) {  // packets over the same bytes: raw, repeat, raw ...
                Bytes packets;
                for (size_t i = 0; i < 63;) {
                    // Capping at the texels still missing makes the packets add up to exactly 63,
                    // that is 9 x 7. The prefix checks below depend on it: with spare data at the
                    // end, a shortened file could still decode.
                    const size_t n = std::min<size_t>(63 - i, 1 + rng.below(12));
                    const bool repeat = rng.below(2);
                    packets.push_back(uint8_t((repeat ? 0x80 : 0) | (n - 1)));
                    // A repeat packet stores one texel however many it writes; a raw packet stores
                    // all n.
                    const size_t stored = (repeat ? 1 : n) * ((bits + 7) / 8);
                    // Each packet copies from the start of data, because only the packet structure
                    // matters here and not the picture.
                    packets.insert(packets.end(), data.begin(), data.begin() + long(stored));
                    i += n;
                }
                data = packets;
            }
            files.push_back(cat(tga_header(type, 9, 7, bits, descriptor), data));
        }
    Bytes mapped(16, 0x40);  // four 32-bit entries, then 63 texels in packets
    for (int i = 0; i < 15; ++i) {
        if (i % 2) mapped.insert(mapped.end(), {0x83, 2});     // four texels of entry 2
        else mapped.insert(mapped.end(), {0x03, 3, 2, 1, 0});  // four texels, one of each entry
    }
    // Fifteen groups of four make 60 texels, and this raw packet of three completes the 63.
    mapped.insert(mapped.end(), {0x02, 1, 2, 3});
    files.push_back(cat(tga_header(9, 9, 7, 8, 0x20, 0, 4, 32), mapped));
    for (const Bytes& file : files) {
        Image img;
        std::string error;
        ASSERT_TRUE(tga(file, img, error)) << error;
        // The step is one byte up to length 16 and then grows, so the header is cut almost
        // everywhere while longer files still finish quickly.
        for (size_t n = 0; n < file.size(); n += 1 + n / 16) {
            SCOPED_TRACE(n);
            const Bytes prefix(file.begin(), file.begin() + long(n));
            EXPECT_FALSE(tga(prefix, img, error));
            EXPECT_FALSE(error.empty());
        }
        for (int i = 0; i < 300; ++i) {
            Bytes damaged = file;
            damaged[rng.below(uint32_t(file.size()))] ^= uint8_t(1u << rng.below(8));
            // A flipped bit in texel data still gives a valid file, so either verdict is accepted;
            // a refusal must carry a message.
            if (!tga(damaged, img, error)) EXPECT_FALSE(error.empty());
        }
    }
}

// ---- JPEG --------------------------------------------------------------------------------

Bytes texels(int w, int h, int components, uint64_t seed)
{
    Rng rng(seed);
    Bytes out(size_t(w) * size_t(h) * size_t(components));
    // A ramp with noise of 0 to 39 on top varies from sample to sample, yet is the same for a
    // given seed.
    for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t((i * 7 + rng.below(40)) & 0xFF);
    return out;
}

Bytes jpeg_file(int w, int h, int components, const bcforge_test::JpegSettings& settings)
{
    std::string error;
    // The seed depends only on the dimensions, so files of one size and component count share
    // their texels whatever the coding.
    const Bytes t = texels(w, h, components, uint64_t(w * 131 + h));
    Bytes file = bcforge_test::write_jpeg(t.data(), w, h, components, settings, error);
    EXPECT_FALSE(file.empty()) << error;
    return file;
}

// As with tga, the memory and stream readers must give the same verdict and the same texels.
bool jpeg(const Bytes& file, Image& out, std::string& error)
{
    return decode_both(decode_jpeg, decode_jpeg_stream, file, out, error);
}

TEST(Jpeg, EveryCodingAndColourSpaceDecodesToOpaqueRgba)
{
    struct Case { int components; bcforge_test::JpegSettings settings; };
    const Case cases[] = {
        {1, {"grey"}}, {1, {"grey", "", true}}, {3, {"ycc", "2x2,1x1,1x1"}}, {3, {"ycc", "1x2,1x1,1x1", true}},
        {3, {"ycc", "2x1,1x1,1x1", false, true}}, {3, {"ycc", "2x2,1x1,1x1", true, true, 1}}, {3, {"rgb"}},
        {4, {"cmyk"}}, {4, {"ycck", "2x2,1x1,1x1,2x2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.space + " " + c.settings.sampling + (c.settings.progressive ? " progressive" : "") +
                     (c.settings.arithmetic ? " arithmetic" : ""));
        Image img;
        std::string error;
        // 13 x 9 is no multiple of the 8 or 16 texels JPEG codes at a time, so the padding at the
        // right and bottom must be cropped away.
        ASSERT_TRUE(jpeg(jpeg_file(13, 9, c.components, c.settings), img, error)) << error;
        ASSERT_EQ(img.width, 13u);
        ASSERT_EQ(img.height, 9u);
        EXPECT_FALSE(img.has_alpha);
        for (size_t i = 0; i < img.rgba.size(); i += 4) {
            EXPECT_EQ(img.rgba[i + 3], 255);
            // Coding is lossy, so colours aren't compared with the source. What holds exactly is
            // that a grey file gives three equal channels and that alpha is 255.
            if (c.components == 1) EXPECT_TRUE(img.rgba[i] == img.rgba[i + 1] && img.rgba[i] == img.rgba[i + 2]);
        }
    }
}

TEST(Jpeg, BadFilesAreRefusedWithTheirReason)
{
    const Bytes baseline = jpeg_file(40, 24, 3, {"ycc", "2x2,1x1,1x1"});
    const Bytes progressive = jpeg_file(40, 24, 3, {"ycc", "2x2,1x1,1x1", true});
    Bytes huge = baseline, sparse = progressive, two = jpeg_file(8, 8, 2, {"unknown"}), many_scans = progressive;
    // Only the size in the header is changed. 65500 x 65500 is over the texel limit, while the
    // 16000 x 16000 of the next line is within it, so the two files are refused for different
    // reasons.
    ASSERT_TRUE(bcforge_test::set_jpeg_frame_size(huge, 65500, 65500));
    ASSERT_TRUE(bcforge_test::set_jpeg_frame_size(sparse, 16000, 16000));
    // The last scan again and again (libjpeg only warns of the bogus progression).
    size_t last_scan = 0;
    // FF DA opens a scan. Inside coded data an FF byte is followed by 00 or a restart marker, so
    // the pair doesn't turn up there by chance.
    for (size_t i = 0; i + 1 < progressive.size(); ++i)
        if (progressive[i] == 0xFF && progressive[i + 1] == 0xDA) last_scan = i;
    // The scan runs from its marker up to, but not including, the two-byte end marker.
    const Bytes scan(progressive.begin() + long(last_scan), progressive.end() - 2);
    // The end marker has to go before scans are appended, because a decoder stops reading there; a
    // new one closes the file after the loop.
    many_scans.resize(many_scans.size() - 2);
    // The file keeps its own scans, so adding as many as the limit allows is sure to exceed it.
    for (int i = 0; i < kMaxJpegScans; ++i) many_scans.insert(many_scans.end(), scan.begin(), scan.end());
    many_scans.insert(many_scans.end(), {0xFF, 0xD9});

    struct Case { const char* name; Bytes file; const char* message; };
    // The first row has all its coded data and lacks only the end marker, which is enough to be
    // refused. This is also why the later test can expect each shortened file to fail.
    const Case cases[] = {
        {"no end marker", Bytes(baseline.begin(), baseline.end() - 2), "truncated JPEG data"},
        {"half of a progressive file", Bytes(progressive.begin(), progressive.begin() + long(progressive.size() / 2)),
         "truncated JPEG data"},
        {"no frame", {0xFF, 0xD8, 0xFF, 0xD9}, "corrupt JPEG: "},
        {"not a marker after the start", {0xFF, 0xD8, 0xFF, 0x00, 0x12}, "JPEG"},
        {"no start marker", Bytes(baseline.begin() + 2, baseline.end()), "not a JPEG file"},
        {"two components", two, "unsupported JPEG: 2 components"},
        {"over the size limit", huge, "image too large (65500 x 65500)"},
        {"too many scans", many_scans, "unsupported JPEG: more than 500 scans"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image img;
        std::string error;
        EXPECT_FALSE(jpeg(c.file, img, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // Only a file's size tells a few bytes claiming a huge image from a real one (libjpeg would
    // decode the missing data as flat): a stream of unknown size gets the size limit alone.
    Image img;
    std::string error;
    // This calls the memory reader directly because decode_both would demand the same verdict from
    // the unsized stream.
    EXPECT_FALSE(decode_jpeg(sparse.data(), sparse.size(), img, error));
    EXPECT_NE(error.find("truncated JPEG data (16000 x 16000 in "), std::string::npos) << error;
    // Some of the scans again is still a JPEG.
    Bytes few_scans(many_scans.begin(), many_scans.begin() + long(progressive.size() - 2 + 20 * scan.size()));
    // The kept part holds the original scans and 20 repeats, far below the limit of 500, and the
    // cut fell before the end marker, so one is added. It shows that the refusal above is for the
    // number of scans, not for repeating them.
    few_scans.insert(few_scans.end(), {0xFF, 0xD9});
    EXPECT_TRUE(jpeg(few_scans, img, error)) << error;
}

TEST(Jpeg, TruncatedAndDamagedFilesAreErrorsNotCrashes)
{
    Rng rng(11);
    // The three files cover progressive, plain and arithmetic coding, with three, one and four
    // components.
    for (const Bytes& file : {jpeg_file(21, 13, 3, {"ycc", "2x2,1x1,1x1", true}), jpeg_file(21, 13, 1, {"grey"}),
                              jpeg_file(21, 13, 4, {"ycck", "", false, true})}) {
        Image img;
        std::string error;
        ASSERT_TRUE(jpeg(file, img, error)) << error;
        for (size_t n = 0; n < file.size(); n += 1 + n / 32) {
            SCOPED_TRACE(n);
            EXPECT_FALSE(jpeg(Bytes(file.begin(), file.begin() + long(n)), img, error));
            EXPECT_FALSE(error.empty());
        }
        for (int i = 0; i < 300; ++i) {
            Bytes damaged = file;
            // The first two bytes are spared, since damage to the start marker would only repeat
            // the "not a JPEG file" case.
            damaged[2 + rng.below(uint32_t(file.size() - 2))] ^= uint8_t(1u << rng.below(8));
            if (!jpeg(damaged, img, error)) EXPECT_FALSE(error.empty());
        }
    }
}

// A stream of markers that never ends is refused after a bounded number of bytes.
TEST(Jpeg, AnEndlessStreamOfMarkersIsRefused)
{
    // The count of bytes given is the whole state: each byte's value is worked out from its
    // position, so the stream needs no buffer however much is read.
    struct Endless {
        uint64_t given = 0;
        static size_t read(void* context, uint8_t* out, size_t count)
        {
            auto* e = static_cast<Endless*>(context);
            // A segment's length field counts its own two bytes but not the marker, so 0xFF00 plus
            // 2 is the period at which segments repeat. The 2 taken off first skips the start
            // marker.
            for (size_t i = 0; i < count; ++i, ++e->given) {
                // SOI, then APP1 segments of 0xFF00 bytes: FF E1 FF 00 and their filler.
                const uint64_t at = e->given < 2 ? e->given : (e->given - 2) % 0xFF02;
                // The tests on given must come first: the second byte of the stream has at == 1
                // too and would otherwise become E1 instead of D8.
                out[i] = e->given == 0 ? 0xFF : e->given == 1 ? 0xD8 : at == 0 ? 0xFF : at == 1 ? 0xE1
                       : at == 2 ? 0xFF : at == 3 ? 0x00 : 0x20;
            }
            // The full count is returned each time, so the stream never signals an end and only
            // the decoder's own limit can stop the read.
            return count;
        }
    } endless;
    ByteSource source;
    source.read = Endless::read;
    source.context = &endless;
    Image img;
    std::string error;
    // The stream reader is called directly, since an endless input has no memory form to compare
    // with.
    EXPECT_FALSE(decode_jpeg_stream(source, img, error));
    EXPECT_NE(error.find("far more data than the image needs"), std::string::npos) << error;
    // 65 << 20 is 68157440 bytes; the count shows that the refusal came after a bounded read.
    EXPECT_LT(endless.given, uint64_t(65) << 20);
}

// ---- Inputs by content -------------------------------------------------------------------

TEST(ImageInput, EachFormatIsKnownByItsContentAndOthersAreNamed)
{
    Bytes png;
    std::string error;
    const Bytes rgba(4 * 4 * 4, 200);
    ASSERT_TRUE(encode_png(rgba.data(), 4, 4, 4, png, error));
    const Bytes jpg = jpeg_file(4, 4, 3, {});
    const Bytes tga_file = cat(tga_header(2, 4, 4, 32, 0x28), Bytes(64, 200));
    struct Case { const char* name; Bytes file; ImageFileKind kind; const char* message; };
    // A null message means that the file must decode. Kind and outcome are separate checks: a PNG
    // signature or JPEG marker with little after it is still recognised, then refused by that
    // format's own decoder. The 64 zeros are long enough for a TGA header, but type 0 holds no
    // image.
    const Case cases[] = {
        {"PNG", png, ImageFileKind::png, nullptr},
        {"JPEG", jpg, ImageFileKind::jpeg, nullptr},
        {"TGA", tga_file, ImageFileKind::tga, nullptr},
        {"PNG signature, then nothing", Bytes(png.begin(), png.begin() + 12), ImageFileKind::png, "PNG"},
        {"JPEG marker, then nothing", {0xFF, 0xD8, 0xFF}, ImageFileKind::jpeg, "truncated JPEG data"},
        {"empty", {}, ImageFileKind::unknown, "not a PNG, JPEG or TGA image (empty file)"},
        {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, ImageFileKind::unknown, "not a PNG, JPEG or TGA image"},
        {"zeros", Bytes(64, 0), ImageFileKind::unknown, "not a PNG, JPEG or TGA image"},
        {"DDS", cat({'D', 'D', 'S', ' '}, Bytes(124, 0)), ImageFileKind::unknown,
         "a DDS texture, not a PNG, JPEG or TGA image"},
        {"GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, ImageFileKind::unknown, "a GIF image, not"},
        {"BMP", cat({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0}, Bytes(40, 0)), ImageFileKind::unknown,
         "a BMP image, not"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sniff_image(c.file.data(), c.file.size()), c.kind);
        Image img;
        const bool ok = decode_both(decode_image, decode_image_stream, c.file, img, error);
        EXPECT_EQ(ok, c.message == nullptr) << error;
        if (ok) EXPECT_EQ(img.width, 4u);
        if (c.message) EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// What the memory budget sizes a file by before decoding it: every format's header, JPEG past its
// metadata segments; bytes that say nothing give no size.
TEST(ImageInput, EachFormatsHeaderGivesItsSizeWithoutDecoding)
{
    Bytes png;
    std::string error;
    // 7 x 5 has unequal sides, so a width and height returned the wrong way round would show.
    const Bytes rgba(7 * 5 * 4, 90);
    ASSERT_TRUE(encode_png(rgba.data(), 7, 5, 4, png, error));
    const Bytes jpg = jpeg_file(7, 5, 3, {});
    // An APP1 segment of 40000 bytes before the frame header, as a large Exif block would be.
    Bytes app1 = {0xFF, 0xE1, uint8_t(40002 >> 8), uint8_t(40002 & 0xFF)};
    app1.resize(4 + 40000, 0);
    // The segment goes straight after the start marker, and the copied file gives up its own first
    // two bytes so that there is only one.
    const Bytes jpg_with_metadata = cat(cat({0xFF, 0xD8}, app1), Bytes(jpg.begin() + 2, jpg.end()));
    const Bytes tga_file = cat(tga_header(2, 7, 5, 24, 0x20), Bytes(7 * 5 * 3, 90));
    struct Case { const char* name; Bytes file; bool known; };
    // The metadata segment ends at byte 40006, so the cut at 30000 falls inside it and the frame
    // header is never reached. The PNG's dimensions come after its 8-byte signature, so the
    // signature alone gives no size.
    const Case cases[] = {
        {"PNG", png, true},
        {"JPEG", jpg, true},
        {"JPEG after metadata", jpg_with_metadata, true},
        {"TGA", tga_file, true},
        {"JPEG cut before its frame header", Bytes(jpg_with_metadata.begin(), jpg_with_metadata.begin() + 30000), false},
        {"PNG signature only", Bytes(png.begin(), png.begin() + 8), false},
        {"text", {'h', 'e', 'l', 'l', 'o'}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t w = 0, h = 0;
        ASSERT_EQ(image_header_size(c.file.data(), c.file.size(), w, h), c.known);
        if (c.known) {
            EXPECT_EQ(w, 7u);
            EXPECT_EQ(h, 5u);
        }
    }
    Image img;
    // Decoding the assembled file confirms that it is a valid JPEG, so the size found above was
    // read from a real frame header.
    ASSERT_TRUE(decode_image(jpg_with_metadata.data(), jpg_with_metadata.size(), img, error)) << error;
}

} // namespace
