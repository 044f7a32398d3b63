// What every image reader gives (Image) and reads from (ByteSource).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace bcforge::tools {

// An RGBA8 image, tightly packed, top row first.
struct Image {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4
    bool has_alpha = false;     // the file had an alpha channel or transparency
};

// Where the stream decoders pull their bytes from: read copies up to count bytes to out and
// returns how many it copied (fewer only at the end of the data or on a read error).
struct ByteSource {
    size_t (*read)(void* context, uint8_t* out, size_t count) = nullptr;
    void* context = nullptr;
    uint64_t size = UINT64_MAX;  // the total when known (a file's size), else UINT64_MAX
};

// Bytes in memory as a ByteSource; the reader must outlive the source.
struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t position = 0;

    ByteSource source()
    {
        ByteSource s;
        s.read = [](void* context, uint8_t* out, size_t count) {
            auto* r = static_cast<MemoryReader*>(context);
            const size_t n = count < r->size - r->position ? count : r->size - r->position;
            if (n) std::memcpy(out, r->data + r->position, n);
            r->position += n;
            return n;
        };
        s.context = this;
        s.size = size;
        return s;
    }
};

} // namespace bcforge::tools
