// The bcforge binary run as a user would, in a fresh folder per test (its exit code or signal,
// stdout, stderr and peak memory), and the helpers its tests share: images, PNG files, the
// library's own encoding, DDS parsing.
#pragma once

#include "codecs/dds.h"
#include "codecs/decode.h"
#include "codecs/png_io.h"
#include "file_io.h"
#include "test_support.h"

#include <bcforge.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include "tool_process.h"

#include <process.h>
#else
#include <csignal>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace bcforge_cli_test {

namespace fs = std::filesystem;
using namespace bcforge::tools;
using bcforge_test::Rng;

struct ToolRun {
    int code = -1;       // the exit code, or 1000 + the status when the tool did not exit
    int signal = 0;      // the signal that ended the tool, if one did
    long max_rss_kib = 0;
    std::string out, err;
};

inline std::string slurp(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline std::vector<uint8_t> bytes_of(const fs::path& p)
{
    const std::string s = slurp(p);
    return std::vector<uint8_t>(s.begin(), s.end());
}

inline std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Lines of the tool's own messages (the summary aside).
inline long messages(const std::string& err)
{
    long n = 0;
    for (const std::string& line : lines_of(err)) n += line.rfind("bcforge: ", 0) == 0;
    return n;
}

// True in a build with AddressSanitizer, whose shadow memory rules out limits on address space.
constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

// The binary under test: the build's, or BCFORGE_TEST_TOOL (to run these tests against
// another build of the tool, such as an older one).
inline std::string tool()
{
    const char* other = std::getenv("BCFORGE_TEST_TOOL");
    return other && *other ? other : BCFORGE_TOOL;
}

// True when the tool runs under an emulator (qemu-user), whose own memory use counts in the
// tool's and which needs more address space than a limit for the tool alone would leave.
#ifdef BCFORGE_TOOL_EMULATED
constexpr bool kEmulated = true;
#else
constexpr bool kEmulated = false;
#endif

class Cli : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir_ = fs::temp_directory_path() / ("bcforge_cli_" + name + "_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        if (!HasFailure()) fs::remove_all(dir_);
    }

    fs::path path(const std::string& name) const { return dir_ / name; }

#ifdef _WIN32
    // Windows has no shell to hand args to: the tool gets the words a POSIX shell would make
    // of them (bcforge_test::split_words), in the work folder. A prefix sets POSIX limits and
    // means nothing here; tests that need limits or signals are POSIX-only.
    ToolRun run(const std::string& args, const std::string& /*prefix*/ = "", const std::string& stdout_path = "") const
    {
        const fs::path out = stdout_path.empty() ? dir_ / ".stdout" : fs::u8path(stdout_path);
        const fs::path err = dir_ / ".stderr";
        ToolRun r;
        r.code = bcforge_test::run_program(tool(), args, dir_, out, err);
        r.out = bcforge_test::text_lines(slurp(out));
        r.err = bcforge_test::text_lines(slurp(err));
        std::error_code ec;
        fs::remove(out, ec);
        fs::remove(err, ec);
        return r;
    }
#else
    // Starts `sh -c 'cd DIR && PREFIX exec bcforge ARGS >.stdout 2>.stderr'` with the default handling of
    // every signal; prefix may set limits ("ulimit -v 1000000;"), stdout another destination.
    pid_t start(const std::string& args, const std::string& prefix = "", const std::string& stdout_path = "") const
    {
        const std::string out = stdout_path.empty() ? (dir_ / ".stdout").string() : stdout_path;
        const std::string command = "cd \"" + dir_.string() + "\" && " + prefix + " exec \"" + tool() + "\" " + args + " >\"" + out + "\" 2>\"" +
                                    (dir_ / ".stderr").string() + "\"";
        const pid_t pid = fork();
        if (pid == 0) {
            for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) std::signal(s, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }

    ToolRun finish(pid_t pid) const
    {
        ToolRun r;
        int status = 0;
        struct rusage usage {};
        if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
            r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + status;
            r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            r.max_rss_kib = usage.ru_maxrss;
        }
        const fs::path out = dir_ / ".stdout", err = dir_ / ".stderr";
        r.out = slurp(out);
        r.err = slurp(err);
        fs::remove(out);
        fs::remove(err);
        return r;
    }

    ToolRun run(const std::string& args, const std::string& prefix = "", const std::string& stdout_path = "") const
    {
        return finish(start(args, prefix, stdout_path));
    }
#endif

    // Everything in the work folder, for checking that a failure left nothing behind.
    std::set<std::string> listing() const
    {
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir_)) names.insert(e.path().lexically_relative(dir_).string());
        return names;
    }

    std::string q(const std::string& name) const { return "\"" + path(name).string() + "\""; }

    fs::path dir_;
};

inline Image random_image(uint32_t w, uint32_t h, bool alpha, uint64_t seed)
{
    Rng rng(seed);
    Image img;
    img.width = w;
    img.height = h;
    img.has_alpha = alpha;
    img.rgba.resize(size_t(w) * h * 4);
    for (size_t i = 0; i < img.rgba.size(); ++i)
        img.rgba[i] = (i % 4 == 3 && !alpha) ? 255 : uint8_t((i / 4 % w) * 7 + (i / 4 / w) * 5 + rng.below(40));
    return img;
}

inline void write_bytes(const fs::path& p, const std::vector<uint8_t>& bytes)
{
    std::string error;
    ASSERT_TRUE(write_file_atomic(p.string(), bytes, error)) << error;
}

inline void save_png(const Image& img, const fs::path& p)
{
    std::vector<uint8_t> png;
    std::string error;
    std::vector<uint8_t> texels;
    const int channels = img.has_alpha ? 4 : 3;
    for (size_t i = 0; i < size_t(img.width) * img.height; ++i)
        for (int c = 0; c < channels; ++c) texels.push_back(img.rgba[4 * i + size_t(c)]);
    ASSERT_TRUE(encode_png(texels.data(), img.width, img.height, channels, png, error)) << error;
    ASSERT_TRUE(write_file_atomic(p.string(), png, error)) << error;
}

// The library's own encoding of one level, padded here independently of the tool.
inline std::vector<uint8_t> reference_blocks(const Image& img, BlockFormat format)
{
    const int channels = format == BlockFormat::bc7 ? 4 : 3;
    const uint32_t w = (img.width + 3) & ~3u, h = (img.height + 3) & ~3u;
    std::vector<uint8_t> texels;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                texels.push_back(img.rgba[(size_t(std::min(y, img.height - 1)) * img.width + std::min(x, img.width - 1)) * 4 + size_t(c)]);
    std::vector<uint8_t> blocks(image_bytes(format, img.width, img.height));
    if (format == BlockFormat::bc1) encode_bc1(texels.data(), int32_t(w), int32_t(h), blocks.data());
    if (format == BlockFormat::bc5) encode_bc5(texels.data(), int32_t(w), int32_t(h), blocks.data());
    if (format == BlockFormat::bc7) encode_bc7_rgba(texels.data(), int32_t(w), int32_t(h), blocks.data());
    return blocks;
}

inline DdsImage parse(const std::vector<uint8_t>& file)
{
    DdsImage dds;
    std::string error;
    EXPECT_TRUE(read_dds(file.data(), file.size(), dds, error)) << error;
    return dds;
}

} // namespace bcforge_cli_test
