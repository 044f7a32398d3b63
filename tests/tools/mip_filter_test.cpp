// The mip filter against the tool's first one (reference_mip_chain.h): every byte of every
// level within 1, over the corpus and odd sizes, for every filter, colour space, alpha and
// normal-map setting; the same bytes on any team; the same floats on every instruction set.
#include "cli_support.h"
#include "image/mip_rows.h"
#include "image/mipmaps.h"
#include "reference_mip_chain.h"

#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using namespace bcforge_cli_test;

// One row of the test matrix. drop_blue is not part of MipSettings: compare acts on it by zeroing
// the source's blue before either filter sees the image.
struct Setting {
    const char* name;
    MipSettings mip;
    bool drop_blue = false;  // a two-channel normal map: z rebuilt from red and green
};

// Every combination the tool makes: BC1/BC7 colour (linear or sRGB, alpha-weighted with BC7
// alpha, alpha coverage with mipmaps), BC5 normal maps (z in blue or rebuilt).
std::vector<Setting> settings()
{
    // Gives 16 settings: 2 filters x 2 colour spaces x 3 alpha modes make 12, then 2 filters x 2
    // kinds of normal map make 4.
    std::vector<Setting> all;
    for (MipFilter filter : {MipFilter::box, MipFilter::kaiser})
        for (ColourSpace space : {ColourSpace::linear, ColourSpace::srgb})
            for (int alpha = 0; alpha < 3; ++alpha) {
                Setting s{nullptr, {}};
                s.mip.filter = filter;
                s.mip.colour_space = space;
                s.mip.alpha_weighted = alpha > 0;
                s.mip.alpha_coverage = alpha == 2 ? 0.5f : -1.0f;
                static const char* names[2][2][3] = {
                    {{"box linear", "box linear alpha", "box linear coverage"},
                     {"box srgb", "box srgb alpha", "box srgb coverage"}},
                    {{"kaiser linear", "kaiser linear alpha", "kaiser linear coverage"},
                     {"kaiser srgb", "kaiser srgb alpha", "kaiser srgb coverage"}}};
                // The comparisons turn into indices 0 or 1, so the table has to stay in the order
                // box, kaiser, then linear, srgb, then the alpha mode: kaiser, srgb and alpha 2
                // pick names[1][1][2], "kaiser srgb coverage".
                s.name = names[filter == MipFilter::kaiser][space == ColourSpace::srgb][alpha];
                all.push_back(s);
            }
    for (MipFilter filter : {MipFilter::box, MipFilter::kaiser})
        for (bool drop_blue : {false, true}) {
            Setting s{nullptr, {}, drop_blue};
            s.mip.filter = filter;
            s.mip.normal_map = true;
            s.name = filter == MipFilter::box ? (drop_blue ? "box normal rg" : "box normal rgb")
                                              : (drop_blue ? "kaiser normal rg" : "kaiser normal rgb");
            all.push_back(s);
        }
    return all;
}

// Smooth colour with noise, edges and an alpha of soft shapes: every rounding case a real
// image has, at sizes the corpus lacks.
Image synthetic(uint32_t w, uint32_t h, uint64_t seed)
{
    Image img = random_image(w, h, true, seed);
    Rng rng(seed + 1);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* t = img.rgba.data() + (size_t(y) * w + x) * 4;
            const double fx = double(x) / w, fy = double(y) / h;
            t[1] = uint8_t(std::lround(255.0 * (0.5 + 0.5 * std::sin(9.0 * fx + 4.0 * fy))));
            // Some cells of 3 x 2 texels are fully transparent. Elsewhere alpha climbs in steps of
            // 60 with a little noise: an (x + y) % 7 of 3 gives 180 to 187, while 5 and 6 pass 255
            // and are clamped, so opaque texels occur too.
            t[3] = uint8_t((x / 3 + y / 2) % 5 == 0 ? 0 : std::min<uint32_t>(255, 60 * ((x + y) % 7) + rng.below(8)));
        }
    return img;
}

struct Tally {
    uint64_t bytes = 0, differing = 0;
    int largest = 0;
};

// Runs both filters on one source and adds the outcome to tally. It returns void because the
// ASSERT macros need that; a failed one leaves compare but not the calling test, which goes on to
// the next image.
void compare(const Image& img, const Setting& s, Tally& tally, const std::string& what)
{
    Image source = img;
    if (s.drop_blue)
        for (size_t i = 2; i < source.rgba.size(); i += 4) source.rgba[i] = 0;
    const uint32_t count = full_mip_count(source.width, source.height);
    const std::vector<Image> want = bcforge_test::reference_mip_chain(source, count, s.mip);
    const std::vector<Image> got = mip_chain(source, count, s.mip);
    ASSERT_EQ(got.size(), want.size()) << what;
    // Level 0 is held to the reference byte for byte, not within 1 as the smaller levels are.
    EXPECT_EQ(got[0].rgba, want[0].rgba) << what << ": level 0 must not change";
    for (size_t l = 1; l < got.size(); ++l) {
        // Sizes are fatal checks because the byte loop below indexes both levels by got's length.
        ASSERT_EQ(got[l].width, want[l].width) << what;
        ASSERT_EQ(got[l].height, want[l].height) << what;
        ASSERT_EQ(got[l].rgba.size(), want[l].rgba.size()) << what;
        uint64_t differing = 0;
        int largest = 0;
        for (size_t i = 0; i < got[l].rgba.size(); ++i) {
            const int d = std::abs(int(got[l].rgba[i]) - int(want[l].rgba[i]));
            differing += d != 0;
            largest = std::max(largest, d);
        }
        EXPECT_LE(largest, 1) << what << " level " << l;
        tally.bytes += got[l].rgba.size();
        tally.differing += differing;
        tally.largest = std::max(tally.largest, largest);
    }
}

// Under an emulator (qemu-user) the corpus images of up to 512 x 512 only.
#if defined(BCFORGE_TESTS_EMULATED)
constexpr uint64_t kMostCorpusTexels = uint64_t(1) << 18;
#else
constexpr uint64_t kMostCorpusTexels = UINT64_MAX;
#endif

std::vector<std::pair<std::string, Image>> test_images()
{
    std::vector<std::pair<std::string, Image>> images;
    const uint32_t sizes[][2] = {{1, 1}, {1, 37}, {53, 1}, {3, 5}, {1023, 17}, {17, 1023}, {129, 67}, {640, 3}, {300, 257}};
    for (const auto& size : sizes)
        images.emplace_back(std::to_string(size[0]) + "x" + std::to_string(size[1]),
                            synthetic(size[0], size[1], size[0] * 31 + size[1]));
    const fs::path corpus = BCFORGE_CORPUS;
    std::error_code ec;
    // The error_code overload does not throw when the folder is missing, so a machine without the
    // corpus still runs the sizes above.
    if (fs::is_directory(corpus, ec)) {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(corpus))
            if (e.path().extension() == ".png") files.push_back(e.path());
        // Directory order is unspecified; sorting keeps the order of images and failures the same
        // from run to run.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            Image img;
            std::string error;
            const auto png = bytes_of(file);
            // A file that does not decode is reported as a failure without stopping the rest; one
            // over kMostCorpusTexels is left out silently.
            if (!decode_png(png.data(), png.size(), img, error)) ADD_FAILURE() << file << ": " << error;
            else if (uint64_t(img.width) * img.height <= kMostCorpusTexels) images.emplace_back(file.filename().string(), std::move(img));
        }
    } else {
        std::printf("no corpus at %s: odd sizes only\n", corpus.string().c_str());
    }
    return images;
}

// The images are made once and go through the 16 settings. The share of differing bytes is judged
// over the grand total, so one setting may lie above it as long as the sum does not; the bound of
// 1 holds for single bytes.
TEST(MipFilter, EveryByteWithinOneOfTheFirstFilter)
{
    const auto images = test_images();
    Tally all;
    for (const Setting& s : settings()) {
        Tally tally;
        for (const auto& [name, img] : images) compare(img, s, tally, name + " " + s.name);
        std::printf("%-24s %10llu bytes, %6llu differ by 1\n", s.name, static_cast<unsigned long long>(tally.bytes),
                    static_cast<unsigned long long>(tally.differing));
        all.bytes += tally.bytes;
        all.differing += tally.differing;
        all.largest = std::max(all.largest, tally.largest);
    }
    std::printf("all: %llu of %llu bytes differ, by at most %d\n", static_cast<unsigned long long>(all.differing),
                static_cast<unsigned long long>(all.bytes), all.largest);
    EXPECT_LE(all.largest, 1);
    // Only a different order of the sums at the mirrored edges (and rounding ties) may move a
    // byte: a few in a million, not a systematic shift.
    EXPECT_LE(all.differing * 100000, all.bytes) << "more than 1 byte in 100,000 differs";
}

TEST(MipFilter, NoByteDependsOnTheTeam)
{
    // 700 x 391 halves down to 1 x 1 in 10 levels, the count passed to mip_chain below; another
    // size needs another count.
    const Image img = synthetic(700, 391, 5);  // over the texels that get a team
    for (const Setting& s : settings()) {
        SCOPED_TRACE(s.name);
        // omp_set_num_threads outlasts this test, so the earlier value is kept and set again after
        // the teams.
        const int before = omp_get_max_threads();
        omp_set_num_threads(1);
        const std::vector<Image> one = mip_chain(img, 10, s.mip);
        for (int team : {2, 3, 8}) {
            omp_set_num_threads(team);
            const std::vector<Image> more = mip_chain(img, 10, s.mip);
            ASSERT_EQ(more.size(), one.size());
            for (size_t l = 0; l < one.size(); ++l) EXPECT_EQ(more[l].rgba, one[l].rgba) << "team " << team << " level " << l;
        }
        omp_set_num_threads(before);
    }
}

// The loops as plain code, one sum after another in the order of the taps.
void across_model(const float* src, const uint32_t* first, const float* weights, uint32_t taps, uint32_t count,
                  float* const* rows)
{
    // src interleaves kFilterLanes floats a texel, and output texel d reads taps source texels
    // from first[d] on. The output splits the lanes into rows of 4 floats a texel: lane 2 of
    // output texel 3 goes to rows[0][14].
    for (uint32_t d = 0; d < count; ++d)
        for (int i = 0; i < kFilterLanes; ++i) {
            float sum = 0.0f;
            // Float addition is not associative, so another order of the taps could change the
            // last bits and fail the test's memcmp.
            for (uint32_t k = 0; k < taps; ++k) sum += weights[size_t(d) * taps + k] * src[(size_t(first[d]) + k) * kFilterLanes + size_t(i)];
            rows[i / 4][4 * d + uint32_t(i % 4)] = sum;
        }
}

TEST(MipRows, EveryInstructionSetGivesTheFloatsOfThePlainLoops)
{
    const std::vector<const MipRowKernels*> kernels = supported_mip_rows();
    Rng rng(77);
    // Values from about -1.000017 to 1.000017. Dividing by 999983, no power of two, fills the low
    // mantissa bits, so that sums rounded differently show up.
    auto random_float = [&] { return float(int(rng.below(2000001)) - 1000000) / 999983.0f; };
    for (uint32_t taps : {1u, 2u, 6u, 13u, 48u}) {
        for (uint32_t count : {1u, 3u, 4u, 9u, 33u}) {
            const uint32_t n = count * 2 + taps;
            std::vector<float> src(size_t(n) * kFilterLanes), weights(size_t(count) * taps);
            std::vector<uint32_t> first(count);
            for (float& f : src) f = random_float();
            for (float& f : weights) f = random_float();
            // first[d] runs from 0 to n - taps, so the last tap stays inside src: with 3 texels
            // and 6 taps n is 12, first is at most 6 and the last read is texel 11. The positions
            // are not sorted, so a kernel cannot count on them rising.
            for (uint32_t d = 0; d < count; ++d) first[d] = uint32_t(rng.below(n - taps + 1));
            // The rows of the group one after another, out of order.
            std::vector<float> want(size_t(count) * kFilterLanes), got(want.size());
            float* want_rows[kFilterRows];
            float* got_rows[kFilterRows];
            for (int r = 0; r < kFilterRows; ++r) {
                // Row 0 lies last in the buffer, so a kernel that writes straight on from rows[0]
                // instead of following the pointers puts its floats in the wrong place.
                want_rows[r] = want.data() + size_t(kFilterRows - 1 - r) * count * 4;
                got_rows[r] = got.data() + size_t(kFilterRows - 1 - r) * count * 4;
            }
            across_model(src.data(), first.data(), weights.data(), taps, count, want_rows);
            for (const MipRowKernels* k : kernels) {
                // Wipes the previous kernel's output, which would otherwise hide a float this one
                // leaves unwritten.
                std::fill(got.begin(), got.end(), -7.0f);
                k->across(src.data(), first.data(), weights.data(), taps, count, got_rows);
                // Compared by bits, so a last-bit difference or a zero of the other sign is a
                // failure.
                EXPECT_EQ(0, std::memcmp(got.data(), want.data(), got.size() * sizeof(float)))
                    << k->name << " across, " << taps << " taps, " << count << " texels";
            }
        }
        for (size_t length : {size_t(1), size_t(7), size_t(64), size_t(1500), size_t(5000)}) {
            std::vector<std::vector<float>> rows(taps, std::vector<float>(length));
            std::vector<const float*> pointers;
            for (auto& r : rows) {
                for (float& f : r) f = random_float();
                pointers.push_back(r.data());
            }
            std::vector<float> weights(taps), want(length), got(length);
            for (float& f : weights) f = random_float();
            for (size_t i = 0; i < length; ++i) {
                float sum = 0.0f;
                for (uint32_t k = 0; k < taps; ++k) sum += weights[k] * rows[k][i];
                want[i] = sum;
            }
            for (const MipRowKernels* k : kernels) {
                k->down(pointers.data(), weights.data(), taps, length, got.data());
                EXPECT_EQ(0, std::memcmp(got.data(), want.data(), length * sizeof(float)))
                    << k->name << " down, " << taps << " taps, " << length << " floats";
            }
        }
    }
    // A run proves nothing for instruction sets this machine lacks, so the log names those that
    // were checked.
    std::string names;
    for (const MipRowKernels* k : kernels) names += std::string(" ") + k->name;
    std::printf("instruction sets checked:%s (the filter uses %s)\n", names.c_str(), mip_rows().name);
}

} // namespace
