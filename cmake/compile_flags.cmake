# Floating point must round every operation on its own: no contraction into fused
# multiply-adds and no fast-math, on every compiler and in every build type.
if(MSVC)
  set(BCFORGE_EXACT_FP_FLAGS /fp:precise)
else()
  set(BCFORGE_EXACT_FP_FLAGS -ffp-contract=off -fno-fast-math -fno-math-errno)
endif()

if(MSVC)
  set(BCFORGE_WARNING_FLAGS /W4)
else()
  set(BCFORGE_WARNING_FLAGS -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)
endif()

# Code that runs once per process, the command line above all: optimised for size. CLI11 is
# header-only and compiled into every source that includes it, and at -O3 those few sources
# took a third of the whole build's compile time; -Os compiles them in about 60% of that. A
# Debug build keeps its -O0.
if(MSVC)
  set(BCFORGE_COLD_CODE_FLAGS $<$<NOT:$<CONFIG:Debug>>:/O1>)
else()
  set(BCFORGE_COLD_CODE_FLAGS $<$<NOT:$<CONFIG:Debug>>:-Os>)
endif()
