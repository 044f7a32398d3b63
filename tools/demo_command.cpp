// bcforge demo: a generated test card through all three formats, files and a table.
#include "commands.h"
#include "compress.h"
#include "dds_image.h"
#include "file_io.h"
#include "run_report.h"
#include "test_card.h"

#include "codecs/metrics.h"
#include "codecs/png_io.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace bcforge::tools {
namespace fs = std::filesystem;

namespace {

constexpr double kMinTimedSeconds = 0.3;  // repeat each encode until this much time has passed
constexpr int kMinRuns = 3;

// Reports its own failure, so callers only have to end the run. Encoding finishes before the path
// is touched, and the atomic write leaves an older file in place if it fails.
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

} // namespace

// Each format is encoded, written as a .dds, read back from that file, saved as a .png and
// measured against the card. The first failure ends the run with kExitFailure; files already
// written stay in the folder.
int run_demo(const DemoOptions& o)
{
    RunReport report(o.json, "demo");
    std::FILE* out = report.human();
    std::error_code ec;
    fs::create_directories(o.out_dir, ec);
    // This check decides, not the result of the call above: a folder that was already there will
    // do as well as a new one.
    if (!fs::is_directory(o.out_dir, ec)) {
        report_error(o.out_dir, "cannot create the folder" + (ec ? ": " + ec.message() : std::string()));
        return report.finish(kExitFailure);
    }
    const Image card = make_test_card();
    const fs::path dir(o.out_dir);
    if (!write_png_file((dir / "testcard.png").string(), card.rgba.data(), card.width, card.height, 4))
        return report.finish(kExitFailure);

    std::fprintf(out, "bcforge demo: %ux%u test card -> %s\n\n", card.width, card.height, (dir / "testcard.png").string().c_str());
    std::fprintf(out, "%-6s %-24s %12s %10s %10s  %s\n", "format", "file", "size", "MPix/s", "PSNR dB", "channels");
    report.doc()["out_dir"] = o.out_dir;
    report.doc()["test_card"] = (dir / "testcard.png").string();
    // A reference into the report's document, so each push_back below lands in the report
    // directly.
    nlohmann::json& formats = report.doc()["formats"] = nlohmann::json::array();
    // channels is only text for the table and the report; the mask used for PSNR comes from
    // format_channels, so the two have to be kept in step.
    struct Job { BlockFormat format; const char* label; const char* channels; };
    const Job jobs[] = {{BlockFormat::bc1, "BC1", "RGB"}, {BlockFormat::bc5, "BC5", "RG"}, {BlockFormat::bc7, "BC7", "RGBA"}};
    for (const Job& job : jobs) {
        CompressedTexture tex;
        std::string error;
        double best = 0.0, spent = 0.0;
        // Goes on until both limits are met: an encode of 0.04 s runs 8 times, one of 1 s runs 3
        // times. Only encode_seconds counts towards the time.
        for (int run = 0; run < kMinRuns || spent < kMinTimedSeconds; ++run) {
            if (!compress_texture(card, job.format, TextureSettings{}, tex, error)) {
                report_error("test card", error);
                return report.finish(kExitFailure);
            }
            spent += tex.encode_seconds;
            // The first run has to set best, because a minimum taken with its initial 0 would stay
            // 0.
            best = run == 0 ? tex.encode_seconds : std::min(best, tex.encode_seconds);
        }
        std::vector<uint8_t> dds;
        const std::string name = std::string("testcard_") + format_name(job.format);
        const std::string dds_path = (dir / (name + ".dds")).string();
        if (!write_dds(tex.desc, tex.blocks.data(), tex.blocks.size(), dds, error) ||
            !write_file_atomic(dds_path, dds, error)) {
            report_error(dds_path, "cannot write: " + error);
            return report.finish(kExitFailure);
        }
        DecodedDds decoded;
        // Decoding what was just written, rather than tex, makes the figures cover the container
        // as well as the blocks.
        if (!load_dds(dds_path, 0, decoded, error)) {
            report_error(dds_path, error);
            return report.finish(kExitFailure);
        }
        const std::vector<uint8_t> texels = png_texels(decoded);
        if (!write_png_file((dir / (name + ".png")).string(), texels.data(), card.width, card.height,
                            png_channels(decoded)))
            return report.finish(kExitFailure);
        // Both buffers are read for the card's texel count, so the decoded image must have the
        // card's size.
        const ErrorStats stats = measure_error(card.rgba.data(), decoded.image.rgba.data(),
                                               size_t(card.width) * card.height);
        // Restricted to the format's channel mask, so that a two-channel format is not marked down
        // for channels it does not store.
        const double quality = psnr_over(stats, format_channels(job.format, card.has_alpha));
        char size[32];
        std::snprintf(size, sizeof size, "%.1f KiB", double(dds.size()) / 1024.0);
        // 768 * 512 texels are 0.393 million, so a best time of 0.01 s gives 39.3. A time too
        // short for the clock to register shows as 0 instead of dividing by zero.
        const double mtexels_per_second = best > 0 ? double(card.width) * card.height / 1e6 / best : 0.0;
        std::fprintf(out, "%-6s %-24s %12s %10.1f %10.2f  %s\n", job.label, (name + ".dds").c_str(), size,
                     mtexels_per_second, quality, job.channels);
        // JSON has no infinity: nlohmann::json dumps an infinite psnr as null.
        formats.push_back({{"format", format_name(job.format)},
                           {"texture", dds_path},
                           {"decoded", (dir / (name + ".png")).string()},
                           {"bytes", dds.size()},
                           {"mtexels_per_second", mtexels_per_second},
                           {"psnr", quality},
                           {"channels", job.channels}});
    }
    std::fprintf(out, "\nEach .dds has a decoded .png beside it. MPix/s: the fastest of several runs of the library "
                "call alone.\n");
    return report.finish(kExitOk);
}

} // namespace bcforge::tools
