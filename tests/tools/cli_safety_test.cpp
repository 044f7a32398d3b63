// What the tool must never do to a user's files, however it is called: overwrite an input,
// replace a device, a FIFO or a link, change permissions, leave a temporary file behind, hide
// why a write failed; how it stays bounded on hostile input; and how batches run.
#include "cli_support.h"
#include "jpeg_writer.h"

#include <zlib.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <thread>

#include <sys/stat.h>

namespace {

using namespace bcforge_cli_test;

// What an emulator running the tool adds to its peak memory, at most.
constexpr long kEmulatorMiB = kEmulated ? 200 : 0;

// The use of lstat means a link reports its own mode, not its target's, so callers pass the path
// of the real file. The mask 07777 drops the file type and keeps the permission bits with setuid,
// setgid and sticky. A failed call is recorded by EXPECT_EQ and does not end the test.
unsigned permissions(const fs::path& p)
{
    struct stat st {};
    EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
    return unsigned(st.st_mode) & 07777u;
}

// ---- Never an input, never a non-regular file ------------------------------------------------

TEST_F(Cli, AnOutputThatIsNotARegularFileIsNeverReplaced)
{
    // The source image and a.dds are made first because the decompress and compare cases read
    // them. Each case then differs from a working call just in its output path.
    save_png(random_image(8, 8, false, 1), path("a.png"));
    ASSERT_EQ(run("compress " + q("a.png") + " -f bc1 -q -o " + q("a.dds")).code, 0);
    // Nothing reads this FIFO, and opening one for writing normally blocks until a reader comes.
    // The tool therefore has to look at the kind of file before opening it, or the case would hang
    // instead of ending with code 1.
    ASSERT_EQ(mkfifo(path("fifo.dds").c_str(), 0644), 0);
    fs::create_symlink("/dev/null", path("null.dds"));
    fs::create_symlink("/dev/null", path("null.png"));
    // A relative link target is resolved from the folder of the link, so this reaches the FIFO
    // made above. The message has to name what the link leads to, a FIFO, and not the link.
    fs::create_symlink("fifo.dds", path("to_fifo.png"));
    // Here even the folder of the target is absent, so there is no place to write through to. The
    // text looked for is the first part of the target's path.
    fs::create_symlink("missing/nothing", path("dangling.dds"));
    struct Case { std::string args; const char* kind; };
    const Case cases[] = {
        {"compress " + q("a.png") + " -f bc1 -o " + q("fifo.dds"), "FIFO"},
        {"compress " + q("a.png") + " -f bc1 -o " + q("null.dds"), "character device"},
        {"decompress " + q("a.dds") + " -o " + q("to_fifo.png"), "FIFO"},
        {"compare " + q("a.png") + " " + q("a.dds") + " --diff " + q("null.png"), "character device"},
        {"compress " + q("a.png") + " -f bc1 -o " + q("dangling.dds"), "missing"},
    };
    // Taken once all the setup is done, so each case can be held against it. It shows names that
    // were added or removed, but not a node swapped for a regular file of the same name, which is
    // why the loop also checks each kind.
    const std::set<std::string> before = listing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find(c.kind), std::string::npos) << r.err;
        EXPECT_EQ(messages(r.err), 1) << r.err;
        EXPECT_TRUE(fs::is_fifo(path("fifo.dds")));
        EXPECT_TRUE(fs::is_symlink(path("null.dds")));
        EXPECT_TRUE(fs::is_symlink(path("null.png")));
        EXPECT_TRUE(fs::is_symlink(path("to_fifo.png")));
        EXPECT_EQ(listing(), before);
    }
    // A link to the tool's own standard output, here /dev/null.
    fs::create_symlink("/proc/self/fd/1", path("self.dds"));
    // /proc/self/fd/1 resolves differently in each process, so the link means whatever the tool
    // itself has as standard output. With output sent to /dev/null it leads to a character device
    // and must be refused like the cases above.
    const ToolRun r = run("compress " + q("a.png") + " -f bc1 -o " + q("self.dds"), "", "/dev/null");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("character device"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_symlink(path("self.dds")));
}

TEST_F(Cli, DashWritesToStandardOutput)
{
    save_png(random_image(12, 8, true, 3), path("a.png"));
    for (const char* f : {"bc1", "bc7"}) {
        SCOPED_TRACE(f);
        // The same call writes a file first, and its bytes are the reference for the piped output.
        // A stray status line or a changed byte on standard output would make the two differ.
        ASSERT_EQ(run("compress " + q("a.png") + " -f " + f + " -q -o " + q("a.dds")).code, 0);
        const ToolRun r = run("compress " + q("a.png") + " -f " + f + " -q -o -");
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, slurp(path("a.dds")));
    }
    // After the loop a.dds holds the bc7 result, as the last turn overwrote the bc1 one. The
    // decompress half therefore runs on bc7 data.
    ASSERT_EQ(run("decompress " + q("a.dds") + " -o " + q("back.png")).code, 0);
    const ToolRun r = run("decompress " + q("a.dds") + " -o -");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, slurp(path("back.png")));
    EXPECT_FALSE(fs::exists(path("-")));
}

TEST_F(Cli, ALinkToARegularFileIsWrittenThroughToItsTarget)
{
    save_png(random_image(8, 8, false, 4), path("a.png"));
    // The same input and options written to a plain path give the bytes that the target of the
    // link must hold afterwards.
    ASSERT_EQ(run("compress " + q("a.png") + " -f bc5 -q -o " + q("want.dds")).code, 0);
    fs::create_directories(path("assets"));
    {
        std::ofstream old(path("assets/tex.dds"));
        old << "old contents";
    }
    // Mode 0640 differs from the 0644 that a new file gets under the common umask 022. A target
    // replaced by a new file with default permissions would therefore show up in the check below.
    fs::permissions(path("assets/tex.dds"), fs::perms(0640));
    fs::create_symlink("assets/tex.dds", path("tex.dds"));
    const ToolRun r = run("compress " + q("a.png") + " -f bc5 -q -o " + q("tex.dds"));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(path("tex.dds")));
    // The text of the link must be unchanged too: a link made again with an absolute path would
    // still pass the check above it.
    EXPECT_EQ(fs::read_symlink(path("tex.dds")), "assets/tex.dds");
    EXPECT_EQ(slurp(path("assets/tex.dds")), slurp(path("want.dds")));
    EXPECT_EQ(permissions(path("assets/tex.dds")), 0640u);
    // Besides the files made by the test nothing may remain, neither beside the link nor in the
    // folder of its target, where a temporary file could have been put.
    const std::set<std::string> want = {"a.png", "want.dds", "assets", "assets/tex.dds", "tex.dds"};
    EXPECT_EQ(listing(), want) << "a temporary file was left behind";
}

TEST_F(Cli, AReplacedOutputKeepsItsPermissionBits)
{
    save_png(random_image(8, 8, false, 5), path("a.png"));
    ASSERT_EQ(run("compress " + q("a.png") + " -f bc1 -q -o " + q("a.dds")).code, 0);
    // The modes cover different ways to lose bits. Under umask 022 a new file would lose the group
    // write bit of 0664, and 0444 denies writing even to its owner, so for an ordinary user the
    // file cannot simply be opened and overwritten.
    for (unsigned mode : {0600u, 0640u, 0664u, 0700u, 0444u}) {
        // The trace prints the mode in decimal, so 0640 appears as 416 in a failure message.
        SCOPED_TRACE(mode);
        for (const char* name : {"out.dds", "out.png"}) {
            { std::ofstream f(path(name)); f << "x"; }
            fs::permissions(path(name), fs::perms(mode));
        }
        ASSERT_EQ(run("compress " + q("a.png") + " -f bc1 -q -o " + q("out.dds")).code, 0);
        ASSERT_EQ(run("decompress " + q("a.dds") + " -o " + q("out.png")).code, 0);
        EXPECT_EQ(permissions(path("out.dds")), mode);
        EXPECT_EQ(permissions(path("out.png")), mode);
        EXPECT_EQ(slurp(path("out.dds")), slurp(path("a.dds")));
        // Both outputs are removed so that the next mode starts from files made anew. Without this
        // an ordinary user could not open an old file again if its mode had no write bit.
        fs::remove(path("out.dds"));
        fs::remove(path("out.png"));
    }
    // Run by a user who may give files away (root), the owner is kept too.
    if (geteuid() == 0) {
        { std::ofstream f(path("theirs.dds")); f << "x"; }
        // The two ids need not belong to an account, since chown takes plain numbers. Different
        // values for user and group also show if one of them is lost or the two are swapped.
        ASSERT_EQ(chown(path("theirs.dds").c_str(), 12345, 23456), 0);
        ASSERT_EQ(run("compress " + q("a.png") + " -f bc1 -q -o " + q("theirs.dds")).code, 0);
        struct stat st {};
        ASSERT_EQ(stat(path("theirs.dds").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 12345u);
        EXPECT_EQ(st.st_gid, 23456u);
        EXPECT_EQ(slurp(path("theirs.dds")), slurp(path("a.dds")));
    }
}

TEST_F(Cli, EveryValidOutputNameCanBeWritten)
{
    save_png(random_image(8, 8, false, 6), path("a.png"));
    const long name_max = pathconf(dir_.c_str(), _PC_NAME_MAX);
    // This guards the arithmetic below. With a limit of at least 17, name_max - 13 is at least 4,
    // so subtracting the 4 characters of ".dds" cannot wrap around. It also stops the test when
    // pathconf returns -1.
    ASSERT_GT(name_max, 16);
    // The lengths close in on the limit of the file system. With a limit of 255 they are 100, 242,
    // 250, 254 and 255, and a temporary name made by adding characters to the output's name would
    // become too long before the output's own name does.
    for (long length : {100L, name_max - 13, name_max - 5, name_max - 1, name_max}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(size_t(length) - 4, 'n') + ".dds";
        const ToolRun r = run("compress " + q("a.png") + " -f bc1 -q -o " + q(name));
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(fs::exists(path(name)));
        fs::remove(path(name));
    }
    EXPECT_EQ(listing(), std::set<std::string>{"a.png"});
}

// ---- Interrupted runs and failed writes ------------------------------------------------------

bool has_temporary(const fs::path& folder)
{
    // The folder may not exist yet while the caller polls. The error_code overload then gives an
    // empty range instead of throwing, so the answer is false. A temporary file is recognised by
    // the leading dot of its name.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string()[0] == '.') return true;
    return false;
}

TEST_F(Cli, AnInterruptedRunLeavesNoTemporaryFile)
{
    // Large enough that the temporary file, opened before the encode, lives long.
    save_png(random_image(2048, 2048, true, 7), path("big.png"));
    // The folder out is made before the listing, while out/a is left to the tool. Removing out/a
    // at the end of a round thus brings the tree back to exactly this state.
    fs::create_directories(path("out"));
    const std::set<std::string> before = listing();
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        // One thread, bc7 and a mipmap chain make the encode slow, which widens the window in
        // which the signal can arrive while the temporary file exists.
        const pid_t pid = start("compress " + q("big.png") + " -f bc7 --mipmaps --threads 1 -q --out-dir " + q("out/a"));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!has_temporary(path("out/a")) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        // The loop also ends at the deadline, so the state is looked at again. The child is killed
        // and waited for before FAIL, because FAIL returns from the test and would leave it
        // running.
        if (!has_temporary(path("out/a"))) {
            kill(pid, SIGKILL);
            finish(pid);
            FAIL() << "no temporary file seen while the file was encoded";
        }
        kill(pid, sig);
        const ToolRun r = finish(pid);
        // The process has to end by the signal itself, not with an exit code of its own, so that
        // whoever started it can tell it was interrupted. The cleanup must have happened before
        // that.
        EXPECT_EQ(r.signal, sig) << r.err;
        EXPECT_FALSE(has_temporary(path("out/a")));
        EXPECT_FALSE(fs::exists(path("out/a/big.dds")));
        // Without this, a folder left from one signal would still be there when the polling for
        // the next one starts, and the listing could not match.
        fs::remove_all(path("out/a"));
        EXPECT_EQ(listing(), before);
    }
    // A file-size limit: the write fails with the system's reason, and nothing is left.
    const ToolRun r = run("compress " + q("big.png") + " -f bc7 -o " + q("out/big.dds"), "ulimit -f 64;");
    // A 2048 x 2048 image has 512 x 512 blocks of 16 bytes in bc7, which is 4 MiB and far over the
    // limit. By default a write past that limit ends the process with SIGXFSZ, so exit code 1 with
    // a reason requires that the tool does not die of that signal.
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    EXPECT_EQ(listing(), before);
}

TEST_F(Cli, AnInterruptedBatchLeavesNoTemporaryFile)
{
    // Many small files on many jobs: temporaries are created all the time, so an interrupt often
    // comes while one is being created on another thread than the one that takes the signal.
    std::string inputs;
    // One image is encoded and copied 199 times, which keeps the setup cheap. The names differ, so
    // each input gets an output and a temporary file of its own.
    for (int i = 0; i < 200; ++i) {
        const std::string name = "in" + std::to_string(i) + ".png";
        if (i < 1) save_png(random_image(16, 16, false, 1), path(name));
        else fs::copy_file(path("in0.png"), path(name));
        inputs += q(name) + " ";
    }
    // The fixed seed repeats the same series of delays in each run of the test. The moment the
    // signal lands still varies with the load on the machine.
    std::mt19937 random(7);
    int left = 0;
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int round = 0; round < 30; ++round) {
        const fs::path out = path("out") / std::to_string(round);
        const pid_t pid = start("compress " + inputs + "-f bc1 -j 16 --threads 1 -q --out-dir \"" + out.string() + "\"");
        // Once the first outputs appear, at a random moment of the batch.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::error_code ec;
        // The tool may create the folder well before the first file in it, so both are waited for.
        // The entry that ends the wait may be a temporary file or a finished output.
        while ((!fs::is_directory(out, ec) || fs::is_empty(out, ec)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        // Adds 0 to 2999 microseconds, so the rounds hit different points of the batch.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        // The signals take turns, which gives each of the three 10 of the 30 rounds.
        const int sig = signals[round % 3];
        kill(pid, sig);
        const ToolRun r = finish(pid);
        // The batch may finish before the signal arrives, so a normal exit with code 0 is accepted
        // beside death by the signal sent. Another signal or another exit code is reported, and
        // the remaining rounds still run.
        if (r.signal != sig && r.code != 0) ADD_FAILURE() << "round " << round << ": " << r.code << r.err;
        // Leftovers are summed over all rounds and checked once at the end. The folders of earlier
        // rounds are kept, and each round writes to one of its own.
        for (const auto& e : fs::directory_iterator(out, ec)) left += e.path().filename().string()[0] == '.';
    }
    EXPECT_EQ(left, 0) << "temporary files left behind in 30 interrupted batches";
}

TEST_F(Cli, AWriteErrorSaysWhyAndAnUnwritableReportFails)
{
    save_png(random_image(8, 8, false, 8), path("a.png"));
    ASSERT_EQ(run("compress " + q("a.png") + " -f bc1 -q -o " + q("a.dds")).code, 0);
    // The cases cover a text report and binary data on standard output. The demo writes its images
    // to a folder, so there it is just the report that cannot be written, and the run must fail
    // all the same.
    const std::string cases[] = {
        "compare " + q("a.png") + " " + q("a.dds"),
        "demo --out-dir " + q("demo"),
        "compress " + q("a.png") + " -f bc1 -q -o -",
        "decompress " + q("a.dds") + " -o -",
    };
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        // Each write to /dev/full fails with ENOSPC. Buffered output may not meet that error until
        // it is flushed, so the tool has to check the final flush as well before it chooses its
        // exit code.
        const ToolRun r = run(args, "", "/dev/full");
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
        EXPECT_EQ(messages(r.err), 1) << r.err;
    }
}

// ---- Hostile input ---------------------------------------------------------------------------

// A chunk of type `type` with its CRC.
std::vector<uint8_t> png_chunk(const char* type, const std::vector<uint8_t>& data)
{
    // The result is a 4-byte big-endian length, the type, the data and a 4-byte big-endian CRC.
    // The length counts the data alone, so a chunk with 10 bytes of data is 22 bytes long.
    std::vector<uint8_t> chunk;
    const uint32_t n = uint32_t(data.size());
    for (int i = 3; i >= 0; --i) chunk.push_back(uint8_t(n >> (8 * i)));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    // The CRC covers the type and the data but not the length, so it starts 4 bytes in.
    const uLong crc = crc32(0, chunk.data() + 4, uInt(chunk.size() - 4));
    for (int i = 3; i >= 0; --i) chunk.push_back(uint8_t(crc >> (8 * i)));
    return chunk;
}

// A valid 8x8 PNG with `chunks` inserted after its IHDR.
std::vector<uint8_t> png_with(const std::vector<uint8_t>& chunks, uint32_t width = 8, uint32_t height = 8)
{
    std::vector<uint8_t> pixels(8 * 8 * 3, 90), png;
    std::string error;
    EXPECT_TRUE(encode_png(pixels.data(), 8, 8, 3, png, error));
    // The signature takes bytes 0 to 7, the length of IHDR 8 to 11 and its type 12 to 15. Its 13
    // bytes of data are therefore 16 to 28, and its CRC ends at byte 32.
    std::vector<uint8_t> ihdr(png.begin() + 16, png.begin() + 29);
    // Width and height are the first two big-endian fields of IHDR. A width of 2000000 is
    // 0x001E8480 and is stored as 00 1E 84 80. The pixel data stays that of the 8x8 image, so
    // other sizes make a header that claims more than the file holds.
    for (int i = 0; i < 4; ++i) {
        ihdr[size_t(i)] = uint8_t(width >> (24 - 8 * i));
        ihdr[size_t(4 + i)] = uint8_t(height >> (24 - 8 * i));
    }
    std::vector<uint8_t> out(png.begin(), png.begin() + 8);
    // Building the chunk again gives it a CRC that matches the changed size. With the old CRC a
    // reader could reject the file as corrupt before it ever judged the size.
    const auto header = png_chunk("IHDR", ihdr);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), chunks.begin(), chunks.end());
    out.insert(out.end(), png.begin() + 33, png.end());
    return out;
}

TEST_F(Cli, TextChunksCostNeitherMemoryNorTime)
{
    // 600 zTXt chunks of 1 KiB, each inflating to 1 MiB of text: kept, they would need 600 MiB.
    std::vector<uint8_t> letters(1 << 20, 'a'), packed(compressBound(uLong(letters.size())));
    // compress2 uses this value both ways: it takes the capacity of the buffer and leaves the
    // number of bytes written. The vector itself keeps its larger size, so later code must go by
    // packed_size.
    uLongf packed_size = uLongf(packed.size());
    ASSERT_EQ(compress2(packed.data(), &packed_size, letters.data(), uLong(letters.size()), 9), Z_OK);
    std::vector<uint8_t> chunks;
    for (int i = 0; i < 600; ++i) {
        // Each chunk gets its own keyword, k0 to k599, so a reader that stores texts by keyword
        // could not merge them into one.
        const std::string keyword = "k" + std::to_string(i);
        std::vector<uint8_t> text(keyword.begin(), keyword.end());
        text.push_back(0);  // end of the keyword
        text.push_back(0);  // deflate
        text.insert(text.end(), packed.begin(), packed.begin() + long(packed_size));
        const auto chunk = png_chunk("zTXt", text);
        chunks.insert(chunks.end(), chunk.begin(), chunk.end());
    }
    write_bytes(path("text.png"), png_with(chunks));
    const ToolRun r = run("compress " + q("text.png") + " -f bc1 -q -o " + q("text.dds"));
    EXPECT_EQ(r.code, 0) << r.err;
    // The limit is in KiB: 150 * 1024 = 153600 without an emulator. That is a quarter of what the
    // inflated texts alone would take.
    EXPECT_LT(r.max_rss_kib, (150 + kEmulatorMiB) * 1024) << "peak memory";
    EXPECT_TRUE(fs::exists(path("text.dds")));
}

TEST_F(Cli, ImagesOverTheSizeLimitAndEndlessInputsAreRefusedFromTheHeader)
{
    write_bytes(path("wide.png"), png_with({}, 2000000, 200));
    // This is one column more than the 16384 x 16384 that the help text gives, so it tests the
    // edge of the limit, while wide.png lies far beyond it.
    write_bytes(path("square.png"), png_with({}, 16385, 16384));
    DdsDescription d;
    d.width = d.height = 20000;
    d.mip_levels = 1;
    d.format = BlockFormat::bc1;
    d.container = DdsContainer::legacy;
    // Four bc1 blocks of 8 bytes make the 32 bytes of an 8x8 image. Despite its name, header
    // receives the complete small file, which is also written as long.dds further down.
    std::vector<uint8_t> small_blocks(image_bytes(BlockFormat::bc1, 8, 8)), header;
    DdsDescription small = d;
    small.width = small.height = 8;
    std::string error;
    ASSERT_TRUE(write_dds(small, small_blocks.data(), small_blocks.size(), header, error)) << error;
    auto huge_dds = header;
    // A DDS file stores its height at byte 12 and its width at byte 16, both little-endian. The
    // value 20000 is 0x4E20 and becomes 20 4E 00 00.
    for (int i = 0; i < 4; ++i) huge_dds[size_t(12 + i)] = huge_dds[size_t(16 + i)] = uint8_t(20000u >> (8 * i));
    write_bytes(path("huge.dds"), huge_dds);
    // A KTX2 file of the tool's own with its header claiming the same size.
    save_png(random_image(8, 8, false, 3), path("small.png"));
    ASSERT_EQ(run("compress " + q("small.png") + " -f bc7 -q -o " + q("small.ktx2")).code, 0);
    auto huge_ktx2 = bytes_of(path("small.ktx2"));
    // KTX2 has the pixel width at byte 20 and the height at byte 24, little-endian as well.
    for (int i = 0; i < 4; ++i) huge_ktx2[size_t(20 + i)] = huge_ktx2[size_t(24 + i)] = uint8_t(20000u >> (8 * i));
    write_bytes(path("huge.ktx2"), huge_ktx2);
    // A JPEG and TGA files of a few bytes claiming too large an image, or one their bytes cannot hold.
    std::vector<uint8_t> rgb(16 * 16 * 3, 90);
    auto jpeg = bcforge_test::write_jpeg(rgb.data(), 16, 16, 3, {}, error);
    ASSERT_TRUE(bcforge_test::set_jpeg_frame_size(jpeg, 16385, 16384));
    write_bytes(path("square.jpg"), jpeg);
    // The same bytes get a second size, this time within the limit. The size check lets it pass,
    // so the refusal must come from the file being far too short for 16000 x 16000 pixels.
    ASSERT_TRUE(bcforge_test::set_jpeg_frame_size(jpeg, 16000, 16000));
    write_bytes(path("sparse.jpg"), jpeg);
    // 32-bit TGA headers: 16385 x 16384 raw and 16000 x 16000 run-length, and one texel.
    write_bytes(path("square.tga"), {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x40, 0x00, 0x40, 32, 8, 1, 2, 3, 4});
    write_bytes(path("sparse.tga"), {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3E, 0x80, 0x3E, 32, 8, 0xFF, 1, 2, 3, 4});
    // Files of 3 GiB that hold no data (sparse): a non-PNG, and a small DDS with a long tail.
    for (const char* name : {"long.png", "long.dds"}) {
        std::ofstream f(path(name), std::ios::binary);
        if (std::string(name) == "long.dds") f.write(reinterpret_cast<const char*>(header.data()), long(header.size()));
    }
    // The cast comes before the shift because 3 << 30 does not fit in a 32-bit int. The new part
    // reads as zeros and normally takes no disk space.
    fs::resize_file(path("long.png"), uint64_t(3) << 30);
    fs::resize_file(path("long.dds"), uint64_t(3) << 30);

    struct Case { std::string args; int code; std::string message; };
    // The last case is the one that succeeds: what follows the blocks of long.dds has to be
    // ignored without being read into memory. It must stay last, since it creates out.png, which
    // the listing taken before the loop does not contain.
    const Case cases[] = {
        {"compress " + q("wide.png") + " -f bc1 -o " + q("out.dds"), 1, "wide.png: image too large (2000000 x 200)"},
        {"compress " + q("square.png") + " -f bc7 -o " + q("out.dds"), 1, "square.png: image too large (16385 x 16384)"},
        {"decompress " + q("huge.dds") + " -o " + q("out.png"), 1, "huge.dds: image too large (20000 x 20000)"},
        {"compare " + q("square.png") + " " + q("huge.dds"), 1, "square.png: image too large (16385 x 16384)"},
        {"decompress " + q("huge.ktx2") + " -o " + q("out.png"), 1, "huge.ktx2: image too large (20000 x 20000)"},
        {"compress " + q("square.jpg") + " -f bc7 -o " + q("out.dds"), 1, "square.jpg: image too large (16385 x 16384)"},
        {"compress " + q("square.tga") + " -f bc7 -o " + q("out.dds"), 1, "square.tga: image too large (16385 x 16384)"},
        {"compare " + q("square.tga") + " " + q("huge.dds"), 1, "square.tga: image too large (16385 x 16384)"},
        {"compress " + q("sparse.jpg") + " -f bc1 -o " + q("out.dds"), 1, "sparse.jpg: truncated JPEG data (16000 x 16000"},
        {"compress " + q("sparse.tga") + " -f bc1 -o " + q("out.dds"), 1, "sparse.tga: truncated TGA data (16000 x 16000"},
        {"compress /dev/zero -f bc1 -o " + q("out.dds"), 1, "/dev/zero: not a PNG"},
        {"compress " + q("long.png") + " -f bc1 -o " + q("out.dds"), 1, "long.png: not a PNG"},
        {"decompress " + q("long.dds") + " -o " + q("out.png"), 0, ""},
    };
    // Bounded: a few MiB of address space more than the tool's own would do; the limit only
    // keeps a faulty build from taking the machine's memory.
    const std::string limit = kSanitized || kEmulated ? "" : "ulimit -v 2000000;";
    const std::set<std::string> before = listing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = run(c.args, limit);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_LT(r.max_rss_kib, (200 + kEmulatorMiB) * 1024) << "peak memory";
        // A refused input must not leave even an empty output behind. The successful case is left
        // out because it adds a file.
        if (c.code) EXPECT_EQ(listing(), before);
    }
    EXPECT_TRUE(fs::exists(path("out.png")));
    const auto help = run("compress --help");
    EXPECT_NE(help.out.find("16384 x 16384"), std::string::npos) << help.out;
}

TEST_F(Cli, AFolderThatCannotBeCreatedSaysWhy)
{
    save_png(random_image(8, 8, false, 1), path("a.png"));
    fs::create_symlink("missing/folder", path("dangling"));
    struct Case { std::string folder; std::string reason; };
    // The first two cases expect the same text: a dangling link has to be named whether it is the
    // folder asked for or a parent of it. The third puts a regular file where a folder is needed.
    std::vector<Case> cases = {
        {path("dangling").string(), "dangling is a symbolic link to missing/folder, which does not exist"},
        {path("dangling/sub").string(), "dangling is a symbolic link to missing/folder, which does not exist"},
        {path("a.png/sub").string(), std::strerror(ENOTDIR)},
    };
    // A folder the system refuses to make: in a read-only folder, or, for root, who may write in
    // any, in the kernel's /sys; the reason is the one the system gives the test.
    fs::create_directories(path("locked"));
    fs::permissions(path("locked"), fs::perms(0555));
    const std::string refused = geteuid() != 0 ? path("locked/out").string() : "/sys/bcforge-cannot-be-made";
    // The test tries the folder itself and takes the system's reason from errno. The case then
    // asks for a folder one level deeper, so the tool meets the refusal while creating the parent.
    // If the attempt succeeds, it is undone and no case is added, which the next assertion
    // reports.
    if (mkdir(refused.c_str(), 0755) != 0) cases.push_back({refused + "/out", std::strerror(errno)});
    else rmdir(refused.c_str());
    ASSERT_GE(cases.size(), 4u) << "no folder here refuses to be made";
    for (const Case& c : cases) {
        // The explicit std::string gives both elements of the braced list the same type; without
        // it the type of the list could not be deduced.
        for (const std::string& command : {"compress " + q("a.png") + " -f bc1 --out-dir ", std::string("demo --out-dir ")}) {
            SCOPED_TRACE(command + c.folder);
            const ToolRun r = run(command + "\"" + c.folder + "\"");
            EXPECT_EQ(r.code, 1) << r.err;
            EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
            EXPECT_EQ(messages(r.err), 1) << r.err;
        }
    }
    fs::permissions(path("locked"), fs::perms(0755));
}

// ---- Batches ---------------------------------------------------------------------------------

TEST_F(Cli, ABatchReportsEachBadInputAndWritesTheRest)
{
    save_png(random_image(8, 8, false, 1), path("a.png"));
    save_png(random_image(8, 4, false, 2), path("b.png"));
    write_bytes(path("bad.png"), {'n', 'o'});
    fs::create_directories(path("dir.png"));
    // Good inputs stand first and last with the three bad ones between them, so a batch that
    // stopped at its first error would not write b.dds. Neither new nor new/out exists, so the
    // tool must create both levels.
    const ToolRun r = run("compress " + q("a.png") + " " + q("missing.png") + " " + q("dir.png") + " " + q("bad.png") +
                          " " + q("b.png") + " -f bc1 --out-dir " + q("new/out"));
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_TRUE(fs::exists(path("new/out/a.dds")));
    EXPECT_TRUE(fs::exists(path("new/out/b.dds")));
    const auto lines = lines_of(r.err);
    ASSERT_EQ(lines.size(), 4u) << r.err;
    // The last line is the summary and is left out. The others are sorted because the jobs may
    // finish in any order, and since the paths share a folder they come out as bad, dir, missing.
    std::vector<std::string> reports(lines.begin(), lines.end() - 1);
    std::sort(reports.begin(), reports.end());
    EXPECT_NE(reports[0].find("bad.png: not a PNG"), std::string::npos) << r.err;
    EXPECT_NE(reports[1].find("dir.png: is a folder with no PNG, JPEG or TGA image in it"), std::string::npos) << r.err;
    EXPECT_NE(reports[2].find("missing.png: No such file or directory"), std::string::npos) << r.err;
    EXPECT_NE(lines.back().find("2 of 5 files"), std::string::npos) << r.err;
    EXPECT_NE(lines.back().find("3 failed"), std::string::npos) << r.err;
    EXPECT_EQ(listing(), (std::set<std::string>{"a.png", "b.png", "bad.png", "dir.png", "new", "new/out",
                                                "new/out/a.dds", "new/out/b.dds"}));
}

TEST_F(Cli, JobsChangeNoByteAndKeepMessagesWhole)
{
    std::string inputs;
    for (int i = 0; i < 24; ++i) {
        const std::string name = "in" + std::to_string(i) + ".png";
        // Inputs 5, 11, 17 and 23 are no images, which leaves 20 good ones. The sizes run from 8 x
        // 40 to 100 x 17, so many sides are not multiples of 4, and images with and without alpha
        // take turns.
        if (i % 6 == 5) write_bytes(path(name), {'x'});
        else save_png(random_image(uint32_t(8 + 4 * i), uint32_t(40 - i), i % 2 == 0, uint64_t(i)), path(name));
        inputs += q(name) + " ";
    }
    // The first entry runs one job with one thread, and its files become the reference for the
    // rest. The last entry gives no flags and so tests the default plan.
    const std::string runs[] = {"-j 1 --threads 1", "-j 3", "-j 4 --threads 2", "--jobs 24", ""};
    std::map<std::string, std::string> first;
    for (const std::string& flags : runs) {
        SCOPED_TRACE(flags);
        // Old outputs are removed so that the files compared below come from this run and not from
        // an earlier one.
        fs::remove_all(path("out"));
        const ToolRun r = run("compress " + inputs + "-f bc7 --mipmaps --out-dir " + q("out") + " " + flags);
        EXPECT_EQ(r.code, 1) << r.err;
        // Four whole error lines, then the summary (and its mipmap line) last.
        const auto lines = lines_of(r.err);
        ASSERT_GE(lines.size(), 5u) << r.err;
        // Which of the bad files comes first is left open, so each line is checked for its start
        // and its ending text. Messages mixed together by two jobs would break one or the other.
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(lines[i].rfind("bcforge: ", 0), 0u) << lines[i];
            EXPECT_NE(lines[i].find(".png: not a PNG, JPEG or TGA image"), std::string::npos) << lines[i];
        }
        EXPECT_EQ(lines[4].rfind("20 of 24 files", 0), 0u) << r.err;
        for (size_t i = 5; i < lines.size(); ++i) EXPECT_NE(lines[i].rfind("bcforge: ", 0), 0u) << r.err;
        for (const auto& e : fs::directory_iterator(path("out"))) {
            const std::string name = e.path().filename().string(), bytes = slurp(e.path());
            // The first run to produce a name stores its bytes, and each later run is compared
            // with them. A file missing from a later run would not show here, but the summary line
            // checked above counts it.
            if (!first.count(name)) first[name] = bytes;
            EXPECT_EQ(bytes, first[name]) << name;
        }
    }
    EXPECT_EQ(first.size(), 20u);
}

TEST_F(Cli, ABatchOfLargeImagesKeepsWithinItsMemoryBudget)
{
    if (kSanitized || kEmulated)
        GTEST_SKIP() << "a limit on address space rules out the sanitizer's shadow memory and an emulator";
    // Twelve 2048 x 2048 images with alpha and mipmaps, twelve jobs: about 140 MiB each at their
    // peak, 1.7 GiB at once. Under a 2 GB address-space limit the budget is half of that.
    Image img;
    img.width = img.height = 2048;
    img.has_alpha = true;
    img.rgba.resize(size_t(2048) * 2048 * 4);
    // The pattern wraps at 256 through the cast and fills alpha as well as colour, so the image is
    // neither flat nor opaque. The buffer is 2048 * 2048 * 4 bytes, or 16 MiB.
    for (size_t i = 0; i < img.rgba.size(); ++i) img.rgba[i] = uint8_t(i * 7 / 4 + i / 9000);
    save_png(img, path("0.png"));
    std::string inputs;
    for (int i = 0; i < 12; ++i) {
        const std::string name = std::to_string(i) + ".png";
        if (i) fs::copy_file(path("0.png"), path(name));
        inputs += q(name) + " ";
    }
    const ToolRun r = run("compress " + inputs + "-f bc7 --mipmaps --mip-filter box -j 12 -q --out-dir " + q("out"),
                          "ulimit -v 2000000;");
    EXPECT_EQ(r.code, 0) << r.err;
    // Jobs that have to wait for memory are no error, so under -q nothing may be printed about
    // them.
    EXPECT_EQ(r.err, "");
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(fs::exists(path("out/" + std::to_string(i) + ".dds"))) << i;
    // The budget (about 950 MiB) and the tool's own memory besides the files.
    EXPECT_LT(r.max_rss_kib, 1100 * 1024) << "peak memory";
    std::string help, word;
    // Joining the words with single spaces undoes the line breaks and indents of the help text, so
    // the phrase is found wherever the help happens to wrap.
    for (std::istringstream words(run("compress --help").out); words >> word;) help += word + " ";
    EXPECT_NE(help.find("memory budget: half the physical memory"), std::string::npos) << help;
    std::printf("peak memory of the batch: %ld MiB\n", r.max_rss_kib / 1024);
}

TEST_F(Cli, AFileThatRunsOutOfMemoryFailsAloneAndTheBatchGoesOn)
{
    if (kSanitized || kEmulated)
        GTEST_SKIP() << "a limit on address space rules out the sanitizer's shadow memory and an emulator";
    // A 12288 x 12288 image decodes in 576 MiB; with its mipmaps (192 MiB), the alpha kept for
    // --alpha-coverage (192 MiB) and its blocks it needs more than the 1 GB of address space there is.
    Image big;
    big.width = big.height = 12288;
    big.rgba.assign(size_t(12288) * 12288 * 4, 200);
    save_png(big, path("big.png"));
    // Releases the 576 MiB buffer of the test itself before the tool is started.
    big = Image{};
    std::string inputs = q("big.png") + " ";
    for (int i = 0; i < 3; ++i) {
        const std::string name = "small" + std::to_string(i) + ".png";
        save_png(random_image(16, 16, true, uint64_t(i)), path(name));
        inputs += q(name) + " ";
    }
    // The decoded image, its mipmaps and the saved alpha come to 576 + 192 + 192 = 960 MiB. The
    // bc7 blocks of the top level add 144 MiB at one byte per pixel, which goes beyond the roughly
    // 977 MiB that the limit allows.
    const ToolRun r = run("compress " + inputs + "-f bc7 --mipmaps --alpha-coverage 0.5 -j 4 --json --out-dir " + q("out"),
                          "ulimit -v 1000000;");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("bcforge: " + path("big.png").string() + ": out of memory"), std::string::npos) << r.err;
    EXPECT_EQ(messages(r.err), 1) << r.err;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(fs::exists(path("out/small" + std::to_string(i) + ".dds"))) << i;
    EXPECT_FALSE(fs::exists(path("out/big.dds")));
    for (const std::string& name : listing()) EXPECT_EQ(fs::path(name).filename().string()[0] == '.', false) << name;
    // With exceptions turned off, parse returns a discarded value for malformed text, so the test
    // can show the output instead of ending in a throw.
    const nlohmann::json doc = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << r.out;
    EXPECT_EQ(doc["exit_code"], 1);
    // The entries follow the order of the command line, so the large file is at index 0 even if
    // the small ones finish first.
    EXPECT_EQ(doc["files"][0]["error"], "out of memory");
    EXPECT_EQ(doc["summary"]["compressed"], 3);
}

TEST_F(Cli, WaitingThreadsSleepUnlessTheUserChoseOtherwise)
{
    save_png(random_image(8, 8, false, 1), path("a.png"));
    // The runtime's own report of the settings it took (OMP_DISPLAY_ENV=verbose, on stderr).
    const struct {
        std::string env, reported;
    } cases[] = {
        {"", "GOMP_SPINCOUNT = '0'"},
        {"OMP_WAIT_POLICY=active", "OMP_WAIT_POLICY = 'ACTIVE'"},
        {"GOMP_SPINCOUNT=1234", "GOMP_SPINCOUNT = '1234'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env);
        const ToolRun r = run("compress " + q("a.png") + " -f bc1 -q -o " + q("a.dds"), "OMP_DISPLAY_ENV=verbose " + c.env);
        EXPECT_EQ(r.code, 0) << r.err;
        // The report names this variable just when the runtime is libgomp, so its absence means
        // there is nothing to compare.
        if (r.err.find("GOMP_SPINCOUNT") == std::string::npos) GTEST_SKIP() << "an OpenMP runtime other than libgomp";
        EXPECT_NE(r.err.find(c.reported), std::string::npos) << r.err;
    }
}

TEST_F(Cli, OmpNumThreadsIsCheckedAndCapped)
{
    save_png(random_image(8, 8, false, 1), path("a.png"));
    // Values the OpenMP runtime refuses: one line of the tool's own, and the default team.
    for (const char* value : {"abc", "0", "-1", "", "2,0"}) {
        SCOPED_TRACE(std::string("OMP_NUM_THREADS='") + value + "'");
        const ToolRun r = run("compress " + q("a.png") + " -f bc1 -q -o " + q("a.dds"),
                              std::string("OMP_NUM_THREADS='") + value + "'");
        EXPECT_EQ(r.code, 0) << r.err;
        // Exactly one line also means that the runtime's own complaint about the value must not
        // appear beside the tool's.
        EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
        EXPECT_EQ(r.err.rfind(std::string("bcforge: OMP_NUM_THREADS='") + value + "' is not a thread count", 0), 0u)
            << r.err;
    }
    // A leading space and a list for nested levels are valid in OpenMP, so they must pass without
    // a message.
    for (const char* value : {"2", " 3", "4,2"}) {
        SCOPED_TRACE(value);
        const ToolRun r = run("compress " + q("a.png") + " -f bc1 -q -o " + q("a.dds"),
                              std::string("OMP_NUM_THREADS='") + value + "'");
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
    // Far more than --threads may ask for: capped as --threads is, never tens of thousands.
    std::string inputs;
    for (int i = 0; i < 10; ++i) {
        fs::copy_file(path("a.png"), path("t" + std::to_string(i) + ".png"));
        inputs += q("t" + std::to_string(i) + ".png") + " ";
    }
    // Ten files give the planner both jobs and threads to share out. At most one line may appear,
    // and it must not contain the uncapped number.
    const ToolRun r = run("compress " + inputs + "-f bc1 -q --out-dir " + q("out"), "OMP_NUM_THREADS=100000");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("100000"), std::string::npos) << r.err;
    EXPECT_LE(lines_of(r.err).size(), 1u) << r.err;
}

TEST_F(Cli, TheThreadPlanIsTriedOnlyUnderALimit)
{
    if (kSanitized || kEmulated)
        GTEST_SKIP() << "a limit on address space rules out the sanitizer's shadow memory and an emulator";
    // Having strace installed is not enough, as containers often forbid tracing. A trial run on a
    // trivial command settles both questions.
    if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is missing or may not trace here";
    rlimit space{}, processes{};
    // A finite hard limit on address space could not be lifted by the ulimit call below, and a
    // small process limit is also a reason to try a plan. Either would make the expected count of
    // 0 wrong.
    if (getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_max != RLIM_INFINITY || getrlimit(RLIMIT_NPROC, &processes) != 0 ||
        (processes.rlim_cur != RLIM_INFINITY && processes.rlim_cur < 1024))
        GTEST_SKIP() << "this machine limits address space or processes: every plan is tried here";
    save_png(random_image(64, 64, true, 3), path("a.png"));
    // The processes the tool starts: clone and fork calls that make no thread.
    const auto processes_started = [&](const std::string& prefix, const std::string& args) {
        const std::string log = path("trace.log").string();
        // The prefix runs in the same shell before strace, so its limit is inherited by strace and
        // the tool. The -f option follows children, and the log goes to a file because the tool's
        // own output is thrown away.
        const std::string command = "cd \"" + dir_.string() + "\" && " + prefix + " strace -f -qq -e trace=clone,clone3,fork,vfork -o \"" +
                                    log + "\" \"" + tool() + "\" " + args + " >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        int count = 0;
        std::istringstream lines(slurp(log));
        for (std::string line; std::getline(lines, line);) {
            // The search for "fork(" matches vfork as well. Threads are also made by clone calls,
            // so lines with CLONE_THREAD are left out and what remains are new processes.
            const bool call = line.find("clone(") != std::string::npos || line.find("clone3(") != std::string::npos ||
                              line.find("fork(") != std::string::npos;
            count += call && line.find("CLONE_THREAD") == std::string::npos;
        }
        return count;
    };
    // Default plan, and plans of more threads than cores: an ordinary machine has no limit
    // that could stop them, so none is tried in a child first.
    for (const std::string& args : {"compress " + q("a.png") + " -f bc7 -q -o " + q("a.dds"),
                                    "compress " + q("a.png") + " -f bc7 -q --threads 4 -j 2 -o " + q("a.dds"),
                                    "compress " + q("a.png") + " -f bc7 -q --threads 64 -o " + q("a.dds")}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(processes_started("ulimit -v unlimited 2>/dev/null;", args), 0);
    }
    // Under an address-space limit the same plan is tried first.
    EXPECT_GE(processes_started("ulimit -v 4000000;", "compress " + q("a.png") + " -f bc7 -q --threads 4 -o " + q("a.dds")), 1);
}

TEST_F(Cli, MoreThreadsThanTheSystemAllowsFallBackWithOneLine)
{
    if (kSanitized || kEmulated)
        GTEST_SKIP() << "a limit on address space rules out the sanitizer's shadow memory and an emulator";
    save_png(random_image(256, 256, true, 9), path("a.png"));
    // A run with one thread and no limit gives the reference bytes. A run that falls back to fewer
    // threads must still write the same file.
    ASSERT_EQ(run("compress " + q("a.png") + " -f bc7 -q --threads 1 -o " + q("one.dds")).code, 0);
    // Each thread reserves its stack: 1000 of them do not fit in 1 GiB of address space.
    for (const std::string& args : {"compress " + q("a.png") + " -f bc7 -q --threads 1000 -o " + q("many.dds"),
                                    "compress " + q("a.png") + " -f bc7 -q --threads 200 -j 8 -o " + q("many.dds")}) {
        SCOPED_TRACE(args);
        const ToolRun r = run(args, "ulimit -v 1000000;");
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err.find("libgomp"), std::string::npos) << r.err;
        EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // Together with the limit of one line break above, this asks for a message of the tool's
        // own: falling back silently would not pass either.
        EXPECT_EQ(r.err.rfind("bcforge: ", 0), 0u) << r.err;
        EXPECT_EQ(slurp(path("many.dds")), slurp(path("one.dds")));
    }
    // The demo runs without -q and prints its usual report, so here the checks are that it
    // succeeds and that no complaint of the runtime comes through.
    const ToolRun r = run("demo --threads 1000 --out-dir " + q("demo"), "ulimit -v 1000000;");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("libgomp"), std::string::npos) << r.err;
}

} // namespace
