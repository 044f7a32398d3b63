// bcforge compare: how far a DDS or KTX2 file's texels are from the image it was made from.
#include "commands.h"
#include "file_io.h"
#include "image/image_ops.h"
#include "run_report.h"

#include "codecs/png_io.h"
#include "image/metrics.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>

namespace bcforge::tools {
namespace {

// A PSNR is infinite when nothing differs. That case is spelled out here because the C library may
// print an infinity as "inf" or "infinity", and the table should read the same everywhere.
std::string decibels(double value)
{
    if (std::isinf(value)) return "inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// JSON has no infinity: null stands for no error at all.
nlohmann::json psnr_json(double value)
{
    return std::isinf(value) ? nlohmann::json() : nlohmann::json(value);
}

} // namespace

// Both inputs are loaded and the heat map's path opened before anything is measured, so a bad path
// ends the run without a partial table. Each return goes through report.finish with its exit code;
// a new early exit must do the same.
int run_compare(const CompareOptions& o)
{
    RunReport report(o.json, "compare");
    std::string error;
    // Not const: for a BC4 texture the chosen channel is copied over red further down. With
    // channel 2, a texel 10, 20, 30, 255 becomes 30, 20, 30, 255, and red is then compared with
    // red.
    Image original;
    if (!load_image_file(o.image, original, error)) {
        report_error(o.image, error);
        return report.finish(kExitFailure);
    }
    DecodedTexture decoded;
    TextureSurface surface;
    surface.face = o.face;
    surface.layer = o.layer;
    if (!load_texture_file(o.texture, surface, decoded, error)) {
        report_error(o.texture, error);
        return report.finish(kExitFailure);
    }
    // The heat map is checked before the report, and never replaces either input.
    OutputFile diff;
    assert(!is_standard_output(o.diff));  // check_options
    if (!o.diff.empty()) {
        std::vector<FileIdentity> inputs;
        // An input whose identity cannot be had is left out of the list and does not end the run.
        for (const std::string* input : {&o.image, &o.texture}) {
            FileIdentity id;
            if (file_identity(*input, id)) inputs.push_back(id);
        }
        if (!diff.open(o.diff, inputs, error)) {
            report_error(o.diff, "cannot write: " + error);
            return report.finish(kExitFailure);
        }
    }
    const Image& img = decoded.image;
    // measure_error gets one texel count for both buffers, so the sizes must agree. Equal counts
    // would not do: 8x2 and 4x4 both hold 16 texels, but at different positions.
    if (img.width != original.width || img.height != original.height) {
        report_error(o.texture, "size " + std::to_string(img.width) + "x" + std::to_string(img.height) +
                                    " differs from " + o.image + " (" + std::to_string(original.width) + "x" +
                                    std::to_string(original.height) + ")");
        return report.finish(kExitFailure);
    }

    // BC4 stores one channel of the image, --channel's: measured as the red of the texture.
    if (decoded.file.format == BlockFormat::bc4 && o.channel != 0)
        for (size_t i = 0; i < original.rgba.size(); i += 4) original.rgba[i] = original.rgba[i + size_t(o.channel)];
    // Bit c stands for channel c in the order of kNames: a mask of 3 reports R and G. The rows,
    // the overall figure and the heat map all take this same mask.
    const unsigned mask = format_channels(decoded.file.format, decoded.file.has_alpha);
    // Widened before the multiplication: 65536 x 65536 in 32 bits would wrap to 0.
    const size_t count = size_t(img.width) * img.height;
    const ErrorStats stats = measure_error(original.rgba.data(), img.rgba.data(), count);

    static const char* kNames[4] = {"R", "G", "B", "A"};
    report.say(format_text("%s vs %s: %s %s, %ux%u, %s\n", o.image.c_str(), o.texture.c_str(),
                           container_label(decoded.container), format_label(decoded.file.format), img.width, img.height,
                           decoded.file.srgb ? "sRGB" : "linear"));
    // The column widths are repeated in the channel rows and the overall row; change the three
    // together.
    report.say(format_text("%-8s %10s %10s\n", "channel", "PSNR dB", "max error"));
    int worst = 0, worst_channel = 0;
    nlohmann::json channels = nlohmann::json::object();
    for (int c = 0; c < 4; ++c) {
        if (!(mask & (1u << c))) continue;
        report.say(
            format_text("%-8s %10s %10d\n", kNames[c], decibels(psnr(stats.mse[c])).c_str(), stats.max_error[c]));
        channels[kNames[c]] = {{"psnr", psnr_json(psnr(stats.mse[c]))}, {"max_error", stats.max_error[c]}};
        // Strictly greater, so a tie keeps the earlier channel: R 5 and G 5 name R. With no error
        // at all the result stays 0 (R).
        if (stats.max_error[c] > worst) {
            worst = stats.max_error[c];
            worst_channel = c;
        }
    }
    report.say(format_text("%-8s %10s %10d\n", "overall", decibels(psnr_over(stats, mask)).c_str(), worst));
    report.say(format_text("largest absolute error: %d (%s)\n", worst, kNames[worst_channel]));
    report.doc().update({{"image", o.image},
                         {"texture", o.texture},
                         {"container", container_name(decoded.container)},
                         {"format", format_name(decoded.file.format)},
                         {"colour_space", decoded.file.srgb ? "srgb" : "linear"},
                         {"size", size_json(img.width, img.height)},
                         {"channels", channels},
                         {"overall", {{"psnr", psnr_json(psnr_over(stats, mask))}, {"max_error", worst}}},
                         {"largest_error", {{"value", worst}, {"channel", kNames[worst_channel]}}},
                         {"heat_map", o.diff.empty() ? nlohmann::json() : nlohmann::json(o.diff)}});

    if (!o.diff.empty()) {
        const std::vector<uint8_t> heat = error_heat_map(original, img, mask);
        std::vector<uint8_t> png;
        // Three bytes a texel, RGB. The commit runs only if the encoding succeeded, and error
        // holds the reason of whichever step failed.
        if (!encode_png(heat.data(), img.width, img.height, 3, png, error) || !diff.commit(png, error)) {
            report_error(o.diff, "cannot write: " + error);
            return report.finish(kExitFailure);
        }
        report.say(format_text("heat map %s: %s\n", o.diff.c_str(), kHeatMapLegend));
    }
    // Success means the comparison was made, however large the error: a script must read the
    // figures, not the exit code.
    return report.finish(kExitOk);
}

} // namespace bcforge::tools
