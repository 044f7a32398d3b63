// The pipeline's input files: images and textures read within bounds, a regular file or a
// stream alike, never past what a header declares. The only files the pipeline library touches,
// and only to read them; paths are UTF-8 on every platform.
#pragma once

#include "codecs/byte_source.h"
#include "codecs/texture_file.h"
#include "image/texture.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bcforge::tools {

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
// held whole. io_failure, when given, says whether the file could not be opened or read (else the
// bytes were refused).
bool load_image_file(const std::string& path, Image& out, std::string& error, bool* io_failure = nullptr);

// The size an image file's header gives (PNG, JPEG or TGA), without decoding it; false when the
// header says nothing or the file is not a regular one (a stream's bytes would be lost to the
// decoder).
bool peek_image_size(const std::string& path, uint32_t& width, uint32_t& height);

// The bytes of a DDS or KTX2 file as far as its headers declare them, never more (for read_dds
// and read_ktx2, which then check the rest).
// io_failure as for load_image_file.
bool read_texture_file(const std::string& path, std::vector<uint8_t>& out, std::string& error,
                       bool* io_failure = nullptr);

// A DDS or KTX2 file (told apart by their signatures) read as far as its headers declare, and
// one mip level of it decoded (of one face and layer; by default the first).
bool load_texture_file(const std::string& path, const TextureSurface& surface, DecodedTexture& out, std::string& error);
bool load_texture_file(const std::string& path, uint32_t level, DecodedTexture& out, std::string& error);

} // namespace bcforge::tools
