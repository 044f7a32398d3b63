// bcforge compress: PNG files to DDS files, one output per input.
#include "commands.h"
#include "compress.h"
#include "file_io.h"

#include "codecs/png_io.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>

#ifdef _WIN32
#include <io.h>
#define stderr_is_terminal() (_isatty(_fileno(stderr)) != 0)
#else
#include <unistd.h>
#define stderr_is_terminal() (isatty(fileno(stderr)) != 0)
#endif

namespace bcforge::tools {
namespace fs = std::filesystem;

namespace {

std::string output_path(const CompressOptions& o, const std::string& input)
{
    if (!o.output.empty()) return o.output;
    fs::path name = fs::path(input).filename();
    name.replace_extension(".dds");
    if (!o.out_dir.empty()) return (fs::path(o.out_dir) / name).string();
    return (fs::path(input).parent_path() / name).string();
}

} // namespace

int run_compress(const CompressOptions& o)
{
    if (!o.output.empty() && o.inputs.size() > 1) {
        report_error(o.output, "-o takes one input, " + std::to_string(o.inputs.size()) +
                                   " given (use --out-dir for several)");
        return kExitUsage;
    }
    if (!o.out_dir.empty()) {
        std::error_code ec;
        if (!fs::is_directory(o.out_dir, ec)) {
            report_error(o.out_dir, fs::exists(o.out_dir, ec) ? "not a folder" : "folder does not exist");
            return kExitFailure;
        }
    }
    // Two inputs of one name would overwrite each other's output.
    std::set<std::string> outputs;
    for (const std::string& input : o.inputs) {
        const std::string out = fs::absolute(output_path(o, input)).lexically_normal().string();
        if (!outputs.insert(out).second) {
            report_error(input, "another input already writes " + output_path(o, input));
            return kExitUsage;
        }
    }

    TextureSettings settings;
    settings.solid_threshold = o.solid_threshold;
    settings.mip_levels = o.mip_levels;
    settings.colour_space = o.colour_space;
    settings.mip_filter = o.mip_filter;
    settings.normal_map = o.normal_map;
    settings.alpha_coverage = o.alpha_coverage;
    if (settings.colour_space == ColourSpace::srgb && o.format == BlockFormat::bc5) {
        report_error("--srgb", "BC5 has no sRGB form (its two channels are data, not colour): drop --srgb");
        return kExitUsage;
    }
    if (o.normal_map && o.format != BlockFormat::bc5) {
        report_error("--normal", "normal maps are stored as BC5: use -f bc5");
        return kExitUsage;
    }
    if (o.alpha_coverage >= 0.0f && (o.format != BlockFormat::bc7 || o.mip_levels == 1 || o.alpha_coverage == 0.0f)) {
        report_error("--alpha-coverage", "needs -f bc7, mipmaps (--mipmaps or --mip-levels) and a threshold above 0");
        return kExitUsage;
    }

    const bool progress = !o.quiet && stderr_is_terminal();
    const auto start = std::chrono::steady_clock::now();
    double encode_seconds = 0.0, mip_seconds = 0.0, megatexels = 0.0;
    uint64_t bytes_in = 0, bytes_out = 0;
    size_t done = 0, failed = 0;
    for (const std::string& input : o.inputs) {
        const std::string out_path = output_path(o, input);
        std::vector<uint8_t> file;
        std::string error;
        Image img;
        CompressedTexture tex;
        std::vector<uint8_t> dds;
        bool ok = read_whole_file(input, file, error) && decode_png(file.data(), file.size(), img, error);
        if (!ok) {
            report_error(input, error);
        } else if (!compress_texture(img, o.format, settings, tex, error) ||
                   !write_dds(tex.desc, tex.blocks.data(), tex.blocks.size(), dds, error)) {
            report_error(input, error);
            ok = false;
        } else if (!write_file_atomic(out_path, dds, error)) {
            report_error(out_path, "cannot write: " + error);
            ok = false;
        }
        ++done;
        if (!ok) {
            ++failed;
            continue;
        }
        encode_seconds += tex.encode_seconds;
        mip_seconds += tex.mip_seconds;
        megatexels += double(img.width) * img.height / 1e6;
        bytes_in += file.size();
        bytes_out += dds.size();
        if (progress) {
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::fprintf(stderr, "\r[%zu/%zu] %.1f MPix/s  %s\033[K", done, o.inputs.size(),
                         elapsed > 0 ? megatexels / elapsed : 0.0, fs::path(input).filename().string().c_str());
            std::fflush(stderr);
        }
    }
    if (progress) std::fprintf(stderr, "\r\033[K");
    if (!o.quiet) {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr,
                     "%zu of %zu files compressed to %s%s%s: %.2f MPix, %.1f MB -> %.1f MB, %.2f s "
                     "(%.1f MPix/s overall, %.1f MPix/s encoding)%s\n",
                     done - failed, o.inputs.size(), format_name(o.format),
                     o.colour_space == ColourSpace::srgb ? " (sRGB)" : "", o.mip_levels != 1 ? " with mipmaps" : "",
                     megatexels, double(bytes_in) / 1e6, double(bytes_out) / 1e6, elapsed,
                     elapsed > 0 ? megatexels / elapsed : 0.0,
                     encode_seconds > 0 ? megatexels / encode_seconds : 0.0,
                     failed ? (", " + std::to_string(failed) + " failed").c_str() : "");
        if (o.mip_levels != 1)
            std::fprintf(stderr, "mipmaps (%s filter): %.3f s filtering, %.3f s encoding every level\n",
                         mip_filter_name(o.mip_filter), mip_seconds, encode_seconds);
    }
    return failed ? kExitFailure : kExitOk;
}

} // namespace bcforge::tools
