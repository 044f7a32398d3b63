// A buffer of an exact byte count that lies flush against an inaccessible page, so that a
// read or write one byte outside it faults at once instead of passing silently.
//
//   GuardedBuffer buf(bytes, GuardedBuffer::Flush::end);    // the byte after the last faults
//   GuardedBuffer buf(bytes, GuardedBuffer::Flush::start);  // the byte before the first faults
//
// The mapping is [guard page][data pages][guard page]; the buffer sits at the end or the start
// of the data pages, so both directions are covered by the two placements. A buffer of zero
// bytes is a pointer right at a guard page: any use of it faults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#else
#  include <sys/mman.h>
#  include <unistd.h>
#endif

namespace bcforge_test {

class GuardedBuffer {
public:
    enum class Flush { start, end };

    GuardedBuffer(size_t bytes, Flush flush) : bytes_(bytes)
    {
        const size_t page = page_size();
        const size_t data_pages = (bytes + page - 1) / page;
        mapped_ = (data_pages + 2) * page;
        base_ = static_cast<uint8_t*>(map(mapped_));
        uint8_t* first_data = base_ + page;
        protect_none(base_, page);
        protect_none(first_data + data_pages * page, page);
        data_ = flush == Flush::start ? first_data : first_data + data_pages * page - bytes;
    }
    ~GuardedBuffer() { unmap(base_, mapped_); }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return bytes_; }

private:
#if defined(_WIN32)
    static size_t page_size()
    {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return info.dwPageSize;
    }
    static void* map(size_t bytes)
    {
        void* p = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (!p) std::abort();
        return p;
    }
    static void protect_none(void* p, size_t bytes)
    {
        DWORD old;
        if (!VirtualProtect(p, bytes, PAGE_NOACCESS, &old)) std::abort();
    }
    static void unmap(void* p, size_t) { VirtualFree(p, 0, MEM_RELEASE); }
#else
    static size_t page_size() { return size_t(sysconf(_SC_PAGESIZE)); }
    static void* map(size_t bytes)
    {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) std::abort();
        return p;
    }
    static void protect_none(void* p, size_t bytes)
    {
        if (mprotect(p, bytes, PROT_NONE) != 0) std::abort();
    }
    static void unmap(void* p, size_t bytes) { munmap(p, bytes); }
#endif

    size_t bytes_;
    size_t mapped_ = 0;
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
};

} // namespace bcforge_test
