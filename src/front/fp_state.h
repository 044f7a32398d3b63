// The floating-point control state every encoding thread runs under, whatever the host set:
// round to nearest even, every exception masked, no flush-to-zero and no denormals-are-zero.
// The bytes depend on the rounding of every operation, and the batch kernels divide in lanes
// whose result they discard, which must not trap. DefaultFpState saves the thread's state, sets
// the default and puts the saved state back (status flags included) when it goes out of scope,
// so the host finds its own state again. The block driver holds one in every thread of its
// parallel region, the calling thread included.
//
// x86-64: the MXCSR (the encoders do no x87 arithmetic). AArch64: the FPCR, whose all-zero
// value is the default (round to nearest, no flush-to-zero, no default NaN, no alternate
// handling, no trap enabled), and the FPSR with the status flags. WebAssembly has no state to
// set: its arithmetic always rounds to nearest, keeps subnormals and never traps. Elsewhere:
// <cfenv>.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#elif defined(__aarch64__) && defined(__GNUC__)
#elif defined(__wasm__)
#else
#include <cfenv>
#endif

namespace bcforge {

class DefaultFpState {
public:
#if defined(__x86_64__) || defined(_M_X64)
    // All six exceptions masked (bits 7-12), round to nearest (bits 13-14 clear), flush-to-zero
    // (bit 15) and denormals-are-zero (bit 6) off, no status flag.
    static constexpr unsigned kDefaultMxcsr = 0x1F80;

    DefaultFpState() : saved_(_mm_getcsr()) { _mm_setcsr(kDefaultMxcsr); }
    ~DefaultFpState() { _mm_setcsr(saved_); }

private:
    unsigned saved_;
#elif defined(__aarch64__) && defined(__GNUC__)
    DefaultFpState() : fpcr_(read_fpcr()), fpsr_(read_fpsr()) { write_fpcr(0); }
    ~DefaultFpState()
    {
        write_fpcr(fpcr_);
        write_fpsr(fpsr_);
    }

private:
    // The "memory" clobbers keep the compiler from moving the encoders' work across them.
    static uint64_t read_fpcr()
    {
        uint64_t v;
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(v) : : "memory");
        return v;
    }
    static uint64_t read_fpsr()
    {
        uint64_t v;
        __asm__ __volatile__("mrs %0, fpsr" : "=r"(v) : : "memory");
        return v;
    }
    static void write_fpcr(uint64_t v) { __asm__ __volatile__("msr fpcr, %0" : : "r"(v) : "memory"); }
    static void write_fpsr(uint64_t v) { __asm__ __volatile__("msr fpsr, %0" : : "r"(v) : "memory"); }

    uint64_t fpcr_, fpsr_;
#elif defined(__wasm__)
    DefaultFpState() {}
#else
    DefaultFpState()
    {
        std::fegetenv(&saved_);
        std::fesetenv(FE_DFL_ENV);
    }
    ~DefaultFpState() { std::fesetenv(&saved_); }

private:
    std::fenv_t saved_;
#endif

public:
    DefaultFpState(const DefaultFpState&) = delete;
    DefaultFpState& operator=(const DefaultFpState&) = delete;
};

} // namespace bcforge
