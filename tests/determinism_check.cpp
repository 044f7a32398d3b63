// Encodes a fixed set of images with every entry point on whatever thread team the environment
// gives (OMP_NUM_THREADS, OMP_DYNAMIC, ...), then again on one thread with the scalar path, and
// fails unless every byte agrees. Run by several tests with different environments; the images
// include ones with fewer block rows than threads. Prints one hash per image for the log.
#include <omp.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image_cases.h"

using namespace bcforge_test;

namespace {

struct Output {
    std::string what;
    const ImageFormat* format;
    size_t image;
    int32_t width, height, threshold;
    std::vector<uint8_t> bytes;
};

} // namespace

int main()
{
    if (const char* env = std::getenv("OMP_NUM_THREADS")) {
        if (omp_get_max_threads() != std::atoi(env)) {
            std::printf("FAIL: OMP_NUM_THREADS=%s but the runtime offers %d threads\n", env, omp_get_max_threads());
            return 1;
        }
    }
    std::printf("threads: %d (dynamic %d)\n", omp_get_max_threads(), omp_get_dynamic());
    for (const Path& p : level_paths())
        if (!bcforge::simd_level_supported(p.level))
            std::printf("skipped level %s: this processor lacks it\n", p.name);

    // One block row, two, three (fewer than most teams), and larger odd shapes.
    const int32_t sizes[][2] = {{4, 4}, {64, 4}, {260, 8}, {36, 12}, {52, 148}, {1027, 13}, {8, 60}, {201, 97}};
    std::vector<std::vector<uint8_t>> images;
    std::vector<Output> outputs;
    for (const ImageFormat& f : image_formats()) {
        for (const auto& s : sizes) {
            const int32_t w = s[0], h = s[1];
            images.push_back(test_image(w, h, f.texel_bytes, uint64_t(w) * 131 + uint64_t(h)));
            const std::vector<uint8_t>& img = images.back();
            const size_t n = output_bytes(f, w, h);
            const auto add = [&](std::string what, int32_t t, auto&& encode) {
                std::vector<uint8_t> out(n);
                encode(out.data());
                outputs.push_back({std::string(f.name) + " " + std::to_string(w) + "x" + std::to_string(h) + " " + what,
                                   &f, images.size() - 1, w, h, t, std::move(out)});
            };
            add("plain", 0, [&](uint8_t* d) { f.plain(img.data(), w, h, d); });
            add("ex 20", 20, [&](uint8_t* d) { f.ex(img.data(), w, h, 20, d); });
            for (const auto level : simd_levels())
                add("level " + std::to_string(int(level)), -1, [&](uint8_t* d) { f.image(level, img.data(), w, h, -1, d); });
        }
    }

    omp_set_dynamic(0);
    omp_set_num_threads(1);
    int failures = 0;
    for (const Output& o : outputs) {
        std::vector<uint8_t> want(o.bytes.size());
        o.format->image(bcforge::SimdLevel::scalar, images[o.image].data(), o.width, o.height, o.threshold, want.data());
        const bool same = want == o.bytes;
        failures += !same;
        std::printf("%-28s %016llx%s\n", o.what.c_str(), (unsigned long long)fnv1a(o.bytes),
                    same ? "" : "  FAIL: differs from one thread on the scalar path");
    }
    std::printf("%s: %zu outputs, %d differ\n", failures ? "FAIL" : "ok", outputs.size(), failures);
    return failures ? 1 : 0;
}
