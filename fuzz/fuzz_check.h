// A broken invariant aborts with its name, which libFuzzer reports as a crash with the input.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace bcforge_fuzz {

[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

inline void require(bool ok, const char* what)
{
    if (!ok) fail(what);
}

} // namespace bcforge_fuzz
