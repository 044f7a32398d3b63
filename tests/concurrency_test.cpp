// Calls from several host threads at once, each of a different function on a different image,
// each with its own OpenMP team, give exactly the bytes of the same calls made one at a time:
// the exports (on the widest level) beside one level's entry point, a test for each level
// (skipped where this processor lacks it).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "image_cases.h"

using namespace bcforge_test;

namespace {

struct Job {
    // One call with its input bound in. The want bytes are filled before any thread starts and
    // only read after that; mismatches is written by the job's own thread and read after the join,
    // so neither needs a lock.
    std::string name;
    std::function<void(uint8_t*)> run;
    size_t out_bytes;
    std::vector<uint8_t> want;
    int mismatches = 0;
};

class ConcurrentCallers : public testing::TestWithParam<Path> {
protected:
    void SetUp() override { BCFORGE_SKIP_UNSUPPORTED(GetParam()); }
};

TEST_P(ConcurrentCallers, GetTheBytesOfOneAtATimeCalls)
{
    const bcforge::SimdLevel level = GetParam().level;
    const int32_t sizes[][2] = {{256, 96}, {132, 60}, {64, 4}, {1027, 13}, {44, 200}, {96, 96}};
    std::vector<std::vector<uint8_t>> images;
    std::vector<Job> jobs;
    int n = 0;
    for (const ImageFormat& f : image_formats()) {
        std::vector<std::function<void(const uint8_t*, int32_t, int32_t, uint8_t*)>> calls = {
            [&f](const uint8_t* s, int32_t w, int32_t h, uint8_t* d) { f.plain(s, w, h, d); },
            [&f](const uint8_t* s, int32_t w, int32_t h, uint8_t* d) { f.ex(s, w, h, 30, d); },
        };
        for (const int32_t threshold : {-1, 12})
            calls.push_back([&f, level, threshold](const uint8_t* s, int32_t w, int32_t h, uint8_t* d) {
                f.image(level, s, w, h, threshold, d);
            });
        for (size_t c = 0; c < calls.size(); ++c, ++n) {
            const int32_t w = sizes[n % 6][0], h = sizes[n % 6][1];
            images.push_back(test_image(w, h, f.texel_bytes, uint64_t(n) + 100));
            jobs.push_back({std::string(f.name) + " call " + std::to_string(c),
                            [call = calls[c], w, h, img = images.size() - 1, &images](uint8_t* d) {
                                call(images[img].data(), w, h, d);
                            },
                            output_bytes(f, w, h), {}, 0});
        }
    }

    for (Job& job : jobs) {
        job.want.resize(job.out_bytes);
        job.run(job.want.data());
    }

    std::vector<std::thread> threads;
    for (Job& job : jobs) {
        threads.emplace_back([&job] {
            std::vector<uint8_t> got(job.out_bytes);
            for (int round = 0; round < 8; ++round) {
                std::fill(got.begin(), got.end(), uint8_t(round));
                job.run(got.data());
                job.mismatches += got != job.want;
            }
        });
    }
    for (auto& t : threads) t.join();
    for (const Job& job : jobs)
        EXPECT_EQ(job.mismatches, 0) << job.name;
}

INSTANTIATE_TEST_SUITE_P(Levels, ConcurrentCallers, testing::ValuesIn(level_paths()),
                         [](const testing::TestParamInfo<Path>& info) { return std::string(info.param.name); });

} // namespace
