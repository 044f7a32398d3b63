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

# Code whose speed does not matter, optimised for size: the tool's command line (it runs once
# per process; CLI11 is header-only and compiled into every source that includes it, at -O3
# the longest compiles of the build) and the tool's test programs. -Os compiles them in about
# 60% of the time -O3 takes. A Debug build keeps its -O0.
if(MSVC)
  set(BCFORGE_COLD_CODE_FLAGS $<$<NOT:$<CONFIG:Debug>>:/O1>)
else()
  set(BCFORGE_COLD_CODE_FLAGS $<$<NOT:$<CONFIG:Debug>>:-Os>)
endif()
