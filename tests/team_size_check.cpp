// The block driver never starts more threads than a call has block rows, and none besides the
// caller for a single row. Run in a fresh process with OMP_NUM_THREADS=4: the runtime starts a
// region's threads on first use and keeps them, so the process's thread count after each call
// is the largest team any call so far has used. Linux only (it counts /proc/self/task). Threads
// present before the first call (qemu-user keeps one of its own) are not the library's.
#include <dirent.h>

#include <cstdio>
#include <vector>

#include "bcforge.h"

namespace {

int process_threads()
{
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return -1;
    int count = 0;
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.')
            ++count;
    closedir(dir);
    return count;
}

} // namespace

int main()
{
    struct Step {
        int width, height, most_threads;
    };
    // Growing images: one block row, two, three, then more rows than threads (the team's full
    // size, which shows that the count does see the runtime's threads).
    const Step steps[] = {{64, 4, 1}, {4, 7, 1}, {400, 4, 1}, {16, 8, 2}, {8, 12, 3}, {16, 64, 4}};
    const int others = process_threads() - 1;  // besides the calling thread
    int failures = 0;
    for (const Step& s : steps) {
        std::vector<uint8_t> rgba(size_t(s.width) * s.height * 4, 0x5A), out(size_t(s.width / 4) * (s.height / 4) * 16 + 16);
        for (size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = uint8_t(i * 37 >> 3);
        encode_bc7_rgba(rgba.data(), s.width, s.height, out.data());
        encode_bc1(rgba.data(), s.width, s.height, out.data());  // rows of 3-byte texels: still no more rows
        encode_bc5(rgba.data(), s.width, s.height, out.data());
        const int threads = process_threads() - others;
        const bool ok = s.most_threads == 4 ? threads >= 4 : threads == s.most_threads;
        std::printf("%s: %dx%d, %d threads in the process (expected %s%d)\n", ok ? "ok" : "FAIL", s.width, s.height,
                    threads, s.most_threads == 4 ? "at least " : "", s.most_threads);
        failures += !ok;
    }
    return failures ? 1 : 0;
}
