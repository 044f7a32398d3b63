// The arithmetic the bytes depend on, checked wherever the encoders and kernels are compiled
// (encoders.h and kernels.h include this): every float operation is single precision and
// rounded on its own, in the written order. The flags themselves are set in one place too,
// cmake/compile_flags.cmake.
#pragma once

#include <cfloat>
#include <cmath>
#include <type_traits>

// float expressions evaluated in float: x87 evaluation in wider registers (-mfpmath=387)
// rounds once per expression instead of once per operation.
static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must be evaluated in float (no x87: -mfpmath=sse)");

// No value-changing optimisation: reassociation, reciprocal approximations and flushing
// denormals would all change bytes.
#if defined(__FAST_MATH__) || defined(_M_FP_FAST)
#error "bcforge's encoders must not be built with fast-math"
#endif

// No fused multiply-add: GCC contracts only without -ffp-contract=off (no macro tells), clang
// obeys this pragma as well as the flag, MSVC reports /fp:contract.
#if defined(_M_FP_CONTRACT)
#error "bcforge's encoders must not be built with /fp:contract"
#endif
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#endif

// Square roots are std::sqrt of a float: the float overload, correctly rounded (with
// -fno-math-errno a single instruction), never a double root rounded again.
static_assert(std::is_same_v<decltype(std::sqrt(1.0f)), float>, "std::sqrt(float) is the float overload");
