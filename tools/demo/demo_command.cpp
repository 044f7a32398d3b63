// bcforge demo: a generated test card through all three formats: files, pictures that show
// where each format loses, and a table.
#include "commands.h"
#include "demo_overview.h"
#include "file_io.h"
#include "image/compress.h"
#include "image/image_ops.h"
#include "parallel.h"
#include "run_report.h"
#include "test_card.h"

#include "codecs/png_io.h"
#include "image/metrics.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace bcforge::tools {
namespace fs = std::filesystem;

namespace {

constexpr double kMinTimedSeconds = 0.1;  // repeat each library call until this much time has passed
// Holds even when fewer runs already fill kMinTimedSeconds.
constexpr int kMinRuns = 3;
constexpr uint32_t kCropSize = 48;        // texels on a side of each magnified crop

// Reports its own failure, from encoding or from writing, so callers just return an exit code and
// print nothing more.
bool write_png_file(const std::string& path, const uint8_t* texels, uint32_t w, uint32_t h, int channels)
{
    std::vector<uint8_t> png;
    std::string error;
    if (!encode_png(texels, w, h, channels, png, error) || !write_file_atomic(path, png, error)) {
        report_error(path, "cannot write: " + error);
        return false;
    }
    return true;
}

// Drops the alpha byte of each texel and writes the other three; run_demo uses it for the BC5
// picture with blue rebuilt.
bool write_rgba_as_rgb(const std::string& path, const Image& img)
{
    std::vector<uint8_t> rgb(size_t(img.width) * img.height * 3);
    for (size_t i = 0; i < rgb.size() / 3; ++i) std::copy_n(&img.rgba[4 * i], 3, &rgb[3 * i]);
    return write_png_file(path, rgb.data(), img.width, img.height, 3);
}

// Widens RGB to RGBA with alpha 255. The loop follows the size of rgb, so rgb must hold no more
// than width * height * 3 bytes or the copy would run past img.
Image opaque_image(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height)
{
    Image img;
    img.width = width;
    img.height = height;
    img.rgba.resize(size_t(width) * height * 4);
    for (size_t i = 0; i < rgb.size() / 3; ++i) {
        std::copy_n(&rgb[3 * i], 3, &img.rgba[4 * i]);
        img.rgba[4 * i + 3] = 255;
    }
    return img;
}

// The fastest of several library calls over the whole card, as the tool's call for it is made
// (its team, its texels already in the encoder's layout): the encoder's own speed.
double fastest_library_call(const Image& card, BlockFormat format, TeamSize team)
{
    // BC7 gets four channels per texel, BC1 and BC5 three.
    const std::vector<uint8_t> texels = padded_texels(card, format == BlockFormat::bc7 ? 4 : 3);
    // Rounds each side up to whole 4x4 blocks, so 1022 becomes 1024. A BC1 block takes 8 bytes and
    // the other two formats 16: 1024x1024 texels make 256 * 256 blocks, or 524288 bytes in BC1.
    const uint32_t width = (card.width + 3) / 4 * 4, height = (card.height + 3) / 4 * 4;
    std::vector<uint8_t> blocks(size_t(width / 4) * (height / 4) * (format == BlockFormat::bc1 ? 8 : 16));
    // omp_set_num_threads changes the setting for later parallel regions of this thread, so the
    // caller's value is kept and put back after the loop. With team.threads at 0 the current
    // setting is used.
    const int caller = omp_get_max_threads();
    if (team.threads > 0) omp_set_num_threads(int(call_team(team, format, uint64_t(width) * height)));
    double best = 0.0, spent = 0.0;
    // Both conditions have to be met before it stops. Runs of 30 ms have spent 90 ms after three,
    // so a fourth follows; runs of 40 ms stop at three.
    for (int run = 0; run < kMinRuns || spent < kMinTimedSeconds; ++run) {
        const double seconds = encode_blocks(format, texels.data(), width, height, 0, blocks.data());
        spent += seconds;
        // The first run sets best outright, because the initial 0.0 would win every later min.
        best = run == 0 ? seconds : std::min(best, seconds);
    }
    omp_set_num_threads(caller);
    return best;
}

Region panel(TestCardPanel p) { return {panel_x(p), panel_y(p), kTestCardPanelSize, kTestCardPanelSize}; }

} // namespace

// Takes the test card through each format in turn: compress, time, write the .dds, load it back,
// write the pictures and measure the error. The collected results then choose the crops and fill
// the overview picture, so that part needs the loop to be finished. The first failure ends the run
// through report.finish, and files written before it are left in the folder.
int run_demo(const DemoOptions& o)
{
    RunReport report(o.json, "demo");
    std::string folder_error;
    if (!create_folder(o.out_dir, folder_error)) {
        report_error(o.out_dir, folder_error);
        return report.finish(kExitFailure);
    }
    const Image card = make_test_card();
    const fs::path dir = fs_path(o.out_dir);
    // Joins through filesystem paths and returns UTF-8 text, the form used for messages and JSON
    // as well as for the write calls. It captures dir by reference, so it must not outlive it.
    auto file = [&dir](const std::string& name) { return utf8_string(dir / fs_path(name)); };
    if (!write_png_file(file("testcard.png"), card.rgba.data(), card.width, card.height, 4))
        return report.finish(kExitFailure);

    report.say(
        format_text("bcforge demo: %ux%u test card -> %s\n\n", card.width, card.height, file("testcard.png").c_str()));
    report.say(
        format_text("%-6s %-24s %12s %10s %10s  %s\n", "format", "file", "size", "Mtexel/s", "PSNR dB", "channels"));
    report.doc()["out_dir"] = o.out_dir;
    report.doc()["test_card"] = file("testcard.png");
    // A reference into the report's document, so the rows pushed in the loop land there directly.
    nlohmann::json& formats = report.doc()["formats"] = nlohmann::json::array();
    struct Job {
        BlockFormat format;
        // Goes to the table and the JSON, while note travels with the result to the overview. The
        // channels that are measured come from format_channels instead, which also takes the
        // card's alpha flag.
        const char* channels;
        const char* note;
    };
    const Job jobs[] = {{BlockFormat::bc1, "RGB", "NO ALPHA"},
                        {BlockFormat::bc5, "RG", "BLUE REBUILT"},
                        {BlockFormat::bc7, "RGBA", ""}};
    std::vector<DemoResult> results;
    for (const Job& job : jobs) {
        CompressedTexture tex;
        std::string error;
        TextureSettings settings;
        settings.team = file_team();
        if (!compress_texture(card, job.format, settings, tex, error)) {
            report_error("test card", error);
            return report.finish(kExitFailure);
        }
        // Times separate encodes of the same card; their blocks are thrown away, and the file
        // below is written from tex.
        const double best = fastest_library_call(card, job.format, settings.team);
        std::vector<uint8_t> dds;
        const std::string name = std::string("testcard_") + format_name(job.format);
        const std::string dds_path = file(name + ".dds");
        if (!write_texture_file(tex, TextureContainer::dds, 0, dds, error) ||
            !write_file_atomic(dds_path, dds, error)) {
            report_error(dds_path, "cannot write: " + error);
            return report.finish(kExitFailure);
        }
        DecodedTexture decoded;
        // Reads back the file just written, so the pictures and the PSNR describe what the .dds
        // holds and not the texture in memory.
        if (!load_texture_file(dds_path, 0, decoded, error)) {
            report_error(dds_path, error);
            return report.finish(kExitFailure);
        }
        const std::vector<uint8_t> texels = png_texels(decoded);
        if (!write_png_file(file(name + ".png"), texels.data(), card.width, card.height, png_channels(decoded)))
            return report.finish(kExitFailure);

        DemoResult result;
        result.label = format_label(job.format);
        result.channels = format_channels(job.format, card.has_alpha);
        result.decoded = decoded.image;
        // A second copy, because rebuild_normal_z below works in place. The heat map and the PSNR
        // use decoded.image, so rebuilt blue doesn't enter the measured error.
        result.shown = decoded.image;
        result.note = job.note;
        if (job.format == BlockFormat::bc5) {
            rebuild_normal_z(result.shown);
            if (!write_rgba_as_rgb(file(name + "_z.png"), result.shown)) return report.finish(kExitFailure);
        }
        const std::vector<uint8_t> heat = error_heat_map(card, decoded.image, result.channels);
        if (!write_png_file(file(name + "_error.png"), heat.data(), card.width, card.height, 3))
            return report.finish(kExitFailure);
        // The heat map has three channels, and the result keeps it as an RGBA Image like the other
        // pictures.
        result.heat = opaque_image(heat, card.width, card.height);
        const ErrorStats stats = measure_error(card.rgba.data(), decoded.image.rgba.data(),
                                               size_t(card.width) * card.height);
        // Taken over the same channels as the heat map, so the number and the picture agree on
        // what counts as error.
        result.psnr = psnr_over(stats, result.channels);

        char size[32];
        std::snprintf(size, sizeof size, "%.1f KiB", double(dds.size()) / 1024.0);
        // Counts the card's own texels, without padding. A 1024x1024 card in 0.01 s gives 1.048576
        // / 0.01, about 104.9 Mtexel/s; a best time of 0, below the clock's resolution, gives 0
        // instead of a division by zero.
        const double mtexels_per_second = best > 0 ? double(card.width) * card.height / 1e6 / best : 0.0;
        report.say(format_text("%-6s %-24s %12s %10.1f %10.2f  %s\n", format_label(job.format), (name + ".dds").c_str(),
                               size, mtexels_per_second, result.psnr, job.channels));
        formats.push_back({{"format", format_name(job.format)},
                           {"texture", dds_path},
                           {"decoded", file(name + ".png")},
                           {"heat_map", file(name + "_error.png")},
                           {"bytes", dds.size()},
                           {"mtexels_per_second", mtexels_per_second},
                           {"psnr", result.psnr},
                           {"channels", job.channels}});
        // The move leaves result unspecified, so the table row and the JSON entry that read
        // result.psnr have to come before it.
        results.push_back(std::move(result));
    }

    // The window of each hard panel where the formats lose most, magnified.
    // Gradients: the ramps of the panel's lower half, one level per texel, where banding shows.
    Region ramps = panel(TestCardPanel::gradients);
    // Moves the top down by half a panel and halves the height, so the search covers just the
    // lower half at full width.
    ramps.y += kTestCardPanelSize / 2;
    ramps.height = kTestCardPanelSize / 2;
    const std::pair<const char*, Region> hard[] = {{"GRADIENT RAMPS", ramps},
                                                   {"HARD EDGES", panel(TestCardPanel::edges)},
                                                   {"NOISE", panel(TestCardPanel::noise)}};
    std::vector<NamedRegion> crops;
    nlohmann::json& crop_json = report.doc()["crops"] = nlohmann::json::array();
    for (const auto& [name, search] : hard) {
        // Gets the results of all the formats at once, so one window per panel serves every format
        // and the crops can be compared side by side.
        const Region r = hardest_region(card, results, search, kCropSize);
        crops.push_back({name, r});
        crop_json.push_back({{"region", name}, {"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}});
    }
    const Canvas overview = demo_overview(card, results, crops, panel(TestCardPanel::alpha_ramp),
                                          panel(TestCardPanel::normal_sphere));
    const std::string overview_path = file("testcard_overview.png");
    if (!write_png_file(overview_path, overview.rgb.data(), overview.width, overview.height, 3))
        return report.finish(kExitFailure);
    // Recorded after the write has succeeded, so the report names an overview only when its file
    // was written.
    report.doc()["overview"] = overview_path;

    report.say(
        format_text("\nOpen %s to see it all: each format beside the source, error heat maps, %ux magnified crops of "
                    "the hardest gradient, edge and noise regions, alpha over a checkerboard, and BC5 with blue "
                    "rebuilt.\n"
                    "Beside each .dds: its decoded .png, its error heat map _error.png (%s) and for BC5 _z.png with "
                    "blue rebuilt. Mtexel/s: the fastest of several runs of the library call alone.\n",
                    overview_path.c_str(), kCropZoom, kHeatMapLegend));
    return report.finish(kExitOk);
}

} // namespace bcforge::tools
