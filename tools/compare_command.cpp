// bcforge compare: how far a DDS file's texels are from the PNG it was made from.
#include "commands.h"
#include "dds_image.h"
#include "file_io.h"

#include "codecs/metrics.h"
#include "codecs/png_io.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bcforge::tools {
namespace {

// Error heat map: black (0), blue (4), green (8), yellow (16), red (32), white (64 and more).
void heat_colour(int error, uint8_t* rgb)
{
    static const int kStops[6] = {0, 4, 8, 16, 32, 64};
    static const uint8_t kColours[6][3] = {{0, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 255, 0}, {255, 0, 0}, {255, 255, 255}};
    if (error >= kStops[5]) {
        std::copy(kColours[5], kColours[5] + 3, rgb);
        return;
    }
    int s = 0;
    while (error >= kStops[s + 1]) ++s;
    const int span = kStops[s + 1] - kStops[s], t = error - kStops[s];
    for (int c = 0; c < 3; ++c)
        rgb[c] = uint8_t((kColours[s][c] * (span - t) + kColours[s + 1][c] * t + span / 2) / span);
}

std::string decibels(double value)
{
    if (std::isinf(value)) return "inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

} // namespace

int run_compare(const CompareOptions& o)
{
    std::vector<uint8_t> file;
    std::string error;
    Image original;
    if (!read_whole_file(o.image, file, error) || !decode_png(file.data(), file.size(), original, error)) {
        report_error(o.image, error);
        return kExitFailure;
    }
    DecodedDds decoded;
    if (!load_dds(o.dds, 0, decoded, error)) {
        report_error(o.dds, error);
        return kExitFailure;
    }
    const Image& img = decoded.image;
    if (img.width != original.width || img.height != original.height) {
        report_error(o.dds, "size " + std::to_string(img.width) + "x" + std::to_string(img.height) + " differs from " +
                                o.image + " (" + std::to_string(original.width) + "x" +
                                std::to_string(original.height) + ")");
        return kExitFailure;
    }

    const unsigned mask = format_channels(decoded.dds.format, decoded.dds.has_alpha);
    const size_t count = size_t(img.width) * img.height;
    const ErrorStats stats = measure_error(original.rgba.data(), img.rgba.data(), count);

    static const char* kNames[4] = {"R", "G", "B", "A"};
    static const char* kFormats[4] = {"BC1", "BC4", "BC5", "BC7"};
    std::printf("%s vs %s: %s, %ux%u, %s\n", o.image.c_str(), o.dds.c_str(), kFormats[int(decoded.dds.format)],
                img.width, img.height, decoded.dds.srgb ? "sRGB" : "linear");
    std::printf("%-8s %10s %10s\n", "channel", "PSNR dB", "max error");
    int worst = 0, worst_channel = 0;
    for (int c = 0; c < 4; ++c) {
        if (!(mask & (1u << c))) continue;
        std::printf("%-8s %10s %10d\n", kNames[c], decibels(psnr(stats.mse[c])).c_str(), stats.max_error[c]);
        if (stats.max_error[c] > worst) {
            worst = stats.max_error[c];
            worst_channel = c;
        }
    }
    std::printf("%-8s %10s %10d\n", "overall", decibels(psnr_over(stats, mask)).c_str(), worst);
    std::printf("largest absolute error: %d (%s)\n", worst, kNames[worst_channel]);

    if (!o.diff.empty()) {
        std::vector<uint8_t> heat(count * 3);
        for (size_t i = 0; i < count; ++i) {
            int e = 0;
            for (int c = 0; c < 4; ++c)
                if (mask & (1u << c)) e = std::max(e, std::abs(int(original.rgba[4 * i + c]) - int(img.rgba[4 * i + c])));
            heat_colour(e, &heat[3 * i]);
        }
        std::vector<uint8_t> png;
        if (!encode_png(heat.data(), img.width, img.height, 3, png, error) || !write_file_atomic(o.diff, png, error)) {
            report_error(o.diff, "cannot write: " + error);
            return kExitFailure;
        }
        std::printf("heat map %s: black 0, blue 4, green 8, yellow 16, red 32, white 64+\n", o.diff.c_str());
    }
    return kExitOk;
}

} // namespace bcforge::tools
