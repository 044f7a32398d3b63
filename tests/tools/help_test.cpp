// The help pages: the facts a user needs on each, in plain words, for every option of every
// command.
#include "cli_support.h"
#include "command_line.h"

#include <map>

namespace {

using namespace bcforge_cli_test;

// What a user needs from each page, as facts rather than golden text.
TEST_F(Cli, EveryHelpPageStatesWhatUsersNeed)
{
    // An empty command stands for the top-level page, which is asked for with --help alone.
    struct Page { const char* command; std::vector<std::string> facts; };
    const std::vector<std::string> inputs = {"PNG, JPEG or TGA files, known by their content", "palette",
                                             "1 to 16 bits", "16-bit channels are rounded to 8 bits",
                                             "progressive", "CMYK", "run-length", "15-, 16-, 24- or 32-bit colour",
                                             "at most 268435456 texels"};
    const std::vector<std::string> alpha = {"bc1 RGB", "Alpha is dropped", "bc5 red and green",
                                            "Blue and alpha are dropped", "bc7 RGBA", "Alpha is kept",
                                            "KTX2: the key KTXswizzle rgb1", "an engine must sample as 1"};
    // The first list is taken by value, so the shared inputs and alpha lists stay unchanged while
    // the calls nest to build each page's facts.
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Page pages[] = {
        {"", join(join(inputs, alpha), {"compress", "decompress", "compare", "demo", "info", "COMMAND --help",
                                         "Exit status"})},
        {"compress", join(join(inputs, alpha),
                          {"NAME.png (or .jpg, .tga, any name) becomes NAME.dds beside the input", "--out-dir", "DDS (.dds)", "KTX2 (.ktx2)",
                           "colour maps", "normal maps", "Default: kaiser", "Range: 1 to 22",
                           "Default: 0", "Range: 1 to 32", "full mipmap chain", "Range: 1 to 4096",
                           "decoded images", "bytes written", "one JSON document on stdout",
                           "go to stderr", "memory budget: half the physical memory",
                           "half the address-space limit (ulimit -v)", "runs alone"})},
        {"decompress", {"BC1, BC3, BC4, BC5 or BC7", "DX10", "KTX2", "Zstandard", "not volumes", "cube maps and arrays (--face, --layer)", "Default: 0, the full size",
                        "must end in .png", "blue 0", "--reconstruct-z",
                        "sqrt(1 - x^2 - y^2)", "one JSON document"}},
        {"compare", join(inputs, {"PSNR", "largest", "heat map", "Default: none", "red and green for BC5",
                                  "every channel's PSNR (null for no error)"})},
        {"info", {"DDS", "KTX2", "FourCC or DXGI format", "vkFormat", "faces (6 for a cube map)", "layers",
                  "supercompression", "per level", "one JSON document"}},
        {"demo", {"test card", "Default: bcforge-demo", "Range: 1 to 4096", "testcard_overview.png",
                  "4x nearest-neighbour crops", "heat maps", "alpha over a checkerboard", "blue rebuilt"}},
    };
    // CLI11's own notation, which says nothing to a user.
    const std::set<std::string> noise_words = {"REQUIRED", "TEXT", "INT", "UINT", "FLOAT", "Excludes:", "Needs:"};
    // These are looked for anywhere in the raw page, while noise_words must equal a whole word, so
    // that INT isn't found inside a longer word.
    const char* noise[] = {":{", "in [", "TEXT:", "INT:", "FILE:", "->"};
    for (const Page& p : pages) {
        SCOPED_TRACE(std::string("help of '") + p.command + "'");
        const ToolRun r = run(std::string(p.command) + " --help");
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // Facts may be wrapped across lines: compare with every run of blanks as one space.
        std::string words, word;
        std::istringstream split(r.out);
        while (split >> word) {
            // Joining with one space turns a fact broken as "Range: 1 to" and "22" on the next
            // line back into "Range: 1 to 22". A fact in the table must therefore use single
            // spaces itself, or it could never match.
            words += word + " ";
            EXPECT_EQ(noise_words.count(word), 0u) << word << "\n" << r.out;
        }
        for (const std::string& fact : p.facts) EXPECT_NE(words.find(fact), std::string::npos) << fact << "\n" << r.out;
        for (const char* n : noise) EXPECT_EQ(r.out.find(n), std::string::npos) << n << "\n" << r.out;
        std::istringstream lines(r.out);
        std::string line;
        int examples = 0;
        while (std::getline(lines, line)) {
            // The limit is checked on the lines as printed, before any joining, and counts bytes
            // rather than characters.
            EXPECT_LE(line.size(), 80u) << line;
            // rfind with position 0 tests only the start of the line, so an example is a line
            // indented by exactly two spaces that begins with the tool's name. The comparison adds
            // 0 or 1.
            examples += line.rfind("  bcforge ", 0) == 0;
        }
        EXPECT_GE(examples, 2) << r.out;
    }
}

// Every option of every command, from the tool's own definition: shown with its value's name,
// described, with its default stated (or required).
TEST_F(Cli, EveryOptionIsShownWithItsDefault)
{
    std::map<std::string, std::string> pages;
    const std::vector<OptionHelp> options = option_help();
    for (const OptionHelp& o : options) {
        // Each command's page is fetched once and kept, so the tool isn't started again for each
        // of its options.
        if (!pages.count(o.command)) pages[o.command] = run(o.command + " --help").out;
        const std::string& page = pages[o.command];
        SCOPED_TRACE(o.command + " " + o.names);
        // The two blanks before and the one after pin the names as a complete entry. Without the
        // trailing blank, an option could pass because a longer name starts the same way.
        EXPECT_NE(page.find("  " + o.names + " "), std::string::npos) << page;
        EXPECT_GT(o.description.size(), 20u);
        // A plain flag has no value, so it needs neither a placeholder nor a stated default.
        if (o.takes_value) {
            EXPECT_FALSE(o.placeholder.empty());
            EXPECT_TRUE(o.description.find("Default") != std::string::npos ||
                        o.description.find("Required") != std::string::npos)
                << o.description;
        }
    }
    // The map gains a key only when an option names its command, so five keys mean that each of
    // the five commands contributed at least one.
    EXPECT_EQ(pages.size(), 5u) << "every command has options";
    // An empty or short option list would let the loop above pass with little checked; this count
    // prevents that.
    EXPECT_GT(options.size(), 25u);
}

} // namespace

namespace {

using namespace bcforge_cli_test;

// A mistake on the command line: the message, then that command's usage and where its help is.
TEST_F(Cli, CommandLineMistakesShowTheCommandsUsage)
{
    // The input is a real image, so the refusals come from the arguments and not from a missing
    // file.
    save_png(random_image(4, 4, false, 1), path("in.png"));
    struct Case { std::string args; std::string usage; };
    // The second row gives no -f at all, and the third puts a word where --level takes a number.
    const Case cases[] = {
        {"compress " + q("in.png") + " -f bc9", "Usage: bcforge compress IMAGE..."},
        {"compress " + q("in.png"), "Usage: bcforge compress IMAGE..."},
        {"decompress " + q("in.png") + " --level x -o " + q("out.png"), "Usage: bcforge decompress TEXTURE.dds"},
        {"demo --colour", "Usage: bcforge demo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err.rfind("bcforge: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.usage), std::string::npos) << r.err;
        // The command is the text before the first space, so "demo --colour" gives "demo" and the
        // hint must name that same command.
        const std::string command = c.args.substr(0, c.args.find(' '));
        EXPECT_NE(r.err.find("Run 'bcforge " + command + " --help'"), std::string::npos) << r.err;
    }
    // With no command there is no usage to choose, so the message must list the commands instead.
    const ToolRun none = run("");
    EXPECT_NE(none.err.find("a command is required: compress, decompress, compare, demo, info"), std::string::npos)
        << none.err;
}

// --version names the version of the library header the tool was built with.
TEST_F(Cli, VersionIsTheLibraryHeadersVersion)
{
    const ToolRun r = run("--version");
    EXPECT_EQ(r.code, 0) << r.err;
    // Trailing line ends are cut first, whichever kind the platform writes. If nothing but line
    // ends were printed, npos + 1 wraps to 0 and an empty string is compared. The version macro
    // has to be a string literal, since it is joined to the one before it.
    EXPECT_EQ(r.out.substr(0, r.out.find_last_not_of("\r\n") + 1), "bcforge " BCFORGE_VERSION_STRING);
}

} // namespace
