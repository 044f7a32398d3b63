#include "file_io.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace bcforge::tools {
namespace fs = std::filesystem;

bool read_whole_file(const std::string& path, std::vector<uint8_t>& out, std::string& error)
{
    out.clear();
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        error = "is a directory";
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    uint8_t buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        error = "read error";
        out.clear();
        return false;
    }
    return true;
}

bool write_file_atomic(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    const fs::path target(path);
    std::error_code ec;
    if (fs::is_directory(target, ec)) {
        error = "is a directory";
        return false;
    }
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, ec)) {
        error = "folder " + folder.string() + " does not exist";
        return false;
    }

    // A name no other writer uses: this process's counter and the clock.
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::FILE* f = nullptr;
    fs::path temp;
    for (int attempt = 0; attempt < 100 && !f; ++attempt) {
        temp = folder / ("." + target.filename().string() + ".tmp" + std::to_string(stamp % 1000000007) + "-" +
                         std::to_string(counter++));
        f = std::fopen(temp.string().c_str(), "wbx");
        if (!f && errno != EEXIST) break;
    }
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const int saved_errno = errno;
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        error = written ? "cannot finish writing" : std::strerror(saved_errno);
        fs::remove(temp, ec);
        return false;
    }
    fs::rename(temp, target, ec);
    if (ec) {
        error = ec.message();
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

} // namespace bcforge::tools
