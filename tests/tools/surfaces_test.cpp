// Cube maps and arrays: --cubemap and --array through the tool, every surface the blocks of its
// image compressed alone, the DDS and KTX2 headers that say so, --face and --layer of decompress
// and compare, and the files and options refused.
#include "cli_support.h"
#include "codecs/ktx2.h"

#include <map>

namespace {

using namespace bcforge_cli_test;

// Reads a little-endian field at a byte offset, so bytes 00 FE 00 00 give 0xFE00. Each byte is
// widened to unsigned before its shift, as a high byte shifted by 24 could overflow an int. The
// caller must make sure that at + 3 is inside the file.
uint32_t load32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Supplies twelve distinct square images, enough for two cubes, plus two of other sizes for the
// refusals. Different seeds give each surface its own content, so surfaces stored in the wrong
// order do not compare equal.
class Surfaces : public Cli {
protected:
    void SetUp() override
    {
        Cli::SetUp();
        // Only images 3 and 8 have alpha, so the six-image cube and the two-cube array mix opaque
        // and transparent surfaces in one texture.
        for (int i = 0; i < 12; ++i) save_png(random_image(12, 12, i % 5 == 3, uint64_t(i) + 40), path(name(i)));
        save_png(random_image(12, 8, false, 99), path("wide.png"));
        save_png(random_image(8, 8, false, 98), path("small.png"));
    }

    static std::string name(int i) { return "s" + std::to_string(i) + ".png"; }

    // Every name gets a space in front, so callers append the result straight to "compress" with
    // none of their own. count may be at most 12, the number of images SetUp saves.
    std::string images(int count) const
    {
        std::string list;
        for (int i = 0; i < count; ++i) list += " " + q(name(i));
        return list;
    }
};

TEST_F(Surfaces, EverySurfaceIsItsImageCompressedAlone)
{
    // In each row images = faces * layers. The array of one image is there because it has as many
    // surfaces as a plain texture and differs only in being marked as an array.
    const struct {
        std::string flags;
        int images;
        uint32_t faces, layers;
        bool array;
    } cases[] = {
        {"--cubemap", 6, 6, 1, false},
        {"--array", 3, 1, 3, true},
        {"--array", 1, 1, 1, true},
        {"--cubemap --array", 12, 6, 2, true},
    };
    // Each image alone, once a format: the yardstick of its surface.
    std::map<std::string, std::vector<uint8_t>> alone;
    for (const char* format : {"bc7", "bc3", "bc1"})
        for (int i = 0; i < 12; ++i) {
            const std::string file = std::string(format) + "_" + std::to_string(i) + ".dds";
            // These files stay on disk as well as in the map: the decompress and compare runs
            // below read them again by name.
            ASSERT_EQ(run("compress " + q(name(i)) + " -f " + format + " --mipmaps -q -o " + q(file)).code, 0);
            alone[file] = bytes_of(path(file));
        }
    for (const auto& c : cases)
        for (const char* format : {"bc7", "bc3", "bc1"}) {
            SCOPED_TRACE(c.flags + " " + format);
            const std::string common = std::string(" -f ") + format + " --mipmaps -q";
            ASSERT_EQ(run("compress" + images(c.images) + common + " " + c.flags + " -o " + q("t.dds")).code, 0);
            // The same images go to KTX2 with Zstandard compression, so the payload check below
            // also covers unpacking it.
            ASSERT_EQ(run("compress" + images(c.images) + common + " " + c.flags + " -o " + q("t.ktx2") + " --zstd 3").code, 0);
            const std::vector<uint8_t> dds_file = bytes_of(path("t.dds")), ktx2_file = bytes_of(path("t.ktx2"));
            // DDS: DX10, the cube flag and caps of six faces, the array size.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(dds_file.data()) + 84, 4), "DX10");
            // 0xFE00 is the cube map bit 0x200 together with the six face bits 0xFC00; a plain
            // array has none of them.
            EXPECT_EQ(load32(dds_file, 112), c.faces == 6 ? 0xFE00u : 0u);
            EXPECT_EQ(load32(dds_file, 136), c.faces == 6 ? 4u : 0u);
            // The DX10 array size counts whole cubes and not faces: twelve images as cubes give 2.
            EXPECT_EQ(load32(dds_file, 140), c.layers);
            const DdsImage dds = parse(dds_file);
            EXPECT_EQ(dds.faces, c.faces);
            EXPECT_EQ(dds.layers, c.layers);
            Ktx2Image ktx2;
            std::string error;
            ASSERT_TRUE(read_ktx2(ktx2_file.data(), ktx2_file.size(), ktx2, error)) << error;
            EXPECT_EQ(load32(ktx2_file, 36), c.faces);
            // KTX2 writes 0 layers for a texture that is no array, so an array of one layer has 1
            // here and a single cube map has 0.
            EXPECT_EQ(load32(ktx2_file, 32), c.array ? c.layers : 0u);
            // The DDS blocks start at 148: 4 bytes of magic, 124 of header and 20 of DX10 header.
            // Equality means the reader hands back the KTX2 data unpacked and in the order DDS
            // keeps its surfaces.
            EXPECT_EQ(ktx2.payload, std::vector<uint8_t>(dds_file.begin() + 148, dds_file.end()));
            for (int i = 0; i < c.images; ++i) {
                // Surface i holds what its image alone makes, every level.
                const std::string one_file = std::string(format) + "_" + std::to_string(i) + ".dds";
                const std::vector<uint8_t>& one = alone[one_file];
                const DdsImage single = parse(one);
                // Surfaces are numbered layer by layer with the faces of a layer together, and
                // surface_bytes spans one surface with all its levels. For the single file the
                // start comes from its parsed header, which need not be 148 bytes long.
                const size_t at = surface_offset(dds, uint32_t(i), 0);
                EXPECT_EQ(std::vector<uint8_t>(dds_file.begin() + std::ptrdiff_t(at),
                                               dds_file.begin() + std::ptrdiff_t(at + dds.surface_bytes)),
                          std::vector<uint8_t>(one.begin() + std::ptrdiff_t(single.levels[0].offset), one.end()))
                    << "surface " << i;
                // decompress and compare find it by its face and layer (in one format: the tool's runs
                // are what this costs).
                if (std::string(format) != "bc7") continue;
                // The inverse of that numbering: with six faces, image 8 is face 8 % 6 = 2 of
                // layer 8 / 6 = 1. In a plain array the face is always 0 and the layer is the
                // image number.
                const std::string pick = " --face " + std::to_string(i % int(c.faces)) + " --layer " +
                                         std::to_string(i / int(c.faces));
                for (const char* file : {"t.dds", "t.ktx2"}) {
                    // (A texture with alpha in any surface has alpha in all: compare RGB where the image
                    // alone is opaque.)
                    ASSERT_EQ(run("decompress " + q(file) + pick + " --level 1 -o " + q("got.png")).code, 0);
                    // Level 1 of a 12x12 image is 6x6, which does not fill its blocks, so both the
                    // choice of level and the cropping are compared.
                    ASSERT_EQ(run("decompress " + q(one_file) + " --level 1 -o " + q("want.png")).code, 0);
                    Image got, want;
                    ASSERT_TRUE(load_image_file(path("got.png").string(), got, error)) << error;
                    ASSERT_TRUE(load_image_file(path("want.png").string(), want, error)) << error;
                    ASSERT_EQ(got.rgba.size(), want.rgba.size());
                    for (size_t k = 0; k < got.rgba.size(); ++k)
                        if (k % 4 != 3 || want.has_alpha) ASSERT_EQ(got.rgba[k], want.rgba[k]) << file << pick << " byte " << k;
                    const ToolRun measured = run("compare " + q(name(i)) + " " + q(file) + pick + " --json");
                    const ToolRun by_itself = run("compare " + q(name(i)) + " " + q(one_file) + " --json");
                    EXPECT_EQ(measured.code, 0) << measured.err;
                    // Only the 60 characters from the "R" key on are compared, because the whole
                    // documents differ, for instance in the container they name. If the key is
                    // missing, substr throws and the test fails.
                    EXPECT_EQ(measured.out.substr(measured.out.find("\"R\"")).substr(0, 60),
                              by_itself.out.substr(by_itself.out.find("\"R\"")).substr(0, 60));
                }
            }
        }
}

// Exit code 2 marks a command line that is wrong in itself, such as five images for a cube. Code 1
// marks one that could only be refused after looking at the files, such as sizes that differ or a
// layer the texture does not have.
TEST_F(Surfaces, RefusedInputsAndOptions)
{
    save_png(random_image(12, 12, false, 1), path("in.png"));
    // The two textures for the selection cases: a plain one, with neither cube faces nor an array,
    // and an array whose only valid layers are 0 and 1.
    ASSERT_EQ(run("compress " + q("in.png") + " -f bc1 -q -o " + q("plain.dds")).code, 0);
    ASSERT_EQ(run("compress" + images(2) + " -f bc1 -q --array -o " + q("two.ktx2")).code, 0);
    const struct {
        std::string args;
        int code;
        std::string message;
    } cases[] = {
        {"compress" + images(5) + " -f bc1 --cubemap -o " + q("c.dds"), 2, "--cubemap: takes six images"},
        {"compress" + images(7) + " -f bc1 --cubemap --array -o " + q("c.dds"), 2, "six images, +X -X +Y -Y +Z -Z a layer"},
        {"compress" + images(6) + " -f bc1 --cubemap", 2, "--cubemap: writes one texture of every input: name it with -o"},
        {"compress" + images(2) + " -f bc1 --array --out-dir " + q("out"), 2, "--array: writes one texture"},
        {"compress " + q("s0.png") + " " + q("small.png") + " -f bc1 --array -o " + q("c.dds"), 1, "not the 12x12 of"},
        {"compress " + q("wide.png") + images(5) + " -f bc1 --cubemap -o " + q("c.dds"), 1, "not square"},
        {"decompress " + q("plain.dds") + " --face -x -o " + q("o.png"), 1, "no face 1 (the file is no cube map)"},
        {"decompress " + q("two.ktx2") + " --layer 2 -o " + q("o.png"), 1, "no layer 2 (the file has 2)"},
        {"decompress " + q("plain.dds") + " --face 6 -o " + q("o.png"), 2, "--face: '6' is not a face: +x, -x"},
        {"decompress " + q("plain.dds") + " --face top -o " + q("o.png"), 2, "is not a face"},
        {"compare " + q("in.png") + " " + q("plain.dds") + " --layer x", 2, "--layer: 'x' is not a number"},
        {"compare " + q("in.png") + " " + q("two.ktx2") + " --layer 5", 1, "no layer 5"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        // A refused run must leave no output behind. No case removes c.dds, so a file left by one
        // would fail the later cases too.
        EXPECT_FALSE(fs::exists(path("c.dds")));
    }
}

// Calls the readers directly, without the tool. A valid six-face file is written first, then
// copies of it are damaged in one header field at a time, so each refusal can be put down to that
// field.
TEST(SurfaceFiles, BrokenHeadersAreRefused)
{
    DdsDescription desc;
    desc.format = BlockFormat::bc1;
    desc.width = desc.height = 8;
    desc.faces = 6;
    desc.container = DdsContainer::dx10;
    // The filler value does not matter, as only headers and lengths are tested; the size has to be
    // what the description asks for.
    const std::vector<uint8_t> blocks(dds_payload_bytes(desc), 0x5A);
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(write_dds(desc, blocks.data(), blocks.size(), file, error)) << error;
    const struct {
        const char* what;
        size_t at;
        uint32_t value;
        const char* message;
    } cases[] = {
        {"five faces", 112, 0x200 | 0x7C00, "not all six faces"},
        {"a huge array", 140, 5000, "an array of 5000"},
        {"more layers than the file holds", 140, 2000, "truncated"},
        {"a volume", 112, 0x200000, "a volume"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> broken = file;
        // Replaces the whole four-byte field, lowest byte first: 5000 = 0x1388 is stored as 88 13
        // 00 00. Of the two array sizes, 2000 is expected to fail on the length of the file and
        // 5000 on the number itself.
        for (int i = 0; i < 4; ++i) broken[c.at + size_t(i)] = uint8_t(c.value >> (8 * i));
        DdsImage image;
        EXPECT_FALSE(read_dds(broken.data(), broken.size(), image, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
    // One byte short of the last face.
    DdsImage image;
    EXPECT_FALSE(read_dds(file.data(), file.size() - 1, image, error));
    EXPECT_NE(error.find("truncated"), std::string::npos) << error;
    // KTX2: no face counts but 1 and 6, square faces.
    desc.container = DdsContainer::dx10;
    // Reuses the description and blocks but overwrites file, so from here on it holds a KTX2
    // texture.
    ASSERT_TRUE(write_ktx2(desc, blocks.data(), blocks.size(), 0, file, error)) << error;
    for (uint32_t faces : {2u, 5u, 7u}) {
        std::vector<uint8_t> broken = file;
        // One byte is enough: the count was 6, so the upper three bytes of the field are already
        // 0.
        broken[36] = uint8_t(faces);
        Ktx2Image ktx2;
        EXPECT_FALSE(read_ktx2(broken.data(), broken.size(), ktx2, error)) << faces;
        EXPECT_NE(error.find("faceCount"), std::string::npos) << error;
    }
    std::vector<uint8_t> short_level = file;
    short_level[36] = 1;  // one face: the level holds six times what it should
    Ktx2Image ktx2;
    // One face is a legal count, so the refusal has to come from the level's length not matching
    // the header.
    EXPECT_FALSE(read_ktx2(short_level.data(), short_level.size(), ktx2, error));
}

} // namespace
