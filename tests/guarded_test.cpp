// Every entry point, on every SIMD path, given exactly the bytes a caller must provide (the
// least source, the exact output) flush against an inaccessible page: a read or write one byte
// outside them faults. Each output byte must be written, and equal the scalar result computed
// from ordinary buffers. One test per format, flush and path (the exports, or one level, which
// is skipped where this processor lacks it).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "guarded_buffer.h"
#include "image_cases.h"

namespace bcforge_test {
inline void PrintTo(GuardedBuffer::Flush f, std::ostream* os)
{
    *os << (f == GuardedBuffer::Flush::end ? "flush with the page after" : "flush with the page before");
}
} // namespace bcforge_test

using namespace bcforge_test;

namespace {

using Flush = GuardedBuffer::Flush;

struct Size {
    int32_t width, height;
};

std::vector<Size> guarded_sizes()
{
    std::vector<Size> sizes = {
        {4, 4},   {5, 7},  {13, 9}, {1027, 5}, {3, 1000}, {1000, 3}, {7, 4},  {4, 17},
        {8, 8},   {0, 0},  {-8, 8}, {8, -8},   {2, 2},    {129, 13}, {36, 45}, {260, 8},
    };
    // One block row and a partial one, for every count of leftover blocks after 4-, 8- and
    // 16-lane batches, with and without partial edge columns; then up to two 32-block batches
    // and every count after them.
    for (int32_t w = 4; w <= 72; ++w) sizes.push_back({w, 6});
    for (int32_t cols = 19; cols <= 95; ++cols) sizes.push_back({4 * cols + cols % 4, 6});
    return sizes;
}

class Guarded : public ::testing::TestWithParam<std::tuple<ImageFormat, Flush, Path>> {
protected:
    void SetUp() override { BCFORGE_SKIP_UNSUPPORTED(std::get<2>(GetParam())); }
};

TEST_P(Guarded, TouchesOnlyItsBuffersAndWritesEveryOutputByte)
{
    const ImageFormat& f = std::get<0>(GetParam());
    const Flush flush = std::get<1>(GetParam());
    const Path path = std::get<2>(GetParam());
    const int32_t threshold = 12;

    for (const Size s : guarded_sizes()) {
        const size_t src_bytes = minimal_source_bytes(f, s.width, s.height);
        const size_t dst_bytes = output_bytes(f, s.width, s.height);
        GuardedBuffer src(src_bytes, flush);
        fill_test_image(src.data(), src_bytes, s.width, f.texel_bytes, uint64_t(s.width * 7 + s.height));

        // The reference: the scalar path over ordinary buffers.
        const std::vector<uint8_t> plain_src(src.data(), src.data() + src_bytes);
        std::vector<uint8_t> want0(dst_bytes + 1), want_t(dst_bytes + 1);
        f.image(bcforge::SimdLevel::scalar, plain_src.data(), s.width, s.height, 0, want0.data());
        f.image(bcforge::SimdLevel::scalar, plain_src.data(), s.width, s.height, threshold, want_t.data());

        struct Call {
            std::string name;
            std::function<void(uint8_t*)> run;
            const std::vector<uint8_t>* want;
        };
        std::vector<Call> calls;
        if (path.exports) {
            calls.push_back({"plain", [&](uint8_t* d) { f.plain(src.data(), s.width, s.height, d); }, &want0});
            calls.push_back({"ex", [&](uint8_t* d) { f.ex(src.data(), s.width, s.height, threshold, d); }, &want_t});
        } else {
            calls.push_back({path.name,
                             [&](uint8_t* d) { f.image(path.level, src.data(), s.width, s.height, threshold, d); },
                             &want_t});
        }

        for (const Call& call : calls) {
            // A byte left unwritten keeps its fill, and no output equals both fills.
            for (const uint8_t fill : {uint8_t(0x00), uint8_t(0xFF)}) {
                GuardedBuffer dst(dst_bytes, flush);
                std::memset(dst.data(), fill, dst_bytes);
                call.run(dst.data());
                ASSERT_EQ(0, std::memcmp(dst.data(), call.want->data(), dst_bytes))
                    << f.name << " " << call.name << " " << s.width << "x" << s.height << " fill " << int(fill);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Guarded,
                         ::testing::Combine(::testing::ValuesIn(image_formats()), ::testing::Values(Flush::end, Flush::start),
                                            ::testing::ValuesIn(all_paths())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Flush::end ? "_FlushEnd_" : "_FlushStart_") +
                                    std::get<2>(info.param).name;
                         });

} // namespace
