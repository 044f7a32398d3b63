// File names as users have them: non-ASCII names in every place the tool takes or makes a
// path, and on Windows drive letters, backslashes and mixed separators. The work folder is
// Wine's C:\users\...\Temp on Windows, so every other test there uses drive letters as well.
#include "cli_support.h"

namespace {

using namespace bcforge_cli_test;

// Names in scripts that differ from their Latin-1 reading, one outside every ANSI code page.
const std::string kFolder = "\xc3\xbcnic\xc3\xb8" "de \xe5\x90\x8d\xe5\x89\x8d";        // "ünicøde 名前"
const std::string kInput = "Bild \xc3\xa4 \xe7\x94\xbb\xe5\x83\x8f \xe2\x9c\x93.png";  // "Bild ä 画像 ✓.png"

class Paths : public Cli {
protected:
    fs::path upath(const std::string& utf8) const { return dir_ / fs::u8path(utf8); }
    static std::string quoted(const fs::path& p) { return "\"" + p.u8string() + "\""; }

    // A PNG under a name the test's own narrow file calls may not spell: written under a plain
    // name, then renamed through std::filesystem (wide calls on Windows).
    void save_png_as(const Image& img, const fs::path& target) const
    {
        save_png(img, path("plain.png"));
        fs::rename(path("plain.png"), target);
    }

    // A file's bytes, read through a plain-named copy for the same reason.
    std::vector<uint8_t> bytes_at(const fs::path& p) const
    {
        fs::copy_file(p, path("copy.bin"), fs::copy_options::overwrite_existing);
        auto bytes = bytes_of(path("copy.bin"));
        fs::remove(path("copy.bin"));
        return bytes;
    }
};

TEST_F(Paths, NonAsciiNamesWorkEverywhere)
{
    const Image img = random_image(12, 8, false, 4);
    fs::create_directories(upath(kFolder));
    const fs::path input = upath(kFolder) / fs::u8path(kInput);
    save_png_as(img, input);

    // -o, then decompress and compare with the non-ASCII names as arguments.
    const fs::path dds = upath(kFolder) / fs::u8path("\xc3\xb6ut \xe2\x9c\x93.dds");
    ToolRun r = run("compress " + quoted(input) + " -f bc1 -q -o " + quoted(dds));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(parse(bytes_at(dds)).width, 12u);
    EXPECT_EQ(bytes_at(dds).size() - parse(bytes_at(dds)).levels[0].offset, reference_blocks(img, BlockFormat::bc1).size());
    const fs::path png = upath(kFolder) / fs::u8path("zur\xc3\xbc" "ck \xe8\xbf\x94.png");
    r = run("decompress " + quoted(dds) + " -o " + quoted(png));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(png));
    r = run("compare " + quoted(input) + " " + quoted(dds));
    EXPECT_EQ(r.code, 0) << r.err;

    // The default name beside the input, and --out-dir: both keep the input's name.
    r = run("compress " + quoted(input) + " -f bc7 -q");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(upath(kFolder) / fs::u8path("Bild \xc3\xa4 \xe7\x94\xbb\xe5\x83\x8f \xe2\x9c\x93.dds")));
    const fs::path out_dir = upath("ausgabe \xc3\x9f \xe5\x87\xba");
    r = run("compress " + quoted(input) + " -f bc5 -q --out-dir " + quoted(out_dir));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(out_dir / fs::u8path("Bild \xc3\xa4 \xe7\x94\xbb\xe5\x83\x8f \xe2\x9c\x93.dds")));

    // A message names the file as it was given, in UTF-8.
    const std::string missing = "fehlt \xc3\xb6 \xe7\x84\xa1.png";
    r = run("compress " + quoted(upath(missing)) + " -f bc1");
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
    save_png(img, path("plain.png"));
    fs::create_directories(upath("kein Ordner \xc3\xa9"));
    r = run("compress " + q("plain.png") + " -f bc1 -o " + quoted(upath("kein Ordner \xc3\xa9")));
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("kein Ordner \xc3\xa9"), std::string::npos) << r.err;
}

#ifdef _WIN32
TEST_F(Paths, DriveLettersBackslashesAndMixedSeparators)
{
    const Image img = random_image(8, 8, true, 5);
    fs::create_directories(path("sub") / "deeper");
    save_png(img, path("sub") / "deeper" / "in.png");
    const std::string folder = dir_.u8string();
    ASSERT_EQ(folder.substr(1, 2), ":\\") << "the work folder has a drive letter: " << folder;
    std::string forward = folder;
    std::replace(forward.begin(), forward.end(), '\\', '/');

    struct Case { std::string args; fs::path written; };
    const Case cases[] = {
        // relative, with backslashes, from the work folder
        {"compress sub\\deeper\\in.png -f bc7 -q -o sub\\a.dds", path("sub") / "a.dds"},
        // drive letter with forward slashes, and mixed
        {"compress \"" + forward + "/sub/deeper/in.png\" -f bc7 -q -o \"" + folder + "\\sub/b.dds\"", path("sub") / "b.dds"},
        // beside the input, named after it
        {"compress sub\\deeper\\in.png -f bc1 -q", path("sub") / "deeper" / "in.dds"},
        // --out-dir with a trailing backslash, and "." and ".." in the way
        {"compress \"" + folder + "\\sub\\.\\deeper\\..\\deeper\\in.png\" -f bc5 -q --out-dir \"" + folder + "\\sub\\\\\"",
         path("sub") / "in.dds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = run(c.args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(fs::is_regular_file(c.written));
    }
    const ToolRun r = run("decompress sub\\a.dds -o \"" + forward + "/sub/back.png\"");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(path("sub") / "back.png"));

    // cmd and PowerShell pass "*.png" on unexpanded: the program expands it, non-ASCII names too.
    fs::create_directories(path("many"));
    for (const char* name : {"one.png", "two.png"}) save_png(img, path("many") / name);
    fs::rename(path("many") / "two.png", path("many") / fs::u8path("zw\xc3\xb6lf \xe5\x8d\x81.png"));
    const ToolRun many = run("compress many\\*.png -f bc1 -q");
    ASSERT_EQ(many.code, 0) << many.err;
    EXPECT_TRUE(fs::is_regular_file(path("many") / "one.dds"));
    EXPECT_TRUE(fs::is_regular_file(path("many") / fs::u8path("zw\xc3\xb6lf \xe5\x8d\x81.dds")));
    // A Unix-style absolute path is a file, not an option (no "/o" style flags).
    EXPECT_NE(run("compress /nowhere/in.png -f bc1").err.find("/nowhere/in.png"), std::string::npos);
}
#endif

} // namespace
