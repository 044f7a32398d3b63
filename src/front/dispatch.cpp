// The one place that picks an instruction set. On x86-64 the processor is asked once, on the
// first call that needs to know (CPUID for the instructions, XCR0 for whether the operating
// system saves the 256- and 512-bit registers), and the answer is kept for the life of the
// process: where a hypervisor intercepts CPUID each question costs microseconds, more than a
// small image's whole encode. The library asks by itself rather than through the compiler
// runtime's processor flags, whose initialiser would be linked in and run when the library is
// loaded: nothing of the library's runs then. NEON is part of every AArch64 processor; a
// WebAssembly module with SIMD128 kernels loads only where the engine has SIMD128. Builds without
// kernels always encode one block at a time.
#include "dispatch.h"

#if defined(BCFORGE_X86_KERNELS)
#include <atomic>

#include <cpuid.h>
#endif

namespace bcforge {
namespace {

#if defined(BCFORGE_X86_KERNELS)
// A set of levels: bit n for SimdLevel n.
constexpr unsigned level_bit(SimdLevel level) { return 1u << int(level); }

// CPUID leaf 1, ECX.
constexpr unsigned kSse41 = 1u << 19, kOsXsave = 1u << 27, kAvx = 1u << 28;
// CPUID leaf 7, subleaf 0, EBX and ECX.
constexpr unsigned kAvx2 = 1u << 5, kAvx512F = 1u << 16, kAvx512Dq = 1u << 17, kAvx512Bw = 1u << 30,
                   kAvx512Vl = 1u << 31;
constexpr unsigned kAvx512Vnni = 1u << 11;
// XCR0: the register state the operating system saves on a context switch.
constexpr uint64_t kXmmYmmState = 0x6;  // SSE and AVX
constexpr uint64_t kZmmState = 0xE0;    // AVX-512: opmask, upper halves of ZMM0-15, ZMM16-31

uint64_t read_xcr0()
{
    uint32_t low, high;
    __asm__ __volatile__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return uint64_t(high) << 32 | low;
}

// The x86 levels this processor and its operating system can run, each with the ones below it
// (a wide level hands the end of a row to the narrower kernels).
unsigned detect_x86_levels()
{
    unsigned set = level_bit(SimdLevel::scalar);
    unsigned eax, ebx, ecx, edx;
    const unsigned max_leaf = __get_cpuid_max(0, nullptr);
    if (max_leaf < 1)
        return set;
    __cpuid(1, eax, ebx, ecx, edx);
    if ((ecx & kSse41) == 0)
        return set;
    set |= level_bit(SimdLevel::sse41);
    if ((ecx & (kOsXsave | kAvx)) != (kOsXsave | kAvx) || max_leaf < 7)
        return set;
    const uint64_t xcr0 = read_xcr0();
    if ((xcr0 & kXmmYmmState) != kXmmYmmState)
        return set;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    if ((ebx & kAvx2) == 0)
        return set;
    set |= level_bit(SimdLevel::avx2);
    constexpr unsigned kAvx512 = kAvx512F | kAvx512Dq | kAvx512Bw | kAvx512Vl;
    if ((ebx & kAvx512) == kAvx512 && (ecx & kAvx512Vnni) != 0 && (xcr0 & kZmmState) == kZmmState)
        set |= level_bit(SimdLevel::avx512);
    return set;
}

// 0 until the first call has asked. Threads that ask at the same time all store the same
// answer, so relaxed order suffices: on x86-64 a plain load and store, no lock and no fence.
std::atomic<unsigned> g_x86_levels{0};

unsigned x86_levels()
{
    unsigned set = g_x86_levels.load(std::memory_order_relaxed);
    if (set == 0) {
        set = detect_x86_levels();
        g_x86_levels.store(set, std::memory_order_relaxed);
    }
    return set;
}
#endif

} // namespace

bool simd_level_supported(SimdLevel level)
{
    switch (level) {
    case SimdLevel::scalar:
        return true;
#if defined(BCFORGE_X86_KERNELS)
    case SimdLevel::sse41:
    case SimdLevel::avx2:
    case SimdLevel::avx512:
        return (x86_levels() & level_bit(level)) != 0;
#endif
#if defined(BCFORGE_NEON_KERNELS)
    case SimdLevel::neon:
        return true;
#endif
#if defined(BCFORGE_SIMD128_KERNELS)
    case SimdLevel::simd128:
        return true;
#endif
    default:
        return false;
    }
}

SimdLevel best_simd_level()
{
    SimdLevel best = SimdLevel::scalar;
    for (const SimdLevel level : kSimdLevels)  // narrowest first
        if (simd_level_supported(level))
            best = level;
    return best;
}

} // namespace bcforge
