// What the commands report: the compress summary, --json documents, the progress line on a
// terminal, and decompress --reconstruct-z.
#include "cli_support.h"
#include "image/metrics.h"

#include <nlohmann/json.hpp>

#include <cmath>

#ifndef _WIN32
#include <pty.h>
#endif

namespace {

using namespace bcforge_cli_test;
using nlohmann::json;

// A failed parse adds a non-fatal failure that shows the text, then returns a null document. The
// caller keeps running, so a test that indexes a const result by key gets an exception from the
// null value unless it asserts the shape first.
json parse_json(const std::string& text)
{
    try {
        return json::parse(text);  // exactly one document: trailing text is an error
    } catch (const json::exception& e) {
        ADD_FAILURE() << e.what() << "\n" << text;
        return json();
    }
}

// The temporary stream is closed at the end of the statement, so the bytes are on disk before the
// tool is run. Binary mode keeps Windows from turning newlines into two characters.
void write_bytes(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

// The figures expected in the summary come from two sources: the texel counts follow from the
// image sizes, while the bytes written are read back from the files on disk.
TEST_F(Cli, SummaryComparesDecodedTexelsWithBytesWritten)
{
    fs::create_directories(path("out"));
    save_png(random_image(8, 8, false, 1), path("a.png"));
    save_png(random_image(12, 4, true, 2), path("b.png"));
    const ToolRun r = run("compress " + q("a.png") + " " + q("b.png") + " -f bc7 --out-dir " + q("out"));
    ASSERT_EQ(r.code, 0) << r.err;
    // Whole files are summed, headers included, so the summary has to count more than the
    // compressed blocks.
    const uint64_t written = fs::file_size(path("out/a.dds")) + fs::file_size(path("out/b.dds"));
    // 8x8 + 12x4 texels, 4 bytes each once decoded.
    for (const std::string fact : {std::string("2 of 2 files"), std::string("112 texels of decoded images"),
                                   std::string("448 bytes as 8-bit RGBA"), std::to_string(written) + " bytes written",
                                   std::string("Mtexels/s overall")})
        EXPECT_NE(r.err.find(fact), std::string::npos) << fact << "\n" << r.err;
    // Without --json the summary belongs on stderr, and stdout stays empty.
    EXPECT_EQ(r.out, "");
}

// Two kinds of bad input, text that is no PNG and a file of no bytes, so that every input fails
// and there is no work to give a speed for.
TEST_F(Cli, SummarySaysSoWhenNothingWasCompressed)
{
    write_bytes(path("bad.png"), "not a png");
    write_bytes(path("worse.png"), "");
    const ToolRun s = run("compress " + q("bad.png") + " " + q("worse.png") + " -f bc1");
    EXPECT_EQ(s.code, 1);
    EXPECT_NE(s.err.find("no file compressed to bc1: 2 of 2 failed"), std::string::npos) << s.err;
    EXPECT_EQ(s.err.find("/s"), std::string::npos) << "a speed of nothing: " << s.err;
}

// The broken file is passed between the two good ones, which shows that a failure neither stops
// the run nor shifts the entries after it.
TEST_F(Cli, CompressJsonDescribesEveryFileOnStdoutAlone)
{
    // 13x9 is not a multiple of the 4x4 block on either side, so the edge blocks are only partly
    // covered by the image.
    save_png(random_image(13, 9, true, 3), path("a.png"));
    // A 4x4 image has exactly three levels (4x4, 2x2, 1x1), so --mip-levels 3 asks for its full
    // chain.
    save_png(random_image(4, 4, false, 4), path("b.png"));
    write_bytes(path("c.png"), "junk");
    fs::create_directories(path("out"));
    const ToolRun r = run("compress " + q("a.png") + " " + q("c.png") + " " + q("b.png") +
                          " -f bc7 --mip-levels 3 --json --out-dir " + q("out"));
    // One failed input makes the exit code 1 even though the other two were compressed.
    EXPECT_EQ(r.code, 1);
    const json doc = parse_json(r.out);
    // Fatal, because the lookups below need an object; parse_json returns null when stdout held no
    // valid document.
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(doc["command"], "compress");
    EXPECT_EQ(doc["exit_code"], 1);
    ASSERT_EQ(doc["files"].size(), 3u);
    struct Want { const char* name; uint32_t w, h, levels; };
    const Want wants[] = {{"a", 13, 9, 3}, {"b", 4, 4, 3}};
    for (const Want& want : wants) {
        SCOPED_TRACE(want.name);
        // Entries follow the order of the command line, a, c, b: so a is entry 0, b is entry 2,
        // and entry 1 is the failed c.
        const json& f = doc["files"][want.name[0] == 'a' ? 0 : 2];
        EXPECT_EQ(f["input"], path(std::string(want.name) + ".png").string());
        EXPECT_EQ(f["output"], (path("out") / (std::string(want.name) + ".dds")).string());
        EXPECT_EQ(f["format"], "bc7");
        EXPECT_EQ(f["size"]["width"], want.w);
        EXPECT_EQ(f["size"]["height"], want.h);
        EXPECT_EQ(f["levels"], want.levels);
        EXPECT_EQ(f["bytes"], fs::file_size(path(std::string("out/") + want.name + ".dds")));
        EXPECT_GE(f["seconds"].get<double>(), 0.0);
        // The level count is also read from the file itself, so the report can't agree with the
        // request while the file holds something else.
        EXPECT_EQ(parse(bytes_of(path(std::string("out/") + want.name + ".dds"))).levels.size(), want.levels);
    }
    EXPECT_NE(doc["files"][1]["error"].get<std::string>().find("not a PNG"), std::string::npos);
    EXPECT_EQ(doc["summary"]["compressed"], 2);
    EXPECT_EQ(doc["summary"]["failed"], 1);
    // 117 + 16 = 133 texels: only the top level of each compressed image counts, not its smaller
    // levels, and the failed file adds nothing.
    EXPECT_EQ(doc["summary"]["texels"], 13 * 9 + 16);
    EXPECT_EQ(doc["errors"].size(), 1u);
    // The human lines moved to stderr.
    EXPECT_NE(r.err.find("c.png: not a PNG"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("2 of 3 files compressed"), std::string::npos) << r.err;

    // A run refused before any file still gives one document.
    const ToolRun refused = run("compress " + q("a.png") + " " + q("b.png") + " -f bc7 --json -o " + q("x.dds"));
    EXPECT_EQ(refused.code, 2);
    EXPECT_EQ(parse_json(refused.out)["exit_code"], 2);
    // The bad format comes before --json on the command line, yet the refusal must still be
    // written as JSON.
    const ToolRun bad_flag = run("compress " + q("a.png") + " -f bc2 --json");
    EXPECT_EQ(bad_flag.code, 2);
    const json bad = parse_json(bad_flag.out);
    EXPECT_EQ(bad["exit_code"], 2);
    ASSERT_EQ(bad["errors"].size(), 1u);
    EXPECT_NE(bad["errors"][0].get<std::string>().find("bc2"), std::string::npos);
}

// The expected figures are worked out in the test process: it decodes the same DDS, measures it
// against the source image, and compares that with what the tool printed.
TEST_F(Cli, CompareJsonHoldsEveryPsnrAndTheLargestError)
{
    const Image img = random_image(20, 12, true, 8);
    save_png(img, path("in.png"));
    for (const char* f : {"bc1", "bc5", "bc7"}) {
        SCOPED_TRACE(f);
        ASSERT_EQ(run("compress " + q("in.png") + " -f " + f + " -q -o " + q("out.dds")).code, 0);
        const ToolRun r = run("compare " + q("in.png") + " " + q("out.dds") + " --json --diff " + q("diff.png"));
        ASSERT_EQ(r.code, 0) << r.err;
        const json doc = parse_json(r.out);
        const auto file = bytes_of(path("out.dds"));
        const DdsImage dds = parse(file);
        std::vector<uint8_t> decoded(20 * 12 * 4);
        // Only level 0 is decoded. 20x12 is a whole number of blocks, 5 by 3, and the buffer holds
        // four bytes for each texel whatever the format.
        decode_image_rgba(dds.format, file.data() + dds.levels[0].offset, 20, 12, decoded.data());
        const ErrorStats stats = measure_error(img.rgba.data(), decoded.data(), 20 * 12);
        const std::string fmt = f;
        const std::vector<std::string> all = {"R", "G", "B", "A"};
        // Only the channels a format stores are reported: two for bc5, three for bc1, four for
        // bc7. The test image has alpha, so a stray A entry for bc1 would show up in the size
        // check.
        const size_t count = fmt == "bc5" ? 2 : fmt == "bc1" ? 3 : 4;
        const std::vector<std::string> channels(all.begin(), all.begin() + long(count));
        ASSERT_EQ(doc["channels"].size(), channels.size()) << doc.dump();
        int worst = 0;
        for (size_t c = 0; c < channels.size(); ++c) {
            // The tolerance allows for a double that went through JSON text; the largest error is
            // an integer and must match exactly.
            EXPECT_NEAR(doc["channels"][channels[c]]["psnr"].get<double>(), psnr(stats.mse[c]), 1e-9) << channels[c];
            EXPECT_EQ(doc["channels"][channels[c]]["max_error"], stats.max_error[c]) << channels[c];
            // The worst error is taken over the stored channels only, so blue missing from bc5
            // does not count as an error.
            worst = std::max(worst, stats.max_error[c]);
        }
        // One bit for each stored channel, red lowest: bc5 gives (1 << 2) - 1 = 3, bc1 gives 7 and
        // bc7 gives 15.
        const unsigned mask = (1u << count) - 1;
        EXPECT_NEAR(doc["overall"]["psnr"].get<double>(), psnr_over(stats, mask), 1e-9);
        EXPECT_EQ(doc["largest_error"]["value"], worst);
        EXPECT_EQ(doc["heat_map"], path("diff.png").string());
        EXPECT_NE(r.err.find("overall"), std::string::npos) << "the table goes to stderr";
    }
    // No error at all: PSNR null (JSON has no infinity).
    ASSERT_EQ(run("decompress " + q("out.dds") + " -o " + q("back.png")).code, 0);
    const json same = parse_json(run("compare " + q("back.png") + " " + q("out.dds") + " --json").out);
    EXPECT_TRUE(same["overall"]["psnr"].is_null()) << same.dump();
    EXPECT_EQ(same["largest_error"]["value"], 0);
    // A failure still gives one document, with the error.
    const json failed = parse_json(run("compare " + q("in.png") + " " + q("in.png") + " --json").out);
    EXPECT_EQ(failed["exit_code"], 1);
    EXPECT_EQ(failed["errors"].size(), 1u);
}

// Every document has "schema": 1 and names formats and containers as the options do, lower case,
// whichever command wrote it (the human lines may say BC5 and DDS).
TEST_F(Cli, EveryJsonDocumentHasTheSchemaAndOneSpelling)
{
    save_png(random_image(8, 8, true, 5), path("in.png"));
    for (const char* container : {"dds", "ktx2"})
        for (const char* format : {"bc1", "bc5", "bc7"}) {
            const std::string texture = std::string("out.") + container;
            SCOPED_TRACE(texture + " " + format);
            // Each turn takes one texture through all three commands, so the three documents
            // describe the same file and must agree on its format and container.
            const json made = parse_json(
                run("compress " + q("in.png") + " -f " + format + " --json -o " + q(texture)).out);
            const json back = parse_json(run("decompress " + q(texture) + " --json -o " + q("back.png")).out);
            const json measured = parse_json(run("compare " + q("in.png") + " " + q(texture) + " --json").out);
            // compress lists its results under files, one entry for each input, while decompress
            // and compare keep format and container at the top of the document.
            for (const json* doc : {&made["files"][0], &back, &measured}) {
                EXPECT_EQ((*doc)["format"], format) << doc->dump();
                EXPECT_EQ((*doc)["container"], container) << doc->dump();
            }
            // The schema number is at the top of all three documents, so here the whole compress
            // document is checked and not its file entry.
            for (const json& doc : {made, back, measured}) EXPECT_EQ(doc["schema"], 1) << doc.dump();
        }
    const json demo = parse_json(run("demo --json --out-dir " + q("demo")).out);
    EXPECT_EQ(demo["schema"], 1);
    // Fatal, as the loop below indexes three entries; their order is part of what is checked.
    ASSERT_EQ(demo["formats"].size(), 3u);
    const char* formats[] = {"bc1", "bc5", "bc7"};
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(demo["formats"][i]["format"], formats[i]);
    // A refused command line still says which layout its document has.
    const json refused = parse_json(run("compress " + q("in.png") + " -f bc2 --json").out);
    EXPECT_EQ(refused["schema"], 1);
    EXPECT_EQ(refused["exit_code"], 2);
}

// A normal map through BC5: blue comes back as the unit normal's z of the decoded red and green.
TEST_F(Cli, DecompressReconstructZRebuildsBlueOfBc5)
{
    Image img;
    img.width = img.height = 32;
    img.rgba.resize(32 * 32 * 4);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            // Dividing by 24 keeps the normals well off the horizon: at a corner nx and ny are
            // 15.5 / 24 = 0.646 in size, which leaves nz = sqrt(1 - 0.834) = 0.407. The square
            // root never needs its clamp here.
            const double nx = (x - 15.5) / 24, ny = (y - 15.5) / 24, nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
            uint8_t* t = &img.rgba[(y * 32 + x) * 4];
            // Maps [-1, 1] to a byte: at x = 31, nx = 0.646 gives 1.646 / 2 * 255 = 209.8, stored
            // as 210.
            t[0] = uint8_t(std::lround((nx + 1) / 2 * 255));
            t[1] = uint8_t(std::lround((ny + 1) / 2 * 255));
            t[2] = uint8_t(std::lround((nz + 1) / 2 * 255));
            t[3] = 255;
        }
    save_png(img, path("normal.png"));
    ASSERT_EQ(run("compress " + q("normal.png") + " -f bc5 -q -o " + q("normal.dds")).code, 0);
    const ToolRun r = run("decompress " + q("normal.dds") + " --reconstruct-z -o " + q("rgb.png"));
    ASSERT_EQ(r.code, 0) << r.err;
    Image got;
    std::string error;
    const auto png = bytes_of(path("rgb.png"));
    ASSERT_TRUE(decode_png(png.data(), png.size(), got, error)) << error;
    double total = 0;
    for (size_t i = 0; i < 32 * 32; ++i) {
        // Works from the red and green the tool wrote, already rounded to bytes, and not from the
        // original normals; 210 comes back as 210 / 127.5 - 1 = 0.647.
        const double x = got.rgba[4 * i] / 127.5 - 1, y = got.rgba[4 * i + 1] / 127.5 - 1;
        const double z = std::sqrt(std::max(0.0, 1 - x * x - y * y));
        // Exact equality holds the tool to this formula and rounding. BC5's own loss is kept out,
        // since both sides start from the same decoded bytes.
        ASSERT_EQ(got.rgba[4 * i + 2], std::lround((z + 1) / 2 * 255)) << i;
        total += std::abs(int(got.rgba[4 * i + 2]) - int(img.rgba[4 * i + 2]));
    }
    // This is the looser check against the source: blue may be off by less than 3 steps of 255 on
    // average over the 1024 texels, which covers BC5's error in red and green.
    EXPECT_LT(total / (32 * 32), 3.0) << "blue far from the original normals";
    // Without the flag, blue is 0; with it on another format, a refusal and no file.
    ASSERT_EQ(run("decompress " + q("normal.dds") + " -o " + q("rg.png")).code, 0);
    const auto rg = bytes_of(path("rg.png"));
    ASSERT_TRUE(decode_png(rg.data(), rg.size(), got, error)) << error;
    // The first source texel has a blue of 179, so a 0 here means blue was not stored and not that
    // the image was black there.
    EXPECT_EQ(got.rgba[2], 0);
    ASSERT_EQ(run("compress " + q("normal.png") + " -f bc7 -q -o " + q("bc7.dds")).code, 0);
    const ToolRun refused = run("decompress " + q("bc7.dds") + " --reconstruct-z -o " + q("no.png"));
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find("BC5"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(path("no.png")));
    // --json: one document.
    const json doc = parse_json(run("decompress " + q("normal.dds") + " --reconstruct-z --json -o " + q("j.png")).out);
    EXPECT_EQ(doc["format"], "bc5");
    EXPECT_EQ(doc["size"]["width"], 32);
    EXPECT_EQ(doc["levels"], 1);
    // For decompress, bytes is the size of the PNG written, not of the texture read.
    EXPECT_EQ(doc["bytes"], fs::file_size(path("j.png")));
}

#ifndef _WIN32
// On a terminal an error line starts at column 0: the progress line is cleared first.
TEST_F(Cli, ProgressLineIsClearedBeforeAnErrorOnATerminal)
{
    fs::create_directories(path("out"));
    save_png(random_image(64, 64, false, 1), path("a.png"));
    write_bytes(path("b.png"), "junk");
    save_png(random_image(64, 64, false, 2), path("c.png"));
    // exec replaces the shell with the tool, so the process waited for below is the tool itself.
    const std::string command = "exec \"" BCFORGE_TOOL "\" compress " + q("a.png") + " " + q("b.png") + " " +
                                q("c.png") + " -f bc1 -j 1 --out-dir " + q("out");  // one file at a time: in order
    int terminal = -1;
    // The child gets the new terminal as its stdin, stdout and stderr, so the two output streams
    // arrive mixed in the order they were written.
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached only if the shell could not be started. _exit leaves at once, so the child does
        // not run the test process's exit handlers or flush its copy of the buffers.
        _exit(127);
    }
    // Read to the end before waiting: a child blocked on a full terminal buffer would never exit.
    // Once the child is gone read gives 0 or, on Linux, an error, and either ends the loop.
    std::string screen;
    char buffer[4096];
    ssize_t n;
    while ((n = read(terminal, buffer, sizeof buffer)) > 0) screen.append(buffer, size_t(n));
    int status = 0;
    waitpid(pid, &status, 0);
    close(terminal);
    // b.png fails, so the run ends with 1; a shell that never started would give 127.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const size_t progress = screen.find("[1/3]");
    const size_t message = screen.find("bcforge: ");
    ASSERT_NE(progress, std::string::npos) << screen;
    ASSERT_NE(message, std::string::npos) << screen;
    EXPECT_LT(progress, message);
    // Four characters: a carriage return, then the escape sequence that erases from the cursor to
    // the end of the line. They must come directly before the message, with nothing printed in
    // between.
    EXPECT_EQ(screen.substr(message - 4, 4), "\r\033[K") << screen;
    EXPECT_NE(screen.find("b.png: not a PNG"), std::string::npos) << screen;
}
#endif

} // namespace
