// The OpenMP team of the calls made in a scope, and the old one back at its end. Builds without
// OpenMP (WebAssembly, one thread per call) have no team to set.
#pragma once

#if defined(_OPENMP)
#include <omp.h>
#endif

namespace bcforge_test {

// Whether the library's calls can run on more than one thread in this build.
#if defined(_OPENMP)
constexpr bool kHasTeams = true;
#else
constexpr bool kHasTeams = false;
#endif

class ScopedTeam {
public:
    explicit ScopedTeam(int threads) { set(threads); }
    ~ScopedTeam()
    {
#if defined(_OPENMP)
        omp_set_num_threads(saved_);
#endif
    }
    void set([[maybe_unused]] int threads)
    {
#if defined(_OPENMP)
        omp_set_num_threads(threads);
#endif
    }
    ScopedTeam(const ScopedTeam&) = delete;
    ScopedTeam& operator=(const ScopedTeam&) = delete;

private:
#if defined(_OPENMP)
    int saved_ = omp_get_max_threads();
#endif
};

} // namespace bcforge_test
