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
