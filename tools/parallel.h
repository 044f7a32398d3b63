// How the tool spreads its work: whole files on parallel jobs, and the OpenMP team of each
// library call, sized so that a call never waits on threads that have too little to do.
#pragma once

#include "image/team.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace bcforge::tools {

// Cores this process may run on (its CPU affinity), at least 1.
int available_cores();

// The teams of the files from now on (file_team): `fixed` threads when fixed > 0 (--threads);
// else `cores` shared by the files in flight, each call then capped by its work (image/team.h).
// Without a call to this, library calls keep the OpenMP runtime's default team.
void set_thread_policy(int fixed, int cores);

// The team of the library calls and filter regions of a texture that starts now: --threads,
// fixed; else this file's share of the cores, those of the files in flight now. No threads (the
// runtime's default) without a policy, and on Windows unless fixed (see parallel.cpp).
TeamSize file_team();

// The largest team a file may get: --threads, else all the cores to share.
TeamSize largest_team();

// The plan of a run over `files` files: `jobs` files at once (0: one per available core, on
// Windows one; never more than the files) with `threads` per library call (0: the cores,
// OMP_NUM_THREADS if set, shared out; see set_thread_policy), 4096 threads at most in all, cut
// down with one "bcforge:" line on stderr when the system cannot start that many threads. The
// plan is computed once; it is tried first (in a child process) only where a limit could stop
// it: a finite address-space limit, or a process limit the plan comes near (see
// limits_may_stop). Sets the thread policy and returns the jobs.
int plan_jobs(int jobs, int threads, size_t files);

// Runs task(i) for every i in [0, count) on up to `jobs` threads (the caller's included), each
// taking the next index when it is done; while fewer tasks than jobs remain, each file that
// starts gets a larger share of the cores (file_team). Returns the number of threads that ran.
int run_parallel(size_t count, int jobs, const std::function<void(size_t)>& task);

// The memory the files in flight may hold at once: half the physical memory (on Linux, of the
// control group's limit where that is lower), and no more than half the address-space limit
// (ulimit -v) when one is set.
uint64_t memory_budget();

// Files in flight within a memory budget. enter() waits, in the order the files came, until
// `bytes` fit beside those already admitted; a file alone is always admitted, so one larger
// than the budget runs by itself. A job that waits takes no share of the cores meanwhile.
class MemoryGate {
public:
    explicit MemoryGate(uint64_t budget) : budget_(budget) {}
    void enter(uint64_t bytes);
    void leave(uint64_t bytes);

private:
    std::mutex lock_;
    std::condition_variable changed_;
    uint64_t budget_, admitted_ = 0;
    uint64_t next_ticket_ = 0, serving_ = 0;
};

// One file's admission, from construction to destruction.
class MemoryAdmission {
public:
    MemoryAdmission(MemoryGate& gate, uint64_t bytes) : gate_(gate), bytes_(bytes) { gate_.enter(bytes_); }
    ~MemoryAdmission() { gate_.leave(bytes_); }
    MemoryAdmission(const MemoryAdmission&) = delete;
    MemoryAdmission& operator=(const MemoryAdmission&) = delete;

private:
    MemoryGate& gate_;
    uint64_t bytes_;
};

// OMP_NUM_THREADS checked before the OpenMP runtime reads it (see bcforge_main.cpp): a value the
// runtime would refuse with a message of its own ("abc", "0", "-1", "") is taken out of envp,
// so the runtime's default applies. Call only at the start of the process: no allocation.
void take_invalid_thread_count(char** envp);
// The "bcforge:" line that says a value was taken out, or "".
std::string thread_count_warning();

// Threads that wait between parallel regions sleep at once rather than spin for milliseconds
// on cores other jobs and processes need: OMP_WAIT_POLICY=passive for the OpenMP runtime as it
// loads, unless OMP_WAIT_POLICY, GOMP_SPINCOUNT or KMP_BLOCKTIME is set. Before the C library starts, envp
// has no room for another entry: one entry (none the runtimes read) lends its slot until
// return_lent_environment_entry(), called once the runtime has read its settings (in main).
// No allocation.
void prefer_passive_waiting(char** envp);
void return_lent_environment_entry();

} // namespace bcforge::tools
