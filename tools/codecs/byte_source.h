// Where the stream decoders pull their bytes from: a file as it is read, or bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bcforge::tools {

// read copies up to count bytes to out and returns how many it copied (fewer only at the end of
// the data or on a read error).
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
