// OpenMP's runtime calls for the image layer. A build without OpenMP (WebAssembly, where a call
// runs on the calling thread) ignores the pragmas, and these answer for a team of one thread.
#pragma once

#if defined(_OPENMP)
#include <omp.h>
#else
inline int omp_get_max_threads() { return 1; }
inline int omp_get_thread_num() { return 0; }
inline void omp_set_num_threads(int) {}
#endif
