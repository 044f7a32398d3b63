// The loops of mip_rows.h, written once; each mip_rows_*.cpp compiles them for its instruction
// set. The compiler vectorises across the lanes of a group (and across a row going down), never
// across the taps of one sum: without fast-math it may not reorder a sum. Everything here has
// internal linkage, so that no file's instructions stand in for another's.
#pragma once

#include "mip_rows.h"

#include <algorithm>

namespace bcforge::tools {
namespace {
namespace mip_rows_impl {

#if defined(__GNUC__) || defined(__clang__)
// The floats of one texel of a group of rows, in vectors of the compiler's of the widest
// register this file is compiled for (each operation is the lanes' own).
#if defined(__AVX512F__)
typedef float Vector __attribute__((vector_size(64)));
#elif defined(__AVX__)
typedef float Vector __attribute__((vector_size(32)));
#else
typedef float Vector __attribute__((vector_size(16)));
#endif
constexpr int kVectorsPerTexel = int(kFilterLanes * sizeof(float) / sizeof(Vector));
struct GroupLanes {
    Vector v[kVectorsPerTexel];
};

inline void add_tap(GroupLanes& acc, float weight, const float* texel)
{
    for (int i = 0; i < kVectorsPerTexel; ++i) {
        Vector t;
        __builtin_memcpy(&t, texel + i * int(sizeof(Vector) / sizeof(float)), sizeof t);
        acc.v[i] += weight * t;
    }
}

// Destination texel d of each row of the group, to that row.
inline void store_lanes(float* const* rows, size_t d, const GroupLanes& acc)
{
    float lanes[kFilterLanes];
    __builtin_memcpy(lanes, &acc, sizeof lanes);
    for (int r = 0; r < kFilterRows; ++r) __builtin_memcpy(rows[r] + 4 * d, lanes + 4 * r, 4 * sizeof(float));
}

// `Texels` destination texels at once: independent sums that keep the adders busy. (Named
// sums, not an array, so that they stay in registers.)
template <int Texels>
inline void across_texels(const float* src, const uint32_t* first, const float* weights, uint32_t taps, float* const* rows, size_t d);

template <>
inline void across_texels<1>(const float* src, const uint32_t* first, const float* weights, uint32_t taps, float* const* rows, size_t d)
{
    GroupLanes a = {};
    const float* s = src + size_t(first[0]) * kFilterLanes;
    for (uint32_t k = 0; k < taps; ++k) add_tap(a, weights[k], s + size_t(k) * kFilterLanes);
    store_lanes(rows, d, a);
}

template <>
inline void across_texels<2>(const float* src, const uint32_t* first, const float* weights, uint32_t taps, float* const* rows, size_t d)
{
    GroupLanes a = {}, b = {};
    const float *sa = src + size_t(first[0]) * kFilterLanes, *sb = src + size_t(first[1]) * kFilterLanes;
    const float *wa = weights, *wb = weights + taps;
    for (uint32_t k = 0; k < taps; ++k) {
        add_tap(a, wa[k], sa + size_t(k) * kFilterLanes);
        add_tap(b, wb[k], sb + size_t(k) * kFilterLanes);
    }
    store_lanes(rows, d, a);
    store_lanes(rows, d + 1, b);
}

template <>
inline void across_texels<4>(const float* src, const uint32_t* first, const float* weights, uint32_t taps, float* const* rows, size_t d)
{
    GroupLanes a = {}, b = {}, c = {}, e = {};
    const float *sa = src + size_t(first[0]) * kFilterLanes, *sb = src + size_t(first[1]) * kFilterLanes;
    const float *sc = src + size_t(first[2]) * kFilterLanes, *sd = src + size_t(first[3]) * kFilterLanes;
    const float *wa = weights, *wb = weights + taps, *wc = weights + 2 * size_t(taps), *wd = weights + 3 * size_t(taps);
    for (uint32_t k = 0; k < taps; ++k) {
        const size_t at = size_t(k) * kFilterLanes;
        add_tap(a, wa[k], sa + at);
        add_tap(b, wb[k], sb + at);
        add_tap(c, wc[k], sc + at);
        add_tap(e, wd[k], sd + at);
    }
    store_lanes(rows, d, a);
    store_lanes(rows, d + 1, b);
    store_lanes(rows, d + 2, c);
    store_lanes(rows, d + 3, e);
}
#else
template <int Texels>
inline void across_texels(const float* src, const uint32_t* first, const float* weights, uint32_t taps, float* const* rows, size_t d)
{
    float acc[Texels][kFilterLanes] = {};
    for (uint32_t k = 0; k < taps; ++k)
        for (int j = 0; j < Texels; ++j) {
            const float w = weights[size_t(j) * taps + k];
            const float* t = src + (size_t(first[j]) + k) * kFilterLanes;
            for (int i = 0; i < kFilterLanes; ++i) acc[j][i] += w * t[i];
        }
    for (int j = 0; j < Texels; ++j)
        for (int i = 0; i < kFilterLanes; ++i) rows[i / 4][4 * (d + size_t(j)) + size_t(i % 4)] = acc[j][i];
}
#endif

template <int Texels>
void across(const float* src, const uint32_t* first, const float* weights, uint32_t taps, uint32_t count, float* const* rows)
{
    uint32_t d = 0;
    for (; d + Texels <= count; d += Texels) across_texels<Texels>(src, first + d, weights + size_t(d) * taps, taps, rows, d);
    for (; d < count; ++d) across_texels<1>(src, first + d, weights + size_t(d) * taps, taps, rows, d);
}

// A stretch of the row at a time, so that it stays in the first-level cache over the taps.
inline void down(const float* const* rows, const float* weights, uint32_t taps, size_t length, float* out)
{
    constexpr size_t kStretch = 1024;
    for (size_t begin = 0; begin < length; begin += kStretch) {
        const size_t n = std::min(kStretch, length - begin);
        float* o = out + begin;
        for (size_t i = 0; i < n; ++i) o[i] = 0.0f;
        for (uint32_t k = 0; k < taps; ++k) {
            const float w = weights[k];
            const float* r = rows[k] + begin;
            for (size_t i = 0; i < n; ++i) o[i] += w * r[i];
        }
    }
}

} // namespace mip_rows_impl
} // namespace
} // namespace bcforge::tools
