// Many inputs at once: folders (-r: the tree below, mirrored under --out-dir), @LIST files, the
// files skipped by their content, folders reached twice through links, and the same naming and
// collision checks as for files listed one by one.
#include "cli_support.h"
#include "input_list.h"

namespace {

using namespace bcforge_cli_test;

TEST(ManyInputs, ListLinesDropWhatNamesNoFile)
{
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"a.png\nb.png\n", {"a.png", "b.png"}},
        {"a.png\r\nb c.png\r\n", {"a.png", "b c.png"}},    // Windows line ends; spaces belong to the name
        {"\xEF\xBB\xBF" "a.png", {"a.png"}},                // a byte order mark, no final line end
        {"\n\na.png\n\r\n\n", {"a.png"}},                   // blank lines
        {"", {}},
        {" lead.png", {" lead.png"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list_lines(std::vector<uint8_t>(c.text.begin(), c.text.end())), c.lines) << c.text;
}

class ManyInputsCli : public Cli {
protected:
    void SetUp() override
    {
        Cli::SetUp();
        fs::create_directories(path("tree/sub/deep"));
        fs::create_directories(path("tree/.hidden"));
        save_png(random_image(9, 5, false, 1), path("tree/x.png"));
        save_png(random_image(4, 4, true, 2), path("tree/sub/y.png"));
        save_png(random_image(6, 7, false, 3), path("tree/sub/deep/z.png"));
        save_png(random_image(4, 4, false, 4), path("tree/.hidden/h.png"));
        write_bytes(path("tree/notes.txt"), {'h', 'i', '\n'});
        std::error_code ec;  // a loop, where the system lets a test make links to folders (not Wine)
        fs::create_directory_symlink("..", path("tree/sub/up"), ec);
        linked_ = !ec;
    }

    bool linked_ = false;

    // Every regular file below a folder of the test's, relative to it.
    std::set<std::string> files_below(const std::string& folder) const
    {
        std::set<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(path(folder)))
            if (entry.is_regular_file() && !entry.is_symlink())
                found.insert(fs::relative(entry.path(), path(folder)).generic_string());
        return found;
    }
};

TEST_F(ManyInputsCli, FoldersAndListsExpandToTheirImages)
{
    write_bytes(path("list.txt"), [&] {
        const std::string text = path("tree/x.png").string() + "\r\n\n" + path("tree/sub").string() + "\n";
        return std::vector<uint8_t>(text.begin(), text.end());
    }());
    const std::set<std::string> up = linked_ ? std::set<std::string>{"up/x.dds"} : std::set<std::string>{};
    auto with = [](std::set<std::string> a, const std::set<std::string>& b) {
        a.insert(b.begin(), b.end());
        return a;
    };
    const struct {
        std::string args;
        std::set<std::string> outputs;  // below out/
        bool skipped;                   // notes.txt reported as skipped
    } cases[] = {
        {q("tree"), {"x.dds"}, true},
        {q("tree") + " -r", {"x.dds", "sub/y.dds", "sub/deep/z.dds"}, true},
        // The link up leads to tree, not yet entered from tree/sub; tree/sub is not entered again.
        {q("tree/sub") + " --recursive", with({"y.dds", "deep/z.dds"}, up), linked_},
        {"@" + q("list.txt"), {"x.dds", "y.dds"}, false},
        {"@" + q("list.txt") + " -r", with({"x.dds", "y.dds", "deep/z.dds"}, up), linked_},
        {q("tree/x.png") + " " + q("tree/sub/y.png"), {"x.dds", "y.dds"}, false},
    };
    for (const auto& c : cases) {
        fs::remove_all(path("out"));
        const ToolRun r = run("compress " + c.args + " -f bc1 --out-dir " + q("out"));
        EXPECT_EQ(r.code, 0) << c.args << ": " << r.err;
        EXPECT_EQ(files_below("out"), c.outputs) << c.args;
        EXPECT_EQ(r.err.find("notes.txt") != std::string::npos, c.skipped) << c.args << ": " << r.err;
        EXPECT_EQ(r.err.find("h.png"), std::string::npos) << c.args;
    }
    // The loop is said once and not followed.
    const ToolRun looped = run("compress " + q("tree") + " -r -f bc1 --out-dir " + q("out2"));
    if (linked_) EXPECT_NE(looped.err.find("up: not entered again"), std::string::npos) << looped.err;
    else std::printf("no link to a folder could be made here: the loop is not tried\n");
    // Without --out-dir each output is beside its input; --json lists what was skipped.
    const ToolRun beside = run("compress " + q("tree") + " -r -f bc1 --json");
    EXPECT_EQ(beside.code, 0) << beside.err;
    EXPECT_TRUE(fs::exists(path("tree/sub/deep/z.dds")));
    EXPECT_NE(beside.out.find("\"skipped\""), std::string::npos);
    EXPECT_NE(beside.out.find("notes.txt"), std::string::npos);
}

TEST_F(ManyInputsCli, RefusedAsForFilesListedOneByOne)
{
    fs::create_directories(path("empty"));
    fs::create_directories(path("twice"));
    save_png(random_image(4, 4, false, 6), path("twice/a.png"));
    fs::copy_file(path("twice/a.png"), path("twice/a.jpg.png"));
    fs::copy_file(path("twice/a.png"), path("twice/a.jpg"));  // a PNG by its content: a.dds again
    fs::create_directories(path("blocked"));
    write_bytes(path("blocked/sub"), {'x'});                    // a file where a mirrored folder belongs
    const struct {
        std::string args;
        int code;
        std::string message;
    } cases[] = {
        {"@" + q("missing.txt") + " --out-dir " + q("out"), 1, "cannot read the list"},
        {"@" + q("tree") + " --out-dir " + q("out"), 1, "is a folder, not a list"},
        {q("empty") + " --out-dir " + q("out"), 1, "no PNG, JPEG or TGA image"},
        {q("tree") + " -o " + q("one.dds"), 0, ""},  // a folder of one image
        {q("tree") + " -r -o " + q("one.dds"), 2, "-o takes one input, 3 found"},
        {q("twice") + " --out-dir " + q("out"), 2, "already writes"},
        {q("tree") + " -r --out-dir " + q("blocked"), 1, "cannot create the folder: Not a directory"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run("compress " + c.args + " -f bc4");
        EXPECT_EQ(r.code, c.code) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
    EXPECT_FALSE(fs::exists(path("out/a.dds")));
}

} // namespace
