/*
 * Opens a path, refuses directories and passes the bytes on to the codecs. InputFile holds the
 * handle, the size found at opening and the last read error; open must succeed before read or
 * source is used. Images are pulled through source() while the decoder runs. Textures take two
 * steps: read_texture_file reads enough for the largest header, asks the codec how many bytes the
 * headers declare, then reads on or cuts back to that count. A short read means end of input or a
 * failure, and read_error() tells which.
 */
#include "input_file.h"

#include "codecs/dds.h"
#include "codecs/image_input.h"
#include "codecs/ktx2.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace bcforge::tools {
namespace {

#ifdef _WIN32
// UTF-8 paths through the wide functions, whatever the process's code page (the library may be
// loaded by a program without the tool's UTF-8 manifest).
using stat_t = struct _stat64;
std::wstring wide(const std::string& utf8)
{
    // The length -1 makes n count the terminating null, which the last resize drops: "abc" gives n
    // = 4 and a string of 3. A failed conversion gives n = 0, and the one-character buffer shrinks
    // to an empty path.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 1), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), n);
    out.resize(out.size() - 1);
    return out;
}
int stat_path(const std::string& path, stat_t* st) { return _wstat64(wide(path).c_str(), st); }
int fstat_fd(int fd, stat_t* st) { return _fstat64(fd, st); }
std::FILE* open_for_reading(const std::string& path) { return _wfopen(wide(path).c_str(), L"rb"); }
#else
using stat_t = struct stat;
int stat_path(const std::string& path, stat_t* st) { return ::stat(path.c_str(), st); }
int fstat_fd(int fd, stat_t* st) { return ::fstat(fd, st); }
std::FILE* open_for_reading(const std::string& path) { return std::fopen(path.c_str(), "rb"); }
#endif

bool is_regular(unsigned mode) { return (mode & S_IFMT) == S_IFREG; }
bool is_folder(unsigned mode) { return (mode & S_IFMT) == S_IFDIR; }
std::string system_reason(int code) { return std::strerror(code); }

size_t read_input(void* context, uint8_t* out, size_t count)
{
    return static_cast<InputFile*>(context)->read(out, count);
}

bool read_up_to(InputFile& in, size_t count, std::vector<uint8_t>& out)
{
    out.resize(count);
    const size_t n = in.read(out.data(), count);
    out.resize(n);
    return n == count;
}

// Appends from in until out holds `total` bytes or the input ends. The buffer grows as the bytes
// arrive, so it never holds more than the input gives, whatever `total` says.
void read_until(InputFile& in, uint64_t total, std::vector<uint8_t>& out)
{
    if (in.size() != UINT64_MAX) out.reserve(size_t(std::min(total, in.size())));
    while (out.size() < total) {
        const size_t have = out.size();
        // Each step doubles what is held, but is at least 1 MiB and at most the remainder. With
        // 1000 bytes held of 5000000, the steps are 1048576, 1049576, 2099152 and 801696.
        const size_t step = size_t(std::min<uint64_t>(total - have, std::max<size_t>(have, size_t(1) << 20)));
        out.resize(have + step);
        const size_t n = in.read(out.data() + have, step);
        out.resize(have + n);
        if (n < step) return;
    }
}

} // namespace

InputFile::~InputFile()
{
    if (file_) std::fclose(file_);
}

bool InputFile::open(const std::string& path, std::string& error)
{
    // A folder is named as such before any attempt to open it (Windows refuses to, with no
    // reason that says so).
    stat_t named;
    if (stat_path(path, &named) == 0 && is_folder(unsigned(named.st_mode))) {
        error = "is a directory";
        return false;
    }
    file_ = open_for_reading(path);
    if (!file_) {
        // Saved at once, because the stat call below may overwrite errno.
        const int reason = errno;
        stat_t st;  // Windows refuses to open a folder ("Permission denied"): say what it is
        error = stat_path(path, &st) == 0 && is_folder(unsigned(st.st_mode)) ? "is a directory" : system_reason(reason);
        return false;
    }
    stat_t st;
    // Asks the open handle, not the path, so type and size belong to the file being read even if
    // the path was replaced meanwhile. On failure file_ stays open until the destructor closes it.
    if (fstat_fd(fileno(file_), &st) != 0) {
        error = system_reason(errno);
        return false;
    }
    if (is_folder(unsigned(st.st_mode))) {
        error = "is a directory";
        return false;
    }
    // A pipe or device keeps UINT64_MAX, the mark of an unknown size.
    if (is_regular(unsigned(st.st_mode))) size_ = uint64_t(st.st_size);
    return true;
}

size_t InputFile::read(uint8_t* out, size_t count)
{
    const size_t n = count ? std::fread(out, 1, count, file_) : 0;
    // fread comes back short at the end of the file and on failure alike; ferror separates the
    // two. EIO stands in when errno is 0, so a failure never leaves read_error() empty.
    if (n < count && std::ferror(file_)) errno_ = errno ? errno : EIO;
    return n;
}

std::string InputFile::read_error() const
{
    return errno_ ? system_reason(errno_) : std::string();
}

ByteSource InputFile::source()
{
    // The source borrows this object, which must outlive the decoding.
    ByteSource s;
    s.read = read_input;
    s.context = this;
    s.size = size_;
    return s;
}

bool load_image_file(const std::string& path, Image& out, std::string& error, bool* io_failure)
{
    bool ignored = false;
    bool& io = io_failure ? *io_failure : ignored;
    InputFile in;
    // True while open runs, so that its early return reports an I/O failure.
    io = true;
    if (!in.open(path, error)) return false;
    io = false;
    if (decode_image_stream(in.source(), out, error)) return true;
    // A failed read can look like a cut-off image to the decoder, so the system's reason replaces
    // the decoder's message.
    io = !in.read_error().empty();
    if (io) error = "cannot read: " + in.read_error();
    return false;
}

bool peek_image_size(const std::string& path, uint32_t& width, uint32_t& height)
{
    InputFile in;
    std::string error;
    std::vector<uint8_t> header;
    return in.open(path, error) && in.size() != UINT64_MAX && read_up_to(in, kImageSizeBytes, header) &&
           image_header_size(header.data(), header.size(), width, height);
}

bool read_texture_file(const std::string& path, std::vector<uint8_t>& out, std::string& error, bool* io_failure)
{
    bool ignored = false;
    bool& io = io_failure ? *io_failure : ignored;
    InputFile in;
    io = true;
    if (!in.open(path, error)) return false;
    uint64_t declared = 0;
    // The result is ignored because a whole small texture may be shorter than the largest header;
    // a failed read shows in read_error().
    read_up_to(in, std::max(kDdsMaxHeaderBytes, kKtx2MaxHeaderBytes), out);
    if (!in.read_error().empty()) {
        error = "cannot read: " + in.read_error();
        return false;
    }
    io = false;
    const bool declared_ok = is_ktx2(out.data(), out.size()) ? ktx2_declared_bytes(out.data(), out.size(), declared, error)
                                                              : dds_declared_bytes(out.data(), out.size(), declared, error);
    if (!declared_ok) return false;
    // Bytes past the declared end are dropped: with 200 read and 164 declared, the last 36 go.
    if (declared > out.size()) read_until(in, declared, out);
    else out.resize(size_t(declared));
    if (!in.read_error().empty()) {
        io = true;
        error = "cannot read: " + in.read_error();
        return false;
    }
    return true;  // a file shorter than its headers say is the parser's "truncated"
}

bool load_texture_file(const std::string& path, const TextureSurface& surface, DecodedTexture& out, std::string& error)
{
    std::vector<uint8_t> file;
    return read_texture_file(path, file, error) && decode_texture_file(file.data(), file.size(), surface, out, error);
}

bool load_texture_file(const std::string& path, uint32_t level, DecodedTexture& out, std::string& error)
{
    TextureSurface surface;
    surface.level = level;
    return load_texture_file(path, surface, out, error);
}

} // namespace bcforge::tools
