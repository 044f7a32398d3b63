// bcforge compress: PNG files to DDS files, one output per input.
#include "commands.h"
#include "compress.h"
#include "console.h"
#include "file_io.h"
#include "parallel.h"
#include "run_report.h"

#include "codecs/ktx2.h"
#include "codecs/png_io.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>

namespace bcforge::tools {
namespace fs = std::filesystem;

namespace {

// The container an output is written in: -o's extension, else --container (DDS by default).
TextureContainer output_container(const CompressOptions& o)
{
    if (!o.output.empty())
        if (const WritableContainer* c = texture_container_for(o.output)) return c->container;
    return o.container;
}

const char* container_extension(TextureContainer container)
{
    for (const WritableContainer& c : kTextureContainers)
        if (c.container == container) return c.file.extension;
    return ".dds";
}

std::string output_path(const CompressOptions& o, const std::string& input)
{
    if (!o.output.empty()) return o.output;
    fs::path name = fs_path(input).filename();
    name.replace_extension(container_extension(o.container));
    if (!o.out_dir.empty()) return utf8_string(fs_path(o.out_dir) / name);
    return utf8_string(fs_path(input).parent_path() / name);
}

} // namespace

int run_compress(const CompressOptions& o)
{
    RunReport report(o.json, "compress");
    if (o.json && is_standard_output(o.output)) {
        report_error("-o -", "standard output carries the --json document: name a file");
        return report.finish(kExitUsage);
    }
    if (!o.output.empty() && o.inputs.size() > 1) {
        report_error(o.output, "-o takes one input, " + std::to_string(o.inputs.size()) +
                                   " given (use --out-dir for several)");
        return report.finish(kExitUsage);
    }
    if (!o.out_dir.empty()) {
        std::error_code ec;
        if (fs::exists(fs_path(o.out_dir), ec) && !fs::is_directory(fs_path(o.out_dir), ec)) {
            report_error(o.out_dir, "not a folder");
            return report.finish(kExitFailure);
        }
        fs::create_directories(fs_path(o.out_dir), ec);
        if (!fs::is_directory(fs_path(o.out_dir), ec)) {
            report_error(o.out_dir, "cannot create the folder" + (ec ? ": " + ec.message() : std::string()));
            return report.finish(kExitFailure);
        }
    }
    // Two inputs of one name would overwrite each other's output.
    std::set<std::string> outputs;
    for (const std::string& input : o.inputs) {
        if (is_standard_output(output_path(o, input))) continue;
        const std::string out = utf8_string(fs::absolute(fs_path(output_path(o, input))).lexically_normal());
        if (!outputs.insert(out).second) {
            report_error(input, "another input already writes " + output_path(o, input));
            return report.finish(kExitUsage);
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
        return report.finish(kExitUsage);
    }
    if (o.normal_map && o.format != BlockFormat::bc5) {
        report_error("--normal", "normal maps are stored as BC5: use -f bc5");
        return report.finish(kExitUsage);
    }
    if (o.alpha_coverage >= 0.0f && (o.format != BlockFormat::bc7 || o.mip_levels == 1 || o.alpha_coverage == 0.0f)) {
        report_error("--alpha-coverage", "needs -f bc7, mipmaps (--mipmaps or --mip-levels) and a threshold above 0");
        return report.finish(kExitUsage);
    }

    const TextureContainer container = output_container(o);
    if (o.zstd_level > 0 && container != TextureContainer::ktx2) {
        report_error("--zstd", "Zstandard supercompression is for KTX2 outputs: use -o NAME.ktx2 or --container ktx2");
        return report.finish(kExitUsage);
    }

    // No output may replace an input of the run, under whatever name.
    std::vector<FileIdentity> inputs;
    for (const std::string& input : o.inputs) {
        FileIdentity id;
        if (file_identity(input, id)) inputs.push_back(id);
    }

    const int jobs = plan_jobs(o.jobs, o.threads, o.inputs.size());
    const bool progress = !o.quiet && stderr_is_terminal();
    const auto start = std::chrono::steady_clock::now();
    std::mutex totals_lock;  // guards everything below up to files
    double encode_seconds = 0.0, mip_seconds = 0.0;
    uint64_t texels = 0, bytes_out = 0;
    size_t done = 0, failed = 0;
    std::vector<nlohmann::json> results(o.inputs.size());  // in the inputs' order, whatever finishes first
    run_parallel(o.inputs.size(), jobs, [&](size_t index) {
        const std::string& input = o.inputs[index];
        const auto file_start = std::chrono::steady_clock::now();
        const std::string out_path = output_path(o, input);
        std::string error;
        Image img;
        OutputFile out;
        CompressedTexture tex;
        std::vector<uint8_t> encoded;
        bool ok = false;
        if (!load_png_file(input, img, error)) {
            report_error(input, error);
        } else if (!out.open(out_path, inputs, error)) {  // before the work, so none is wasted
            error = "cannot write: " + error;
            report_error(out_path, error);
        } else if (!compress_texture(img, o.format, settings, tex, error)) {
            report_error(input, error);
        } else {
            // The texels are in the blocks now: their memory goes before the file's bytes are made.
            std::vector<uint8_t>().swap(img.rgba);
            if (!(container == TextureContainer::ktx2
                      ? write_ktx2(tex.desc, tex.blocks.data(), tex.blocks.size(), o.zstd_level, encoded, error)
                      : write_dds(tex.desc, tex.blocks.data(), tex.blocks.size(), encoded, error))) {
                report_error(input, error);
            } else if (!out.commit(encoded, error)) {
                error = "cannot write: " + error;
                report_error(out_path, error);
            } else {
                ok = true;
            }
        }
        const std::lock_guard<std::mutex> hold(totals_lock);
        ++done;
        if (!ok) {
            ++failed;
            results[index] = {{"input", input}, {"output", out_path}, {"error", error}};
            return;
        }
        encode_seconds += tex.encode_seconds;
        mip_seconds += tex.mip_seconds;
        texels += uint64_t(img.width) * img.height;
        bytes_out += encoded.size();
        results[index] = {{"input", input},
                         {"output", out_path},
                         {"format", format_name(o.format)},
                         {"colour_space", colour_space_name(o.colour_space)},
                         {"size", size_json(img.width, img.height)},
                         {"container", container == TextureContainer::ktx2 ? "ktx2" : "dds"},
                         {"levels", tex.desc.mip_levels},
                         {"bytes", encoded.size()},
                         {"seconds", std::chrono::duration<double>(std::chrono::steady_clock::now() - file_start).count()},
                         {"encode_seconds", tex.encode_seconds}};
        if (progress) {
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            char line[64];
            std::snprintf(line, sizeof line, "[%zu/%zu] %.1f Mtexels/s  ", done, o.inputs.size(),
                          elapsed > 0 ? double(texels) / 1e6 / elapsed : 0.0);
            show_progress(line + utf8_string(fs_path(input).filename()));
        }
    });
    if (progress) clear_progress();
    report.doc()["files"] = results;

    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const size_t compressed = done - failed;
    const uint64_t decoded_bytes = texels * 4;
    report.doc()["summary"] = {{"files", o.inputs.size()},
                               {"compressed", compressed},
                               {"failed", failed},
                               {"texels", texels},
                               {"decoded_bytes", decoded_bytes},
                               {"output_bytes", bytes_out},
                               {"seconds", elapsed},
                               {"encode_seconds", encode_seconds},
                               {"mip_seconds", mip_seconds}};
    if (!o.quiet) {
        std::string what = format_name(o.format);
        if (o.colour_space == ColourSpace::srgb) what += " (sRGB)";
        if (o.mip_levels != 1) what += " with mipmaps";
        char line[512];
        if (compressed == 0) {
            std::snprintf(line, sizeof line, "no file compressed to %s: %zu of %zu failed", what.c_str(), failed,
                          o.inputs.size());
        } else {
            // Throughput counts the texels of the full-size images, not of their mipmaps.
            std::snprintf(line, sizeof line,
                          "%zu of %zu files compressed to %s: %s of decoded images (%s as 8-bit RGBA) -> %s "
                          "written, in %.2f s: %.1f Mtexels/s overall, %.1f Mtexels/s in the encoder%s",
                          compressed, o.inputs.size(), what.c_str(), texel_count(texels).c_str(),
                          byte_count(decoded_bytes).c_str(), byte_count(bytes_out).c_str(), elapsed,
                          elapsed > 0 ? double(texels) / 1e6 / elapsed : 0.0,
                          encode_seconds > 0 ? double(texels) / 1e6 / encode_seconds : 0.0,
                          failed ? (", " + std::to_string(failed) + " failed").c_str() : "");
        }
        print_message(line);
        if (compressed > 0 && o.mip_levels != 1) {
            std::snprintf(line, sizeof line, "mipmaps (%s filter): %.3f s filtering, %.3f s encoding every level",
                          mip_filter_name(o.mip_filter), mip_seconds, encode_seconds);
            print_message(line);
        }
    }
    return report.finish(failed ? kExitFailure : kExitOk);
}
} // namespace bcforge::tools
