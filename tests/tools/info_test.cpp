// bcforge info: what a texture file holds, for a table of the files the tool writes and of files
// it only reads, as text and as JSON; bad files reported, the others still described.
#include "cli_support.h"

#include <nlohmann/json.hpp>

namespace {

using namespace bcforge_cli_test;
using nlohmann::json;

// Each row compresses PNGs with the tool, runs info on the result and compares the fields the row
// names; level sizes and byte counts are then checked for every row against values computed here.
// A failed ASSERT leaves the whole test, so the rows after it do not run.
TEST_F(Cli, InfoSaysWhatEachFileHolds)
{
    for (int i = 0; i < 6; ++i) save_png(random_image(16, 16, i == 2, uint64_t(i) + 7), path("f" + std::to_string(i) + ".png"));
    // Neither 13 nor 9 is a multiple of 4, so blocks at the edges are only partly covered. The mip
    // chain is 13 x 9, 6 x 4, 3 x 2, 1 x 1, the 4 levels expected below.
    save_png(random_image(13, 9, true, 3), path("odd.png"));
    std::string faces;
    for (int i = 0; i < 6; ++i) faces += " " + q("f" + std::to_string(i) + ".png");
    const struct {
        std::string compress;  // arguments after the inputs
        std::string file;
        // Feeds the byte counts computed below, so they do not depend on the format name that info
        // reports.
        BlockFormat format;
        // A subset: fields left out of a row are not compared with the table.
        json want;             // fields of the file's entry
    } cases[] = {
        {q("odd.png") + " -f bc1", "a.dds", BlockFormat::bc1,
         {{"container", "dds"}, {"code", "FourCC DXT1"}, {"format", "bc1"}, {"colour_space", "linear"},
          {"size", {{"width", 13}, {"height", 9}}}, {"levels", 1}, {"faces", 1}, {"layers", 1}, {"array", false},
          {"alpha", "none"}, {"supercompression", "none"}}},
        {q("odd.png") + " -f bc7 --srgb --mipmaps --zstd 5", "b.ktx2", BlockFormat::bc7,
         {{"container", "ktx2"}, {"code", "vkFormat 146"}, {"format", "bc7"}, {"colour_space", "srgb"},
          {"levels", 4}, {"alpha", "straight"}, {"supercompression", "zstd"}}},
        {q("f0.png") + " -f bc7", "c.ktx2", BlockFormat::bc7, {{"alpha", "opaque"}, {"code", "vkFormat 145"}}},
        {q("f0.png") + " -f bc7", "c.dds", BlockFormat::bc7, {{"alpha", "opaque"}, {"code", "DXGI 98"}}},
        {q("odd.png") + " -f bc4 --channel a --mipmaps", "d.dds", BlockFormat::bc4,
         {{"code", "FourCC ATI1"}, {"format", "bc4"}, {"alpha", "none"}, {"levels", 4}}},
        {q("odd.png") + " -f bc3", "e.dds", BlockFormat::bc3, {{"code", "FourCC DXT5"}, {"format", "bc3"}, {"alpha", "straight"}}},
        {faces + " -f bc1 --cubemap --mipmaps", "cube.dds", BlockFormat::bc1,
         {{"code", "DXGI 71"}, {"faces", 6}, {"layers", 1}, {"array", false}, {"levels", 5}}},
        {faces + " -f bc5 --array", "array.ktx2", BlockFormat::bc5, {{"code", "vkFormat 141"}, {"faces", 1}, {"layers", 6}, {"array", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(run("compress " + c.compress + " -q -o " + q(c.file)).code, 0);
        const ToolRun r = run("info " + q(c.file) + " --json");
        ASSERT_EQ(r.code, 0) << r.err;
        const json doc = json::parse(r.out);
        EXPECT_EQ(doc["schema"], 1);
        EXPECT_EQ(doc["command"], "info");
        const json& file = doc["files"][0];
        for (const auto& [key, value] : c.want.items()) EXPECT_EQ(file[key], value) << key;
        EXPECT_EQ(file["bytes"], fs::file_size(path(c.file)));
        // Per level: its size, the bytes of every surface, what it takes in the file.
        ASSERT_EQ(file["level_list"].size(), file["levels"].get<size_t>());
        const uint32_t w = file["size"]["width"], h = file["size"]["height"];
        const BlockFormat format = c.format;
        uint64_t stored = 0;
        for (size_t l = 0; l < file["level_list"].size(); ++l) {
            const json& level = file["level_list"][l];
            // Each level halves the size, rounding down, and a side stays at 1 once the shift
            // would give 0.
            const uint32_t lw = std::max(1u, w >> l), lh = std::max(1u, h >> l);
            EXPECT_EQ(level["size"]["width"], lw);
            EXPECT_EQ(level["size"]["height"], lh);
            // One level counts all its surfaces: a 16 x 16 BC1 cube map has 16 blocks of 8 bytes
            // per face, so 128 x 6 = 768 bytes at level 0.
            EXPECT_EQ(level["bytes"], image_bytes(format, lw, lh) * file["faces"].get<size_t>() * file["layers"].get<size_t>());
            stored += level["stored_bytes"].get<uint64_t>();
            // With zstd the stored size depends on the data, so equality is required only without
            // supercompression.
            if (file["supercompression"] == "none") EXPECT_EQ(level["stored_bytes"], level["bytes"]);
        }
        // Strictly less, because the headers take room in the file besides the levels.
        EXPECT_LT(stored, file["bytes"].get<uint64_t>());
        // The text says the same.
        const ToolRun text = run("info " + q(c.file));
        EXPECT_NE(text.out.find(c.want.contains("code") ? c.want["code"].get<std::string>() : "vkFormat"), std::string::npos)
            << text.out;
    }
}

// Mixes two readable textures with three bad inputs in one call, to show that an error does not
// stop the files after it from being described.
TEST_F(Cli, InfoReportsBadFilesAndDescribesTheRest)
{
    save_png(random_image(8, 8, false, 1), path("in.png"));
    ASSERT_EQ(run("compress " + q("in.png") + " -f bc7 -q -o " + q("good.dds")).code, 0);
    std::vector<uint8_t> premultiplied = bytes_of(path("good.dds"));
    // The offset is 4 bytes of magic, 124 of DDS header and 16 of DX10 fields; the value 2 means
    // premultiplied.
    premultiplied[144] = 2;  // DX10 alpha mode
    write_bytes(path("premultiplied.dds"), premultiplied);
    // One byte short of the full data, which is enough to be reported as truncated.
    write_bytes(path("short.dds"), std::vector<uint8_t>(premultiplied.begin(), premultiplied.end() - 1));
    const ToolRun r = run("info " + q("missing.dds") + " " + q("good.dds") + " " + q("in.png") + " " + q("short.dds") +
                          " " + q("premultiplied.dds") + " --json");
    // The exit code is 1 although the JSON is complete, with one entry per argument in the order
    // given.
    EXPECT_EQ(r.code, 1);
    const json doc = json::parse(r.out);
    ASSERT_EQ(doc["files"].size(), 5u);
    EXPECT_NE(doc["files"][0]["error"].get<std::string>().find("No such file"), std::string::npos);
    EXPECT_EQ(doc["files"][1]["format"], "bc7");
    EXPECT_NE(doc["files"][2]["error"].get<std::string>().find("not a DDS"), std::string::npos);
    EXPECT_NE(doc["files"][3]["error"].get<std::string>().find("truncated"), std::string::npos);
    EXPECT_EQ(doc["files"][4]["alpha"], "premultiplied");
    // The missing file, the PNG and the short file; the premultiplied one is valid.
    EXPECT_EQ(doc["errors"].size(), 3u);
    // No input at all is a usage error, told apart by exit code 2.
    const ToolRun none = run("info");
    EXPECT_EQ(none.code, 2);
    EXPECT_NE(none.err.find("texture is required"), std::string::npos) << none.err;
}

} // namespace
