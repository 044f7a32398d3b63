// How the tool spreads its work: whole files on parallel jobs, and the OpenMP team of each
// library call, sized so that a call never waits on threads that have too little to do.
#pragma once

#include "codecs/decode.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace bcforge::tools {

// Cores this process may run on (its CPU affinity), at least 1.
int available_cores();

// The team of every library call from now on, for every thread: `fixed` threads when
// fixed > 0 (--threads); else `cores` shared by the files in flight and capped by the work
// of the call. Without a call to this, library calls keep the OpenMP runtime's default team.
void set_thread_policy(int fixed, int cores);

// Before one library call over `texels` texels of `format`: sets the calling thread's team.
void choose_team(BlockFormat format, uint64_t texels);

// The plan of a run over `files` files: `jobs` files at once (0: one per available core, never
// more than the files) with `threads` per library call (0: the cores, OMP_NUM_THREADS if set,
// shared out; see set_thread_policy), cut down with one "bcforge:" line on stderr when the system cannot start
// that many threads (a process or address-space limit; tried first in a child process). Sets the thread policy and returns the jobs.
int plan_jobs(int jobs, int threads, size_t files);

// Runs task(i) for every i in [0, count) on up to `jobs` threads (the caller's included), each
// taking the next index when it is done; while fewer tasks than jobs remain, each call of a
// task gets a larger share of the cores. Returns the number of threads that ran.
int run_parallel(size_t count, int jobs, const std::function<void(size_t)>& task);

// Text on stderr in one piece, never interleaved with another thread's; print_line adds the
// line's end.
void print_stderr(const std::string& text);
void print_line(const std::string& line);

} // namespace bcforge::tools
