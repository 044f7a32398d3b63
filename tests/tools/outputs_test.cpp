// Outputs that are an input of the run, or one another, under any name: refused before any file
// is replaced. Built on every platform, so that the Windows leg runs it under Wine, where file
// identities are the volume's serial number and the file index, and names ignore case.
#include "cli_support.h"

namespace {

using namespace bcforge_cli_test;

// A symbolic link where the system makes one (Wine may not): false otherwise.
bool make_symlink(const fs::path& target, const fs::path& link)
{
    std::error_code ec;
    fs::create_symlink(target, link, ec);
    return !ec && fs::is_symlink(link);
}

class Outputs : public Cli {
protected:
    // Whether the work folder's file system ignores case (Windows does).
    bool ignores_case() const
    {
        std::ofstream(path("case.probe")) << "x";
        const bool same = fs::exists(path("CASE.PROBE"));
        fs::remove(path("case.probe"));
        return same;
    }
};

TEST_F(Outputs, AnOutputThatIsAnInputIsRefusedAndTheInputKept)
{
    save_png(random_image(8, 8, false, 1), path("a.png"));
    save_png(random_image(8, 8, false, 2), path("b.png"));
    ASSERT_EQ(run("compress " + q("a.png") + " -f bc1 -q -o " + q("a.dds")).code, 0);
    // Inputs whose names the outputs may carry: a PNG named .dds, a DDS named .png.
    fs::copy_file(path("a.png"), path("pic.dds"));
    fs::copy_file(path("a.dds"), path("tex.png"));
    fs::create_hard_link(path("pic.dds"), path("hard.dds"));
    const bool soft = make_symlink("pic.dds", path("soft.dds"));
    fs::create_directories(path("sub"));
    const std::string dotted = "\"" + (dir_ / "sub" / ".." / "." / "pic.dds").string() + "\"";

    std::vector<std::string> cases = {
        "compress " + q("pic.dds") + " -f bc1 -o " + q("pic.dds"),
        "compress " + q("pic.dds") + " -f bc1 -o " + dotted,
        "compress " + q("pic.dds") + " -f bc1 -o " + q("hard.dds"),
        "decompress " + q("tex.png") + " -o " + q("tex.png"),
        "compare " + q("a.png") + " " + q("a.dds") + " --diff " + q("a.png"),
        "compare " + q("a.png") + " " + q("tex.png") + " --diff " + q("tex.png"),
    };
    if (soft) cases.push_back("compress " + q("pic.dds") + " -f bc1 -o " + q("soft.dds"));
    if (ignores_case()) {
        cases.push_back("compress " + q("pic.dds") + " -f bc1 -o " + q("PIC.DDS"));
        cases.push_back("compare " + q("a.png") + " " + q("a.dds") + " --diff " + q("A.PNG"));
    }
    const auto png = slurp(path("a.png")), dds = slurp(path("a.dds"));
    const std::set<std::string> before = listing();
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        const ToolRun r = run(args);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find("input"), std::string::npos) << r.err;
        EXPECT_EQ(messages(r.err), 1) << r.err;
        EXPECT_EQ(slurp(path("a.png")), png);
        EXPECT_EQ(slurp(path("pic.dds")), png);
        EXPECT_EQ(slurp(path("a.dds")), dds);
        EXPECT_EQ(slurp(path("tex.png")), dds);
        if (soft) EXPECT_TRUE(fs::is_symlink(path("soft.dds")));
        EXPECT_EQ(listing(), before);
    }
    // In a batch only that file is refused: b.png is written, a.png is kept.
    fs::create_directories(path("out"));
    fs::create_hard_link(path("a.png"), path("out/a.dds"));
    const ToolRun r = run("compress " + q("a.png") + " " + q("b.png") + " -f bc1 --out-dir " + q("out"));
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(slurp(path("a.png")), png);
    EXPECT_TRUE(fs::exists(path("out/b.dds")));
    EXPECT_NE(r.err.find("1 of 2 files"), std::string::npos) << r.err;
}

TEST_F(Outputs, TwoOutputsThatAreOneFileAreRefused)
{
    save_png(random_image(8, 8, false, 1), path("a.png"));
    save_png(random_image(8, 8, false, 2), path("b.png"));
    fs::create_directories(path("x"));
    fs::create_directories(path("y"));
    save_png(random_image(8, 8, false, 3), path("x/tex.png"));
    save_png(random_image(8, 8, false, 4), path("y/Tex.png"));
    // Folders whose b.dds is a.dds: by a symbolic link, by a hard link.
    for (const char* folder : {"soft", "hard"}) {
        fs::create_directories(path(folder));
        ASSERT_EQ(run("compress " + q("a.png") + " -f bc1 -q -o " + q(std::string(folder) + "/a.dds")).code, 0);
    }
    const bool soft = make_symlink("a.dds", path("soft/b.dds"));
    fs::create_hard_link(path("hard/a.dds"), path("hard/b.dds"));

    struct Case { std::string args; bool shared; };
    std::vector<Case> cases = {
        {"compress " + q("a.png") + " " + q("b.png") + " -f bc1 --out-dir " + q("hard"), true},
        // Two new names that differ only in case: one file where the folder ignores case.
        {"compress " + q("x/tex.png") + " " + q("y/Tex.png") + " -f bc1 --out-dir " + q("new"), ignores_case()},
    };
    if (soft) cases.push_back({"compress " + q("a.png") + " " + q("b.png") + " -f bc1 --out-dir " + q("soft"), true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        fs::remove_all(path("new"));
        const std::set<std::string> before = listing();
        const std::string kept = slurp(path("hard/a.dds"));
        const ToolRun r = run(c.args);
        if (c.shared) {
            EXPECT_EQ(r.code, 2) << r.err;
            EXPECT_NE(r.err.find("already writes"), std::string::npos) << r.err;
            EXPECT_EQ(messages(r.err), 1) << r.err;
            std::set<std::string> after = listing();
            after.erase("new");  // --out-dir is made before the outputs are compared
            EXPECT_EQ(after, before) << "nothing is written";
            EXPECT_EQ(slurp(path("hard/a.dds")), kept);
        } else {
            // A file system that keeps case: two files.
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_NE(slurp(path("new/tex.dds")), slurp(path("new/Tex.dds")));
        }
    }
    if (soft) EXPECT_TRUE(fs::is_symlink(path("soft/b.dds")));
}

TEST(DeviceNames, WindowsDeviceNamesAreKnownWhateverTheirCaseAndExtension)
{
    for (const char* name : {"CON", "con.dds", "Nul.ktx2", "AUX.png", "prn.tar.dds", "COM1.dds", "com9", "LPT1.png",
                             "lpt0.dds", "COM\xc2\xb9.dds", "CON .dds", "conin$.png", "CONOUT$"})
        EXPECT_TRUE(is_windows_device_name(name)) << name;
    for (const char* name : {"icon.dds", "CONSOLE.dds", "COM10.dds", "LPT.dds", "nul_map.png", "a.con", ".con", "COMA.dds",
                             ""})
        EXPECT_FALSE(is_windows_device_name(name)) << name;
}

#ifdef _WIN32
TEST_F(Outputs, AWindowsDeviceNameIsRefusedBeforeAnyWork)
{
    save_png(random_image(8, 8, false, 1), path("a.png"));
    ASSERT_EQ(run("compress " + q("a.png") + " -f bc1 -q -o " + q("a.dds")).code, 0);
    const std::string cases[] = {
        "compress " + q("a.png") + " -f bc1 -o " + q("CON.dds"),
        "compress " + q("a.png") + " -f bc7 -o " + q("nul.KTX2"),
        "compress " + q("a.png") + " -f bc1 -o " + q("Com1.dds"),
        "compress " + q("a.png") + " -f bc1 -o " + q("lpt3.old.dds"),
        "decompress " + q("a.dds") + " -o " + q("aux.png"),
        "compare " + q("a.png") + " " + q("a.dds") + " --diff " + q("PRN.png"),
    };
    const std::set<std::string> before = listing();
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        const ToolRun r = run(args);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find("device name"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Windows error"), std::string::npos) << r.err;
        EXPECT_EQ(messages(r.err), 1) << r.err;
        EXPECT_EQ(r.out, "") << "no work was done";
        EXPECT_EQ(listing(), before);
    }
}
#endif

} // namespace
