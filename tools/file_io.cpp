#include "file_io.h"

#include "codecs/dds.h"
#include "codecs/image_input.h"
#include "codecs/ktx2.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <climits>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <unistd.h>
#endif

namespace bcforge::tools {
namespace fs = std::filesystem;

// Strings are UTF-8 throughout. On Windows u8path converts them to wide characters, where the
// plain constructor would use the ANSI code page.
fs::path fs_path(const std::string& utf8) { return fs::u8path(utf8); }
// Relies on C++17, where u8string returns a std::string; from C++20 on it returns a std::u8string.
std::string utf8_string(const fs::path& path) { return path.u8string(); }

namespace {

#ifdef _WIN32
using stat_t = struct _stat64;
int stat_path(const std::string& path, stat_t* st) { return _stat64(path.c_str(), st); }
int lstat_path(const std::string& path, stat_t* st) { return _stat64(path.c_str(), st); }
constexpr bool is_link(unsigned) { return false; }
int process_id() { return _getpid(); }
#else
using stat_t = struct stat;
int stat_path(const std::string& path, stat_t* st) { return ::stat(path.c_str(), st); }
int lstat_path(const std::string& path, stat_t* st) { return ::lstat(path.c_str(), st); }
bool is_link(unsigned mode) { return S_ISLNK(mode); }
int process_id() { return int(getpid()); }
#endif

bool is_regular(unsigned mode) { return (mode & S_IFMT) == S_IFREG; }
bool is_folder(unsigned mode) { return (mode & S_IFMT) == S_IFDIR; }

// What a file that is neither regular nor a folder is, for messages.
const char* kind_of(unsigned mode)
{
    switch (mode & S_IFMT) {
    case S_IFCHR: return "a character device";
#ifndef _WIN32
    case S_IFBLK: return "a block device";
    case S_IFIFO: return "a FIFO";
    case S_IFSOCK: return "a socket";
#endif
    default: return "a special file";
    }
}

std::string system_reason(int code) { return std::strerror(code); }

// A bare name such as "out.png" has no parent path and gives ".", so that the result can always be
// passed to stat.
std::string folder_of(const std::string& path)
{
    const fs::path p = fs_path(path);
    return p.has_parent_path() ? utf8_string(p.parent_path()) : std::string(".");
}

// ---- Temporaries removed on an interrupt -------------------------------------------------
// Fixed slots, so the signal handler only reads pointers and calls unlink. A temporary is named
// in its slot before it is created, by a thread that holds the signals blocked meanwhile; the
// handler first stops new creations and waits for those under way, so that no temporary can be
// created after the handler's unlink.

constexpr int kTemporarySlots = 8192;
std::atomic<const char*> g_temporaries[kTemporarySlots];
std::atomic<int> g_creating{0};     // temporaries being created now
std::atomic<bool> g_ending{false};  // an interrupt is removing the temporaries: create none

int register_temporary(const char* path)
{
    // The exchange claims a free slot in one step, so two threads cannot take the same one. A
    // failed exchange overwrites expected with the pointer it found, which is why it is set to
    // null anew on each turn.
    for (int i = 0; i < kTemporarySlots; ++i) {
        const char* expected = nullptr;
        if (g_temporaries[i].compare_exchange_strong(expected, path)) return i;
    }
    return -1;  // more outputs in flight than slots: this one is not cleaned up on an interrupt
}

void unregister_temporary(int slot)
{
    if (slot >= 0) g_temporaries[slot].store(nullptr);
}

#ifndef _WIN32
extern "C" void remove_temporaries_and_end(int signal_number)
{
    g_ending.store(true);
    // A creation takes one system call; a file system that stalls it for seconds cannot hold
    // up the end of the process for longer than that.
    const timespec pause{0, 1000000};
    for (int waited = 0; g_creating.load() != 0 && waited < 2000; ++waited) nanosleep(&pause, nullptr);
    for (auto& slot : g_temporaries) {
        const char* path = slot.load();
        if (path) unlink(path);
    }
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}
#endif

// The interrupting signals held back from this thread while it lives (nothing on Windows).
class InterruptsHeld {
public:
#ifndef _WIN32
    InterruptsHeld()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal_number);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

private:
    sigset_t old_;
#endif
};

// Creates the file path (which must not exist) for writing, named in a slot first so that an
// interrupt removes it; its descriptor, or -1 with errno set (EINTR once the process is ending).
int create_temporary(const std::string& path, int& slot)
{
    [[maybe_unused]] const InterruptsHeld held;
    ++g_creating;
    if (g_ending.load()) {
        --g_creating;
        errno = EINTR;
        return -1;
    }
    slot = register_temporary(path.c_str());
#ifdef _WIN32
    const int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
    const int code = errno;
    if (fd < 0) {
        unregister_temporary(slot);
        slot = -1;
    }
    --g_creating;
    errno = code;
    return fd;
}

int close_fd(int fd)
{
#ifdef _WIN32
    return _close(fd);
#else
    return ::close(fd);
#endif
}

// ---- Writing -----------------------------------------------------------------------------

bool write_all(int fd, const uint8_t* data, size_t size, std::string& error)
{
    while (size > 0) {
        // Pieces of at most 1 GiB, because _write takes an unsigned count and returns an int. 2.5
        // GiB goes out as 1, 1 and 0.5 GiB if every call writes all it is given.
        const size_t chunk = size < (size_t(1) << 30) ? size : (size_t(1) << 30);
#ifdef _WIN32
        const int n = _write(fd, data, unsigned(chunk));
#else
        const ssize_t n = ::write(fd, data, chunk);
#endif
        // A signal that arrived before anything was written is no failure: the same piece is tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so it is reported as a full disk; looping on it
            // might never end.
            error = system_reason(n < 0 ? errno : ENOSPC);
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

std::atomic<unsigned> g_temporary_serial{0};

// ".NAME.XXXXXXXX.tmp" in folder, NAME shortened so that the whole fits the folder's name limit.
std::string temporary_name(const std::string& folder, const std::string& name, unsigned serial)
{
#ifdef _WIN32
    const size_t name_max = 255;
#else
    // pathconf gives -1 both on an error and when there is no limit; 255 is used for either.
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    const size_t name_max = limit > 0 ? size_t(limit) : 255;
#endif
    char unique[32];
    // The process number keeps concurrent runs apart, the serial keeps outputs of one run apart.
    // Process 0x1a2b with serial 3 gives ".1a2b-3.tmp", 11 bytes; with a limit of 255 and the
    // leading dot, 243 bytes are left for the name.
    std::snprintf(unique, sizeof unique, ".%x-%x.tmp", unsigned(process_id()), serial);
    const size_t room = name_max > std::strlen(unique) + 1 ? name_max - std::strlen(unique) - 1 : 0;
    // Counts bytes, not characters. If the cut falls inside a UTF-8 sequence, the loop below steps
    // back to its first byte: a cut between C3 and A9 drops both.
    size_t keep = std::min(room, name.size());
    while (keep > 0 && keep < name.size() && (uint8_t(name[keep]) & 0xC0) == 0x80) --keep;  // whole UTF-8 characters
    return utf8_string(fs_path(folder) / fs_path("." + name.substr(0, keep) + unique));
}

// Names as a folder that ignores case compares them: ASCII letters folded, and on Windows
// every letter the system upper-cases.
std::string folded_name(const std::string& name)
{
#ifdef _WIN32
    const int n = MultiByteToWideChar(CP_UTF8, 0, name.data(), int(name.size()), nullptr, 0);
    if (n > 0) {
        std::wstring wide(size_t(n), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, name.data(), int(name.size()), wide.data(), n);
        LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide.data(), n, wide.data(), n);
        std::string out(size_t(WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr)), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, out.data(), int(out.size()), nullptr, nullptr);
        return out;
    }
#endif
    std::string out = name;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

// Whether the file system of folder ignores case: a temporary made there is found again under
// its name upper-cased.
bool folder_ignores_case(const std::string& folder)
{
    const std::string path = temporary_name(folder, "case", g_temporary_serial++);
    int slot = -1;
    const int fd = create_temporary(path, slot);
    if (fd < 0) return false;
    close_fd(fd);
    const std::string name = utf8_string(fs_path(path).filename());
    const std::string upper = utf8_string(fs_path(folder) / fs_path(folded_name(name)));
    FileIdentity made, found;
    const bool same = file_identity(path, made) && file_identity(upper, found) && made == found;
    std::remove(path.c_str());
    unregister_temporary(slot);
    return same;
}

} // namespace

// Follows symbolic links, so a link and its target give the same identity. On false, out is left
// unset.
bool file_identity(const std::string& path, FileIdentity& out)
{
#ifdef _WIN32
    // Access 0 asks only for the file's attributes, and FILE_FLAG_BACKUP_SEMANTICS is what lets
    // CreateFile open a folder.
    const HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok) return false;
    out.device = info.dwVolumeSerialNumber;
    out.inode = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    return true;
#else
    stat_t st;
    if (stat_path(path, &st) != 0) return false;
    out.device = uint64_t(st.st_dev);
    out.inode = uint64_t(st.st_ino);
    return true;
#endif
}

bool is_windows_device_name(const std::string& name)
{
    // The name up to its first dot, trailing blanks dropped, opens the device whatever follows.
    std::string base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    base = folded_name(base);
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (base == device) return true;
    if (base.size() < 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0)) return false;
    const std::string digit = base.substr(3);
    return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" || digit == "\xC2\xB2" ||
           digit == "\xC2\xB3";  // superscript 1, 2, 3
}

bool is_device_output(const std::string& path)
{
#ifdef _WIN32
    return is_windows_device_name(utf8_string(fs_path(path).filename()));
#else
    (void)path;
    return false;
#endif
}

bool create_folder(const std::string& path, std::string& error)
{
    std::error_code ec;
    const fs::path folder = fs_path(path);
    if (fs::is_directory(folder, ec)) return true;
    if (fs::exists(folder, ec)) {
        error = "not a folder";
        return false;
    }
    fs::create_directories(folder, ec);
    if (!ec && fs::is_directory(folder)) return true;
    // A symbolic link on the way that leads nowhere makes the system say only "File exists".
    for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
        std::error_code ignored;
        if (fs::is_symlink(p, ignored) && !fs::exists(p, ignored)) {
            error = utf8_string(p) + " is a symbolic link to " + utf8_string(fs::read_symlink(p, ignored)) +
                    ", which does not exist";
            return false;
        }
        if (p == p.parent_path()) break;
    }
    error = "cannot create the folder: " + (ec ? ec.message() : std::string("it is not a folder afterwards"));
    return false;
}

bool find_shared_output(const std::vector<std::string>& paths, size_t& earlier, size_t& later)
{
    // An existing file by its identity (and no name); a new one by its folder's identity and its name.
    using Key = std::pair<FileIdentity, std::string>;
    std::map<Key, size_t> seen, folded;
    std::map<FileIdentity, bool> ignores_case;  // per folder, tried once
    auto shared = [&](size_t a, size_t b) {
        earlier = a;
        later = b;
        return true;
    };
    for (size_t i = 0; i < paths.size(); ++i) {
        FileIdentity id;
        stat_t st;
        if (file_identity(paths[i], id)) {
            if (const auto [at, fresh] = seen.emplace(Key{id, ""}, i); !fresh) return shared(at->second, i);
            continue;
        }
        if (lstat_path(paths[i], &st) == 0) continue;  // a link that leads nowhere: OutputFile::open refuses it
        const std::string folder = folder_of(paths[i]);
        if (!file_identity(folder, id)) continue;  // no such folder: OutputFile::open says so
        const std::string name = utf8_string(fs_path(paths[i]).filename());
        if (const auto [at, fresh] = seen.emplace(Key{id, name}, i); !fresh) return shared(at->second, i);
        // Names that differ only in case are one file where the folder ignores case.
        if (const auto [at, fresh] = folded.emplace(Key{id, folded_name(name)}, i); !fresh) {
            const auto [rule, unknown] = ignores_case.emplace(id, false);
            if (unknown) rule->second = folder_ignores_case(folder);
            if (rule->second) return shared(at->second, i);
        }
    }
    return false;
}

// Needs no size in advance, so it also works on a pipe. On failure out is left empty.
bool read_whole_file(const std::string& path, std::vector<uint8_t>& out, std::string& error, uint64_t max_bytes)
{
    out.clear();
    InputFile in;
    if (!in.open(path, error)) return false;
    uint8_t buffer[1 << 16];
    size_t n;
    while ((n = in.read(buffer, sizeof buffer)) > 0) {
        // Tested before the bytes are added, so out never grows past the limit. A file of exactly
        // max_bytes is accepted.
        if (out.size() + n > max_bytes) {
            error = "larger than " + std::to_string(max_bytes) + " bytes";
            out.clear();
            return false;
        }
        out.insert(out.end(), buffer, buffer + n);
    }
    if (!in.read_error().empty()) {
        error = "cannot read: " + in.read_error();
        out.clear();
        return false;
    }
    return true;
}

// ---- OutputFile --------------------------------------------------------------------------

OutputFile::~OutputFile()
{
    discard();
}

void OutputFile::discard()
{
    if (fd_ >= 0) {
        close_fd(fd_);
        fd_ = -1;
    }
    if (!temp_path_.empty()) {
        std::remove(temp_path_.c_str());
        unregister_temporary(slot_);
        slot_ = -1;
        temp_path_.clear();
    }
}

bool OutputFile::open(const std::string& path, const std::vector<FileIdentity>& inputs, std::string& error)
{
    discard();
    if (is_standard_output(path)) {
        to_stdout_ = true;
        return true;
    }
    return resolve_target(path, inputs, error) && open_temporary(error);
}

namespace {

// The file that replacing path replaces: path itself, or the file its symbolic link leads to,
// written through (the link stays, its target is replaced in the target's own folder); st is
// that file's.
bool follow_link(const std::string& path, stat_t& st, std::string& target, std::string& error)
{
    target = path;
    if (!is_link(unsigned(st.st_mode))) return true;
    if (stat_path(path, &st) != 0) {
        error = "is a symbolic link to a missing file";
        return false;
    }
#ifndef _WIN32
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) {
        error = system_reason(errno);
        return false;
    }
    target = resolved;
    std::free(resolved);
#endif
    return true;
}

// Whether an existing file (st its own, through links) may be replaced: a regular file that is
// none of the run's inputs.
bool replaceable(const std::string& target, const stat_t& st, const std::vector<FileIdentity>& inputs,
                 std::string& error)
{
    if (is_folder(unsigned(st.st_mode))) {
        error = "is a directory";
        return false;
    }
    if (!is_regular(unsigned(st.st_mode))) {
        error = std::string("is ") + kind_of(unsigned(st.st_mode)) + ", not a regular file: not replaced";
        return false;
    }
    // The identity the inputs have, from the one function for both (st_ino means nothing on Windows).
    FileIdentity id;
    if (!inputs.empty() && file_identity(target, id) && std::find(inputs.begin(), inputs.end(), id) != inputs.end()) {
        error = "is an input of this run: not overwritten";
        return false;
    }
    return true;
}

} // namespace

bool OutputFile::resolve_target(const std::string& path, const std::vector<FileIdentity>& inputs, std::string& error)
{
    final_path_ = path;
    keep_mode_ = false;
    if (is_device_output(path)) {
        error = kDeviceNameReason;
        return false;
    }
    stat_t st;
    if (lstat_path(path, &st) != 0) {
        if (errno == ENOENT) return true;  // a new file
        error = system_reason(errno);
        return false;
    }
    if (!follow_link(path, st, final_path_, error) || !replaceable(final_path_, st, inputs, error)) return false;
    keep_mode_ = true;
    mode_ = unsigned(st.st_mode) & 07777u;
    owner_ = uint64_t(st.st_uid);
    group_ = uint64_t(st.st_gid);
    return true;
}

bool OutputFile::open_temporary(std::string& error)
{
    const std::string folder = folder_of(final_path_);
    stat_t folder_st;
    if (stat_path(folder, &folder_st) != 0 || !is_folder(unsigned(folder_st.st_mode))) {
        error = "folder " + folder + " does not exist";
        return false;
    }
    const std::string name = utf8_string(fs_path(final_path_).filename());
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_path_ = temporary_name(folder, name, g_temporary_serial++);
        fd_ = create_temporary(temp_path_, slot_);
        if (fd_ >= 0) return true;
        const int code = errno;
        temp_path_.clear();
        if (code != EEXIST) {
            error = system_reason(code);
            return false;
        }
    }
    error = "no free temporary name in " + folder;
    return false;
}

bool OutputFile::commit(const std::vector<uint8_t>& bytes, std::string& error)
{
    return commit(bytes.data(), bytes.size(), error);
}

bool OutputFile::commit(const uint8_t* data, size_t size, std::string& error)
{
    if (to_stdout_) {
        if (size && std::fwrite(data, 1, size, stdout) != size) {
            error = system_reason(errno);
            return false;
        }
        return flush_standard_output(error);
    }
    if (fd_ < 0) {
        error = "output not open";
        return false;
    }
    bool ok = write_all(fd_, data, size, error);
#ifndef _WIN32
    // The owner first, then the mode (a change of owner clears set-user-ID bits). Only a
    // privileged user can give a file away; for anyone else the file stays the writer's.
    if (ok && keep_mode_) {
        const int owner_kept = fchown(fd_, uid_t(owner_), gid_t(group_));
        (void)owner_kept;
    }
    if (ok && keep_mode_ && fchmod(fd_, mode_t(mode_)) != 0) {
        error = system_reason(errno);
        ok = false;
    }
#endif
    const int closed = close_fd(fd_);
    fd_ = -1;
    if (ok && closed != 0) {
        error = system_reason(errno);
        ok = false;
    }
    if (ok) {
#ifdef _WIN32
        ok = MoveFileExA(temp_path_.c_str(), final_path_.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        if (!ok) error = "cannot replace the file (Windows error " + std::to_string(GetLastError()) + ")";
#else
        ok = std::rename(temp_path_.c_str(), final_path_.c_str()) == 0;
        if (!ok) error = system_reason(errno);
#endif
    }
    if (ok) {
        unregister_temporary(slot_);
        slot_ = -1;
        temp_path_.clear();
    }
    discard();
    return ok;
}

// Passes no inputs, so nothing is compared with the target; a caller whose output might be its
// input needs OutputFile itself.
bool write_file_atomic(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    OutputFile out;
    return out.open(path, {}, error) && out.commit(bytes, error);
}

// SIGXFSZ is ignored as well, so that a write beyond the file size limit fails with EFBIG and is
// reported like any other write error instead of ending the process. On Windows this does nothing.
void remove_temporaries_on_interrupt()
{
#ifndef _WIN32
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old_action;
        // A signal that is already ignored stays so: a run started under nohup must survive
        // SIGHUP.
        if (sigaction(signal_number, nullptr, &old_action) == 0 && old_action.sa_handler == SIG_IGN) continue;
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = remove_temporaries_and_end;
        sigemptyset(&action.sa_mask);
        sigaction(signal_number, &action, nullptr);
    }
    ::signal(SIGXFSZ, SIG_IGN);
#endif
}

bool flush_standard_output(std::string& error)
{
    // Cleared so that an older error is not reported as this one's reason. ferror also catches a
    // write that failed earlier, whose errno is gone by now; EIO then stands in.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        error = system_reason(errno ? errno : EIO);
        return false;
    }
    return true;
}

} // namespace bcforge::tools
