// The tool's files: inputs read within bounds, outputs written so that no data is ever lost.
// An output's final name only ever holds a complete file; an input of the run, a directory or a
// file that is not a regular file (a device, a FIFO, a link to one) is never replaced.
#pragma once

#include "codecs/image.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace bcforge::tools {

// Paths from and to the UTF-8 strings the tool keeps: its arguments are UTF-8 on every
// platform (the Windows program runs in the UTF-8 code page, see bcforge.exe.manifest), while
// std::filesystem reads a plain std::string in another encoding on Windows.
std::filesystem::path fs_path(const std::string& utf8);
std::string utf8_string(const std::filesystem::path& path);

// Device and inode: two names denote the same file exactly when these match (the same path
// spelled otherwise, a hard link, a symbolic link).
struct FileIdentity {
    uint64_t device = 0, inode = 0;
    bool operator==(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};

// The identity of the file path names, through symbolic links; false when there is none.
bool file_identity(const std::string& path, FileIdentity& out);

// An input opened for reading: a regular file or a stream; a directory is refused.
class InputFile {
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    bool open(const std::string& path, std::string& error);
    // Up to count bytes; fewer only at the end of the file or after a read error.
    size_t read(uint8_t* out, size_t count);
    // Why the last read came short: the system's reason, or "" at the end of the file.
    std::string read_error() const;
    uint64_t size() const { return size_; }  // a regular file's size, else UINT64_MAX
    ByteSource source();

private:
    std::FILE* file_ = nullptr;
    uint64_t size_ = UINT64_MAX;
    int errno_ = 0;
};

// A PNG, JPEG or TGA file (told apart by its content) decoded as it is read: the file is never
// held whole.
bool load_image_file(const std::string& path, Image& out, std::string& error);

// The bytes of a DDS or KTX2 file as far as its headers declare them, never more (for read_dds
// and read_ktx2, which then check the rest).
bool read_texture_file(const std::string& path, std::vector<uint8_t>& out, std::string& error);

// A whole small file (a list, a manifest) of at most max_bytes.
constexpr uint64_t kMaxSmallFileBytes = uint64_t(64) << 20;
bool read_whole_file(const std::string& path, std::vector<uint8_t>& out, std::string& error,
                     uint64_t max_bytes = kMaxSmallFileBytes);

// The output name for standard output.
inline bool is_standard_output(const std::string& path) { return path == "-"; }

// One output, checked and opened before the work for it is done, committed when its bytes are
// ready. The bytes go to a temporary file in the folder of the file replaced (a symbolic link's
// target) and are renamed over it, keeping its permission bits. Temporary names fit the
// folder's name limit. Refused: a directory, an existing file that is not a regular file, a
// file that is one of `inputs`, a missing folder. "-" writes to standard output.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // without a commit the temporary file is removed

    bool open(const std::string& path, const std::vector<FileIdentity>& inputs, std::string& error);
    bool commit(const std::vector<uint8_t>& bytes, std::string& error);

private:
    void discard();

    bool to_stdout_ = false;
    std::string final_path_, temp_path_;
    int fd_ = -1;
    int slot_ = -1;         // in the list of temporaries removed on an interrupt
    bool keep_mode_ = false;
    unsigned mode_ = 0;     // the permission bits of the file replaced
    uint64_t owner_ = 0, group_ = 0;
};

// OutputFile::open and commit in one, with no inputs to protect.
bool write_file_atomic(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// SIGINT, SIGTERM and SIGHUP first remove the temporary files of the outputs in progress, then
// end the process as the signal would; a file-size limit becomes a write error ("File too large")
// instead of ending the process. Call once, before any output is opened.
void remove_temporaries_on_interrupt();

// Flushes standard output; false with the system's reason when the text could not be written
// (a full device, a closed pipe).
bool flush_standard_output(std::string& error);

} // namespace bcforge::tools
