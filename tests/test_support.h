// Small helpers shared by the tests: hex strings, a seeded generator, block builders.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bcforge_test {

// The kernel tests' runs of random blocks (a million or two each) take minutes under an
// instruction-set emulator (qemu-user runs the cross builds' tests some 30 times slower): there
// each run takes one block in kRandomRunDivisor. Every structured and exhaustive case, and
// every whole-image comparison, runs in full everywhere.
#if defined(BCFORGE_TESTS_EMULATED)
constexpr int kRandomRunDivisor = 8;
#else
constexpr int kRandomRunDivisor = 1;
#endif

inline std::vector<uint8_t> from_hex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    unsigned value = 0;
    int digits = 0;
    for (char ch : text) {
        int d = -1;
        if (ch >= '0' && ch <= '9') d = ch - '0';
        else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
        if (d < 0) continue;
        value = value * 16 + unsigned(d);
        if (++digits == 2) {
            bytes.push_back(uint8_t(value));
            value = 0;
            digits = 0;
        }
    }
    return bytes;
}

inline std::string to_hex(const uint8_t* bytes, size_t count)
{
    std::string text;
    char buf[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
        text += buf;
    }
    return text;
}

template <size_t N>
std::string to_hex(const std::array<uint8_t, N>& bytes) { return to_hex(bytes.data(), N); }
inline std::string to_hex(const std::vector<uint8_t>& bytes) { return to_hex(bytes.data(), bytes.size()); }

// splitmix64: fast, seedable, identical on every platform.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t below(uint32_t n) { return uint32_t(next() % n); }
    uint8_t byte() { return uint8_t(next()); }

private:
    uint64_t state_;
};

// FNV-1a, 64 bits: the whole-image goldens and the logs' image hashes.
inline uint64_t fnv1a(const uint8_t* bytes, size_t count)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < count; ++i)
        h = (h ^ bytes[i]) * 0x100000001b3ull;
    return h;
}
inline uint64_t fnv1a(const std::vector<uint8_t>& bytes) { return fnv1a(bytes.data(), bytes.size()); }

// A block of 16 texels with C channels each, built texel by texel.
template <int C>
using Texels = std::array<uint8_t, 16 * C>;

template <int C>
Texels<C> uniform_block(std::array<uint8_t, C> texel)
{
    Texels<C> b{};
    for (int k = 0; k < 16; ++k)
        for (int c = 0; c < C; ++c)
            b[C * k + c] = texel[c];
    return b;
}

// Two texels taking turns: even texel numbers get `even`, odd ones `odd`.
template <int C>
Texels<C> alternating_block(std::array<uint8_t, C> even, std::array<uint8_t, C> odd)
{
    Texels<C> b{};
    for (int k = 0; k < 16; ++k)
        for (int c = 0; c < C; ++c)
            b[C * k + c] = k % 2 ? odd[c] : even[c];
    return b;
}

// Pure colours by number: bit c of the number sets channel c to 255, a clear bit gives 0.
template <int C>
Texels<C> pure_colour_block(const std::array<int, 16>& numbers)
{
    Texels<C> b{};
    for (int k = 0; k < 16; ++k)
        for (int c = 0; c < C; ++c)
            b[C * k + c] = (numbers[k] >> c) & 1 ? 255 : 0;
    return b;
}

// Random and structured blocks that reach every path of an encoder: noise, narrow ranges
// around a base colour (near-solid), two-colour mixes, pure colours, outliers.
template <int C>
Texels<C> varied_block(Rng& rng)
{
    Texels<C> b{};
    switch (rng.below(6)) {
    case 0:  // uniform noise
        for (auto& v : b) v = rng.byte();
        break;
    case 1: {  // a narrow range around a random base
        const int spread = int(rng.below(8));
        for (int c = 0; c < C; ++c) {
            const int base = int(rng.below(256 - spread));
            for (int k = 0; k < 16; ++k)
                b[C * k + c] = uint8_t(base + int(rng.below(uint32_t(spread + 1))));
        }
        break;
    }
    case 2: {  // two colours mixed
        uint8_t a[C], z[C];
        for (int c = 0; c < C; ++c) { a[c] = rng.byte(); z[c] = rng.byte(); }
        for (int k = 0; k < 16; ++k) {
            const bool pick = rng.below(2) != 0;
            for (int c = 0; c < C; ++c) b[C * k + c] = pick ? a[c] : z[c];
        }
        break;
    }
    case 3:  // pure colours: extremes, zero ranges in some channels
        for (int k = 0; k < 16; ++k) {
            const uint32_t n = rng.below(1u << C);
            for (int c = 0; c < C; ++c) b[C * k + c] = (n >> c) & 1 ? 255 : 0;
        }
        break;
    case 4: {  // a flat block with one outlier
        for (int c = 0; c < C; ++c) {
            const uint8_t v = rng.byte();
            for (int k = 0; k < 16; ++k) b[C * k + c] = v;
        }
        const int k = int(rng.below(16));
        for (int c = 0; c < C; ++c) b[C * k + c] = rng.byte();
        break;
    }
    default: {  // a smooth gradient
        for (int c = 0; c < C; ++c) {
            const int start = rng.byte(), step = int(rng.below(33)) - 16;
            for (int k = 0; k < 16; ++k) {
                const int v = start + step * ((k & 3) + (k >> 2));
                b[C * k + c] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
        break;
    }
    }
    return b;
}

} // namespace bcforge_test
