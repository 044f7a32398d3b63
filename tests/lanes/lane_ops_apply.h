// The one body of every lane_ops_<set>.cpp: a LaneOp applied with wrapper V. Included only by
// those files, after the wrapper's header; everything here has internal linkage.
#pragma once

#include "lane_ops.h"

namespace bcforge_test {
namespace {

// Turns a run-time operation code and byte pointers into one call on wrapper V, so the same body
// serves each register width. Control enters at apply, which handles the operations with special
// operands itself, sends immediate shifts to shift and leaves the remaining codes to two. Data
// goes from bytes to a register through load, and back through store, with floats carried as their
// bit patterns. No state is kept between calls: operands come in through LaneArgs, and the result
// leaves through its out buffer or, for the mask operations, its bits field.
template <class V>
struct LaneOps {
    using F = typename V::F;
    using I = typename V::I;
    // The register width follows from the number of 16-byte parts: kHalves of 1 gives 16 bytes, 2
    // gives 32 and 4 gives 64. Buffers passed as a register must hold at least this many bytes.
    static constexpr int kBytes = 16 * V::kHalves;

    // A whole register from (or to) consecutive bytes: its 16-byte parts 16 bytes apart.
    static I load(const uint8_t* p) { return V::load_halves(p, p + 16); }
    // Floats are loaded as integers and reinterpreted, so NaNs, signed zeros and subnormals arrive
    // with their bits unchanged.
    static F load_f(const uint8_t* p) { return V::as_float(load(p)); }
    static void store(uint8_t* p, I v) { V::store_halves(p, p + 16, v); }
    static void store(uint8_t* p, F v) { store(p, V::as_int(v)); }

    // Copies sizeof(T) bytes instead of casting the pointer, because p is a plain byte pointer
    // with no promise of T's alignment. The builtin needs no standard header here.
    template <class T>
    static T scalar(const uint8_t* p)
    {
        T v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    }

    // Shifts take their count as a template argument: count N is found by walking N up.
    template <int N = 0>
    static I shift(LaneOp op, I a, int count)
    {
        // Ends the recursion at compile time: without this bound, shift<N + 1> would be
        // instantiated without end. A count outside 0 to 31 walks up to N = 32 and yields zeros.
        if constexpr (N < 32) {
            // A count of 5 passes through shift<0> to shift<4> and stops in shift<5>, where N can
            // serve as the immediate.
            if (count != N)
                return shift<N + 1>(op, a, count);
            // The 16-bit shifts are instantiated for N of 0 to 15 only. A 16-bit operation with
            // count 20 skips this block, matches nothing in the next switch and gives zeros.
            if constexpr (N < 16) {
                switch (op) {
                case LaneOp::sll16: return V::template sll16<N>(a);
                case LaneOp::srl16: return V::template srl16<N>(a);
                case LaneOp::sra16: return V::template sra16<N>(a);
                default: break;
                }
            }
            switch (op) {
            case LaneOp::sll32: return V::template sll32<N>(a);
            case LaneOp::srl32: return V::template srl32<N>(a);
            case LaneOp::sra32: return V::template sra32<N>(a);
            default: break;
            }
        }
        return V::zero();
    }

    // Integer operations return from the first switch, so only the float ones get as far as the
    // reinterpretation below it.
    static I two(LaneOp op, I a, I b)
    {
        switch (op) {
        case LaneOp::add8: return V::add8(a, b);
        case LaneOp::sub8: return V::sub8(a, b);
        case LaneOp::min_u8: return V::min_u8(a, b);
        case LaneOp::max_u8: return V::max_u8(a, b);
        case LaneOp::avg_u8: return V::avg_u8(a, b);
        case LaneOp::cmpeq8: return V::cmpeq8(a, b);
        case LaneOp::cmpgt8: return V::cmpgt8(a, b);
        case LaneOp::and_: return V::and_(a, b);
        case LaneOp::andnot: return V::andnot(a, b);
        case LaneOp::or_: return V::or_(a, b);
        case LaneOp::xor_: return V::xor_(a, b);
        case LaneOp::add16: return V::add16(a, b);
        case LaneOp::sub16: return V::sub16(a, b);
        case LaneOp::min16: return V::min16(a, b);
        case LaneOp::mulhrs16: return V::mulhrs16(a, b);
        case LaneOp::madd8: return V::madd8(a, b);
        case LaneOp::mulhi_u16: return V::mulhi_u16(a, b);
        case LaneOp::pack_u8: return V::pack_u8(a, b);
        case LaneOp::add32: return V::add32(a, b);
        case LaneOp::sub32: return V::sub32(a, b);
        case LaneOp::mullo32: return V::mullo32(a, b);
        case LaneOp::min32: return V::min32(a, b);
        case LaneOp::max32: return V::max32(a, b);
        case LaneOp::cmpgt32: return V::cmpgt32(a, b);
        case LaneOp::cmpeq32: return V::cmpeq32(a, b);
        case LaneOp::madd16: return V::madd16(a, b);
        case LaneOp::shuffle8: return V::shuffle8(a, b);
        case LaneOp::unpacklo8: return V::unpacklo8(a, b);
        case LaneOp::unpackhi8: return V::unpackhi8(a, b);
        case LaneOp::unpacklo16: return V::unpacklo16(a, b);
        case LaneOp::unpackhi16: return V::unpackhi16(a, b);
        case LaneOp::unpacklo32: return V::unpacklo32(a, b);
        case LaneOp::unpackhi32: return V::unpackhi32(a, b);
        case LaneOp::unpacklo64: return V::unpacklo64(a, b);
        case LaneOp::unpackhi64: return V::unpackhi64(a, b);
        default: break;
        }
        const F x = V::as_float(a), y = V::as_float(b);
        switch (op) {
        case LaneOp::add: return V::as_int(V::add(x, y));
        case LaneOp::sub: return V::as_int(V::sub(x, y));
        case LaneOp::mul: return V::as_int(V::mul(x, y));
        case LaneOp::div: return V::as_int(V::div(x, y));
        case LaneOp::min: return V::as_int(V::min(x, y));
        case LaneOp::max: return V::as_int(V::max(x, y));
        case LaneOp::cmp_lt: return V::as_int(V::cmp_lt(x, y));
        case LaneOp::cmp_gt: return V::as_int(V::cmp_gt(x, y));
        case LaneOp::cmp_ge: return V::as_int(V::cmp_ge(x, y));
        case LaneOp::and_f: return V::as_int(V::and_f(x, y));
        default: return V::zero();
        }
    }

    // Each case loads just the operands it uses, so unused pointers may stay null. The default
    // case loads both a and b, and any code without a case of its own needs both.
    static void apply(LaneOp op, LaneArgs& x)
    {
        switch (op) {
        case LaneOp::sqrt: return store(x.out, V::sqrt(load_f(x.a)));
        case LaneOp::to_float: return store(x.out, V::to_float(load(x.a)));
        case LaneOp::truncate: return store(x.out, V::truncate(load_f(x.a)));
        case LaneOp::blend8: return store(x.out, V::blend8(load(x.a), load(x.b), load(x.c)));
        case LaneOp::blend: return store(x.out, V::blend(load_f(x.a), load_f(x.b), load_f(x.c)));
        case LaneOp::madd16_sum: return store(x.out, V::madd16_sum(load(x.a), load(x.b), load(x.c), load(x.d)));
        case LaneOp::sll16:
        case LaneOp::srl16:
        case LaneOp::sra16:
        case LaneOp::sll32:
        case LaneOp::srl32:
        case LaneOp::sra32: return store(x.out, shift(op, load(x.a), x.count));
        // The step through uint32_t keeps a negative int from being sign-extended into the upper
        // half of bits.
        case LaneOp::mask_bits: x.bits = uint64_t(uint32_t(V::mask_bits(load_f(x.a)))); return;
        // A 32-byte register with every top bit set gives an int of -1; through uint32_t that
        // becomes 0xFFFFFFFF and not 64 ones. A 64-byte register has 64 mask bits, which the same
        // step would cut in half.
        case LaneOp::mask_bits8:
            // Unsigned in the width the wrapper has (pmovmskb's int holds 16 or 32 bits).
            x.bits = kBytes == 64 ? uint64_t(V::mask_bits8(load(x.a))) : uint64_t(uint32_t(V::mask_bits8(load(x.a))));
            return;
        case LaneOp::load_halves: return store(x.out, V::load_halves(x.a, x.a + x.count));
        // Here count is the distance in bytes between parts, so out must reach (kHalves - 1) *
        // count + 16 bytes: 76 for four parts 20 apart.
        case LaneOp::store_halves: return V::store_halves(x.out, x.out + x.count, load(x.a));
        case LaneOp::broadcast_half: return store(x.out, V::broadcast_half(x.a));
        case LaneOp::set1: return store(x.out, V::set1(scalar<float>(x.a)));
        case LaneOp::set1_32: return store(x.out, V::set1_32(scalar<int32_t>(x.a)));
        case LaneOp::set1_16: return store(x.out, V::set1_16(scalar<int16_t>(x.a)));
        case LaneOp::set1_8: return store(x.out, V::set1_8(scalar<int8_t>(x.a)));
        case LaneOp::zero: return store(x.out, V::zero());
        case LaneOp::zero_f: return store(x.out, V::zero_f());
        default: return store(x.out, two(op, load(x.a), load(x.b)));
        }
    }
};

} // namespace
} // namespace bcforge_test
