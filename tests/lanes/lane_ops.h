// Every operation of a lane wrapper behind one plain function per instruction set, for
// lanes_test.cpp. Each lane_ops_<set>.cpp is built with its instruction set's flags and holds
// nothing else: no GoogleTest, no standard-library template, nothing that runs before main.
// So the test program runs none of those instructions until a test has found that the
// processor has them, and the linker can never take an AVX-512 copy of a shared inline
// function for the test's baseline code.
#pragma once

#include <cstdint>

namespace bcforge_test {

enum class LaneOp : int {
    // Two operands: out = op(a, b).
    add8, sub8, min_u8, max_u8, avg_u8, cmpeq8, cmpgt8,
    and_, andnot, or_, xor_,
    add16, sub16, min16, mulhrs16, madd8, mulhi_u16, pack_u8,
    add32, sub32, mullo32, min32, max32, cmpgt32, cmpeq32, madd16,
    shuffle8, unpacklo8, unpackhi8, unpacklo16, unpackhi16, unpacklo32, unpackhi32, unpacklo64, unpackhi64,
    add, sub, mul, div, min, max, cmp_lt, cmp_gt, cmp_ge, and_f,
    // One operand.
    sqrt, to_float, truncate,
    // Three: blend8(a, b, c), blend(a, b, c) (c the mask).
    blend8, blend,
    // Four: madd16_sum(a, b, c, d).
    madd16_sum,
    // a shifted by count (16-bit lanes: 0-15, 32-bit lanes: 0-31).
    sll16, srl16, sra16, sll32, srl32, sra32,
    // bits = the mask bits of a.
    mask_bits, mask_bits8,
    // A register from the parts at a + h * count; stored back to out + h * count; the 16
    // bytes at a in every part.
    load_halves, store_halves, broadcast_half,
    // A value from the first bytes of a in every lane; zeros.
    set1, set1_32, set1_16, set1_8, zero, zero_f,
};

struct LaneArgs {
    const uint8_t* a = nullptr;
    const uint8_t* b = nullptr;
    const uint8_t* c = nullptr;
    const uint8_t* d = nullptr;
    int count = 0;
    uint8_t* out = nullptr;  // a register's bytes (store_halves: the parts' buffer)
    uint64_t bits = 0;
};

// The widest register is 64 bytes; a lane_ops function reads and writes its own width.
constexpr int kMaxRegisterBytes = 64;

void run_lane_op_sse41(LaneOp op, LaneArgs& args);   // lane_ops_sse41.cpp
void run_lane_op_avx2(LaneOp op, LaneArgs& args);    // lane_ops_avx2.cpp
void run_lane_op_avx512(LaneOp op, LaneArgs& args);  // lane_ops_avx512.cpp
void run_lane_op_neon(LaneOp op, LaneArgs& args);    // lane_ops_neon.cpp
void run_lane_op_simd128(LaneOp op, LaneArgs& args); // lane_ops_simd128.cpp

} // namespace bcforge_test
