// The tool's files: inputs read within bounds, outputs written so that no data is ever lost.
// An output's final name only ever holds a complete file; an input of the run, a directory or a
// file that is not a regular file (a device, a FIFO, a link to one) is never replaced.
#pragma once

#include "codecs/texture_file.h"
#include "texture/input_file.h"
#include "image/texture.h"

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

// Device and inode (on Windows the volume's serial number and the file index): two names denote
// the same file exactly when these match (the same path spelled otherwise, in another case
// where the file system ignores case, a hard link, a symbolic link).
struct FileIdentity {
    uint64_t device = 0, inode = 0;
    bool operator==(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
    bool operator<(const FileIdentity& other) const
    {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

// The identity of the file path names, through symbolic links; false when there is none. The one
// source of identities, for inputs and outputs alike.
bool file_identity(const std::string& path, FileIdentity& out);

// Of outputs to be written, the first that is the same file as an earlier one, as the indices
// (earlier, later): the same existing file, or the same new name in one folder by the folder's
// case rule (tried on the folder itself when two names differ only in case). False when each
// output is a file of its own; names without a folder are left to OutputFile::open.
bool find_shared_output(const std::vector<std::string>& paths, size_t& earlier, size_t& later);

// True when name (the last part of a path) is a Windows device's: CON, PRN, AUX, NUL, CONIN$,
// CONOUT$, COM0 to COM9 and LPT0 to LPT9 (and their superscript 1 to 3), in any case, whatever
// follows a dot. Such a name opens the device, never a file.
bool is_windows_device_name(const std::string& name);

// True when path, as an output, would reach a device by its name: on Windows only.
bool is_device_output(const std::string& path);
inline constexpr const char* kDeviceNameReason = "is a Windows device name (CON, NUL, COM1, ...), not a file";

// Creates the folder and any missing parents; else false with the reason: the system's,
// "not a folder", or the symbolic link on the way that leads nowhere.
bool create_folder(const std::string& path, std::string& error);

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
// file that is one of `inputs`, a missing folder, a Windows device name. "-" writes to standard
// output.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // without a commit the temporary file is removed

    bool open(const std::string& path, const std::vector<FileIdentity>& inputs, std::string& error);
    bool commit(const std::vector<uint8_t>& bytes, std::string& error);
    bool commit(const uint8_t* data, size_t size, std::string& error);

private:
    // The file to replace (a symbolic link's target) and the permission bits to keep, after the
    // refusals above; then its temporary, in the same folder.
    bool resolve_target(const std::string& path, const std::vector<FileIdentity>& inputs, std::string& error);
    bool open_temporary(std::string& error);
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

// SIGINT, SIGTERM and SIGHUP first remove the temporary files of the outputs in progress (those
// being created included: no temporary is made after the removal), then end the process as the
// signal would; a file-size limit becomes a write error ("File too large") instead of ending the
// process. Call once, before any output is opened.
void remove_temporaries_on_interrupt();

// Flushes standard output; false with the system's reason when the text could not be written
// (a full device, a closed pipe).
bool flush_standard_output(std::string& error);

} // namespace bcforge::tools
