// bcforge compress: PNG, JPEG and TGA images to DDS or KTX2 files, one output per input.
#include "commands.h"
#include "console.h"
#include "file_io.h"
#include "image/compress.h"
#include "parallel.h"
#include "run_report.h"

#include "codecs/ktx2.h"
#include "codecs/png_io.h"

#include <cassert>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <new>

namespace bcforge::tools {
namespace fs = std::filesystem;

namespace {

std::string output_path(const CompressOptions& o, const std::string& input)
{
    if (!o.output.empty()) return o.output;
    fs::path name = fs_path(input).filename();
    name.replace_extension(container_info(o.container).extension);
    if (!o.out_dir.empty()) return utf8_string(fs_path(o.out_dir) / name);
    return utf8_string(fs_path(input).parent_path() / name);
}

} // namespace

int run_compress(const CompressOptions& o)
{
    // check_options has settled these.
    assert(!(o.json && is_standard_output(o.output)) && (o.output.empty() || o.inputs.size() == 1));
    assert(o.zstd_level == 0 || o.container == TextureContainer::ktx2);
    RunReport report(o.json, "compress");
    if (!o.out_dir.empty()) {
        std::string error;
        if (!create_folder(o.out_dir, error)) {
            report_error(o.out_dir, error);
            return report.finish(kExitFailure);
        }
    }
    // Two inputs whose outputs are one file (one name twice, a link, a name in another case where
    // case is ignored) would overwrite each other's output.
    std::vector<std::string> outputs;
    for (const std::string& input : o.inputs) outputs.push_back(output_path(o, input));
    size_t earlier = 0, later = 0;
    if (!is_standard_output(o.output) && find_shared_output(outputs, earlier, later)) {
        report_error(o.inputs[later], "another input (" + o.inputs[earlier] + ") already writes " + outputs[later] +
                                          (outputs[later] != outputs[earlier] ? ", as " + outputs[earlier] : ""));
        return report.finish(kExitUsage);
    }

    TextureSettings settings;
    settings.solid_threshold = o.solid_threshold;
    settings.mip_levels = o.mip_levels;
    settings.colour_space = o.colour_space;
    settings.mip_filter = o.mip_filter;
    settings.normal_map = o.normal_map;
    settings.alpha_coverage = o.alpha_coverage;
    const TextureContainer container = o.container;

    // No output may replace an input of the run, under whatever name.
    std::vector<FileIdentity> inputs;
    for (const std::string& input : o.inputs) {
        FileIdentity id;
        if (file_identity(input, id)) inputs.push_back(id);
    }

    const int jobs = plan_jobs(o.jobs, o.threads, o.inputs.size());
    MemoryGate memory(memory_budget());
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
        // What stays of the file once its memory is given back.
        struct {
            uint32_t width = 0, height = 0, levels = 0;
            double encode_seconds = 0.0, mip_seconds = 0.0;
            size_t bytes = 0;
        } written;
        bool ok = false;
        // A file the header does not size (a stream) counts as the largest: it runs alone.
        uint32_t width = 0, height = 0;
        TextureSettings file_settings = settings;
        file_settings.team = largest_team();
        const uint64_t need = peek_image_size(input, width, height)
                                  ? compress_memory_bytes(width, height, o.format, file_settings)
                                  : UINT64_MAX / 2;
        try {
            const MemoryAdmission admitted(memory, need);
            Image img;
            OutputFile out;
            CompressedTexture tex;
            std::vector<uint8_t> encoded;
            if (!load_image_file(input, img, error)) {
                report_error(input, error);
            } else if (!out.open(out_path, inputs, error)) {  // before the work, so none is wasted
                error = "cannot write: " + error;
                report_error(out_path, error);
            } else if (file_settings.team = file_team(); !compress_texture(img, o.format, file_settings, tex, error)) {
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
                    written = {img.width, img.height, tex.desc.mip_levels, tex.encode_seconds, tex.mip_seconds,
                               encoded.size()};
                }
            }
        } catch (const std::bad_alloc&) {
            // The file's memory is given back as the exception leaves its scope; the others go on.
            error = "out of memory";
            report_error(input, error);
        } catch (const std::exception& e) {
            error = e.what();
            report_error(input, error);
        }
        const std::lock_guard<std::mutex> hold(totals_lock);
        ++done;
        if (!ok) {
            ++failed;
            results[index] = {{"input", input}, {"output", out_path}, {"error", error}};
            return;
        }
        encode_seconds += written.encode_seconds;
        mip_seconds += written.mip_seconds;
        texels += uint64_t(written.width) * written.height;
        bytes_out += written.bytes;
        results[index] = {
            {"input", input},
            {"output", out_path},
            {"format", format_name(o.format)},
            {"colour_space", colour_space_name(o.colour_space)},
            {"size", size_json(written.width, written.height)},
            {"container", container_name(container)},
            {"levels", written.levels},
            {"bytes", written.bytes},
            {"seconds", std::chrono::duration<double>(std::chrono::steady_clock::now() - file_start).count()},
            {"encode_seconds", written.encode_seconds}};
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
