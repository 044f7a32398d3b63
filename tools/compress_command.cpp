// bcforge compress: PNG, JPEG and TGA images to DDS or KTX2 files, one output per input.
#include "commands.h"
#include "console.h"
#include "file_io.h"
#include "image/compress.h"
#include "input_list.h"
#include "parallel.h"
#include "run_report.h"

#include <cassert>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <new>

namespace bcforge::tools {
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The folder of an input's output under --out-dir: the folder itself, or for a file found below
// a folder argument (-r) the same folders below it.
fs::path output_folder(const CompressOptions& o, const InputFileName& input)
{
    return input.subfolder.empty() ? fs_path(o.out_dir) : fs_path(o.out_dir) / fs_path(input.subfolder);
}

std::string output_path(const CompressOptions& o, const InputFileName& input)
{
    if (!o.output.empty()) return o.output;
    fs::path name = fs_path(input.path).filename();
    name.replace_extension(container_info(o.container).extension);
    if (!o.out_dir.empty()) return utf8_string(output_folder(o, input) / name);
    return utf8_string(fs_path(input.path).parent_path() / name);
}

// The checks of the files before any is read: the output folders made, and no two inputs whose
// outputs are one file (one name twice, a link, a name in another case where case is ignored),
// which would overwrite each other's output. Returns 0, else the exit code after the message.
int check_outputs(const CompressOptions& o, const std::vector<std::string>& inputs,
                  const std::vector<InputFileName>& files, const std::vector<std::string>& outputs)
{
    std::string error;
    if (!o.out_dir.empty() && !create_folder(o.out_dir, error)) {
        report_error(o.out_dir, error);
        return kExitFailure;
    }
    if (!o.out_dir.empty())
        for (const InputFileName& file : files) {
            const std::string folder = utf8_string(output_folder(o, file));
            if (!file.subfolder.empty() && !create_folder(folder, error)) {
                report_error(folder, error);
                return kExitFailure;
            }
        }
    size_t earlier = 0, later = 0;
    if (!is_standard_output(o.output) && find_shared_output(outputs, earlier, later)) {
        report_error(inputs[later], "another input (" + inputs[earlier] + ") already writes " + outputs[later] +
                                        (outputs[later] != outputs[earlier] ? ", as " + outputs[earlier] : ""));
        return kExitUsage;
    }
    return 0;
}

// The files named by the arguments (folders and @lists expanded) into `files`; what the folders
// held besides images said once, a folder without images reported as a file that cannot be read
// is (counted in empty_folders: the others are still written). Returns 0, else the exit code
// after the message.
int gather_inputs(const CompressOptions& o, std::vector<InputFileName>& files, std::vector<std::string>& empty_folders,
                  RunReport& report)
{
    ExpandedInputs expanded;
    std::string failed, error;
    if (!expand_inputs(o.inputs, o.recursive, expanded, failed, error)) {
        report_error(failed, error);
        return kExitFailure;
    }
    files = std::move(expanded.files);
    if (!expanded.skipped.empty()) {
        report.doc()["skipped"] = expanded.skipped;
        std::string names;
        for (size_t i = 0; i < expanded.skipped.size() && i < 3; ++i) names += (i ? ", " : "") + expanded.skipped[i];
        if (expanded.skipped.size() > 3) names += ", ...";
        if (!o.quiet)
            print_message(format_text("bcforge: skipped %zu file%s of the folders that %s no PNG, JPEG or TGA image: %s",
                                      expanded.skipped.size(), expanded.skipped.size() == 1 ? "" : "s",
                                      expanded.skipped.size() == 1 ? "is" : "are", names.c_str()));
    }
    for (const std::string& folder : expanded.revisited)
        if (!o.quiet) print_message("bcforge: " + folder + ": not entered again, the folder was reached before");
    for (const std::string& folder : expanded.empty)
        report_error(folder, std::string("is a folder with no PNG, JPEG or TGA image in it") +
                                 (o.recursive ? "" : " (-r also looks in the folders below)"));
    if (files.empty()) {
        if (expanded.empty.empty()) report_error(o.inputs[0], "names no PNG, JPEG or TGA image");
        return kExitFailure;
    }
    empty_folders = expanded.empty;
    if (!o.output.empty() && files.size() > 1 && !o.cubemap && !o.array) {
        report_error(o.output, "-o takes one input, " + std::to_string(files.size()) +
                                   " found (use --out-dir for several)");
        return kExitUsage;
    }
    return 0;
}

TextureSettings texture_settings(const CompressOptions& o)
{
    TextureSettings settings;
    settings.solid_threshold = o.solid_threshold;
    settings.mip_levels = o.mip_levels;
    settings.colour_space = o.colour_space;
    settings.mip_filter = o.mip_filter;
    settings.wrap = o.wrap;
    settings.normal_map = o.normal_map;
    settings.alpha_coverage = o.alpha_coverage;
    settings.channel = o.channel;
    settings.swizzle = o.swizzle;
    settings.flip_green = o.flip_green;
    settings.size = o.size;
    return settings;
}

// What every file of the run shares.
struct Batch {
    const CompressOptions& options;
    TextureSettings settings;
    std::vector<FileIdentity> inputs;  // no output may replace one, under whatever name
    MemoryGate& memory;
};

// What stays of a file once its memory is given back.
struct FileResult {
    std::string error;  // empty when the file was written
    uint32_t width = 0, height = 0, levels = 0;
    size_t bytes = 0;
    double seconds = 0.0, encode_seconds = 0.0, mip_seconds = 0.0;
};

// A file's failure, reported and kept for the document.
FileResult failed(const std::string& path, const std::string& reason)
{
    report_error(path, reason);
    FileResult result;
    result.error = reason;
    return result;
}

// What a file counts against the memory budget before it is decoded: a file the header does not
// size (a stream) counts as the largest, so it runs alone.
uint64_t memory_need(const Batch& batch, const std::string& input)
{
    TextureSettings settings = batch.settings;
    settings.team = largest_team();
    uint32_t width = 0, height = 0;
    return peek_image_size(input, width, height) ? compress_memory_bytes(width, height, batch.options.format, settings)
                                                 : UINT64_MAX / 2;
}

// One file read, compressed and written whole, once its memory fits; or its error reported.
FileResult compress_file(const Batch& batch, const std::string& input, const std::string& output)
{
    const auto start = Clock::now();
    try {
        const MemoryAdmission admitted(batch.memory, memory_need(batch, input));
        std::string error;
        Image img;
        if (!load_image_file(input, img, error)) return failed(input, error);
        OutputFile out;
        if (!out.open(output, batch.inputs, error)) return failed(output, "cannot write: " + error);  // before the work
        TextureSettings settings = batch.settings;
        settings.team = file_team();
        if (!prepare_image(img, batch.options.format, settings, error)) return failed(input, error);
        CompressedTexture tex;
        if (!compress_texture(img, batch.options.format, settings, tex, error)) return failed(input, error);
        FileResult result;
        result.width = img.width;
        result.height = img.height;
        // The texels are in the blocks now: their memory goes before the file's bytes are made.
        std::vector<uint8_t>().swap(img.rgba);
        std::vector<uint8_t> bytes;
        if (!write_texture_file(tex, batch.options.container, batch.options.zstd_level, bytes, error))
            return failed(input, error);
        if (!out.commit(bytes, error)) return failed(output, "cannot write: " + error);
        result.levels = tex.desc.mip_levels;
        result.bytes = bytes.size();
        result.encode_seconds = tex.encode_seconds;
        result.mip_seconds = tex.mip_seconds;
        result.seconds = seconds_since(start);
        return result;
    } catch (const std::bad_alloc&) {
        // The file's memory is given back as the exception leaves its scope; the others go on.
        return failed(input, "out of memory");
    } catch (const std::exception& e) {
        return failed(input, e.what());
    }
}

nlohmann::json file_json(const CompressOptions& o, const std::string& input, const std::string& output,
                         const FileResult& r)
{
    if (!r.error.empty()) return {{"input", input}, {"output", output}, {"error", r.error}};
    nlohmann::json file = {{"input", input},
            {"output", output},
            {"format", format_name(o.format)},
            {"colour_space", colour_space_name(o.colour_space)},
            {"size", size_json(r.width, r.height)},
            {"container", container_name(o.container)},
            {"levels", r.levels},
            {"bytes", r.bytes},
            {"seconds", r.seconds},
            {"encode_seconds", r.encode_seconds}};
    if (o.format == BlockFormat::bc4) file["channel"] = std::string(1, "rgba"[o.channel]);
    return file;
}

// The run's totals as its files finish, and the progress line on a terminal.
class Totals {
public:
    Totals(size_t files, bool progress) : files_(files), progress_(progress) {}

    void add(const FileResult& r, const std::string& input)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        ++done;
        if (!r.error.empty()) {
            ++failed;
            return;
        }
        encode_seconds += r.encode_seconds;
        mip_seconds += r.mip_seconds;
        texels += uint64_t(r.width) * r.height;
        bytes += r.bytes;
        if (progress_)
            show_progress(
                format_text("[%zu/%zu] %.1f Mtexels/s  ", done, files_, mtexels_per_second(seconds_since(start_))) +
                utf8_string(fs_path(input).filename()));
    }

    double mtexels_per_second(double seconds) const { return seconds > 0 ? double(texels) / 1e6 / seconds : 0.0; }
    double elapsed() const { return seconds_since(start_); }

    // Read once every file is done.
    size_t done = 0, failed = 0;
    uint64_t texels = 0, bytes = 0;  // of the full-size images decoded, and written
    double encode_seconds = 0.0, mip_seconds = 0.0;

private:
    std::mutex lock_;
    const size_t files_;
    const bool progress_;
    const Clock::time_point start_ = Clock::now();
};

// The summary: in the document, and unless --quiet as one or two lines. Throughput counts the
// texels of the full-size images, not of their mipmaps.
void summarise(const CompressOptions& o, const Totals& t, size_t inputs, RunReport& report)
{
    const double elapsed = t.elapsed();
    const size_t compressed = t.done - t.failed;
    const uint64_t decoded_bytes = t.texels * 4;
    report.doc()["summary"] = {
        {"files", inputs}, {"compressed", compressed},           {"failed", t.failed},
        {"texels", t.texels},       {"decoded_bytes", decoded_bytes},     {"output_bytes", t.bytes},
        {"seconds", elapsed},       {"encode_seconds", t.encode_seconds}, {"mip_seconds", t.mip_seconds},
    };
    if (o.quiet) return;
    std::string what = format_name(o.format);
    if (o.colour_space == ColourSpace::srgb) what += " (sRGB)";
    if (o.mip_levels != 1) what += " with mipmaps";
    if (compressed == 0) {
        print_message(
            format_text("no file compressed to %s: %zu of %zu failed", what.c_str(), t.failed, inputs));
        return;
    }
    print_message(format_text("%zu of %zu files compressed to %s: %s of decoded images (%s as 8-bit RGBA) -> %s "
                              "written, in %.2f s: %.1f Mtexels/s overall, %.1f Mtexels/s in the encoder%s",
                              compressed, inputs, what.c_str(), texel_count(t.texels).c_str(),
                              byte_count(decoded_bytes).c_str(), byte_count(t.bytes).c_str(), elapsed,
                              t.mtexels_per_second(elapsed), t.mtexels_per_second(t.encode_seconds),
                              t.failed ? (", " + std::to_string(t.failed) + " failed").c_str() : ""));
    if (o.mip_levels != 1)
        print_message(format_text("mipmaps (%s filter): %.3f s filtering, %.3f s encoding every level",
                                  mip_filter_name(o.mip_filter), t.mip_seconds, t.encode_seconds));
}

// --cubemap and --array: every input one surface of one texture, in their order (layer by layer,
// each layer's six faces +X, -X, +Y, -Y, +Z, -Z), each prepared and compressed as a file alone is,
// one at a time. Returns the exit code.
int compress_surfaces(const CompressOptions& o, const std::vector<std::string>& inputs, RunReport& report)
{
    const size_t faces = o.cubemap ? kCubeFaces : 1;
    const std::string option = o.cubemap ? "--cubemap" : "--array";
    if (inputs.size() % faces != 0 || (!o.array && inputs.size() != faces)) {
        report_error(option, "takes six images, +X -X +Y -Y +Z -Z" + std::string(o.array ? " a layer" : "") + ": " +
                                 std::to_string(inputs.size()) + " given");
        return kExitUsage;
    }
    const auto start = Clock::now();
    Totals totals(inputs.size(), false);
    std::vector<FileIdentity> identities;
    for (const std::string& input : inputs)
        if (FileIdentity id; file_identity(input, id)) identities.push_back(id);
    std::string error;
    OutputFile out;
    if (!out.open(o.output, identities, error)) {
        report_error(o.output, "cannot write: " + error);
        return kExitFailure;
    }
    TextureSettings settings = texture_settings(o);
    CompressedTexture texture;
    FileResult result;
    for (size_t i = 0; i < inputs.size(); ++i) {
        Image img;
        CompressedTexture surface;
        if (!load_image_file(inputs[i], img, error) || !prepare_image(img, o.format, settings, error) ||
            !compress_texture(img, o.format, settings, surface, error) ||
            !append_surface(texture, surface, i, o.cubemap, inputs[0], error)) {
            report_error(inputs[i], error);
            return kExitFailure;
        }
    }
    finish_surfaces(texture, uint32_t(faces), inputs.size(), o.array);
    result.width = texture.desc.width;
    result.height = texture.desc.height;
    std::vector<uint8_t> bytes;
    if (!write_texture_file(texture, o.container, o.zstd_level, bytes, error) || !out.commit(bytes, error)) {
        report_error(o.output, "cannot write: " + error);
        return kExitFailure;
    }
    result.levels = texture.desc.mip_levels;
    result.bytes = bytes.size();
    result.encode_seconds = texture.encode_seconds;
    result.mip_seconds = texture.mip_seconds;
    result.seconds = seconds_since(start);
    nlohmann::json file = file_json(o, inputs[0], o.output, result);
    file["inputs"] = inputs;
    file["faces"] = texture.desc.faces;
    file["layers"] = texture.desc.layers;
    report.doc()["files"] = {file};
    // The summary counts every surface as a file of its own.
    for (size_t i = 0; i < inputs.size(); ++i) {
        FileResult part = result;
        if (i > 0) part.bytes = 0, part.encode_seconds = part.mip_seconds = 0.0;
        totals.add(part, inputs[i]);
    }
    summarise(o, totals, inputs.size(), report);
    return kExitOk;
}

} // namespace

int run_compress(const CompressOptions& o)
{
    // check_options has settled these.
    assert(!(o.json && is_standard_output(o.output)) && (o.output.empty() || o.inputs.size() == 1));  // before @lists and folders
    assert(o.zstd_level == 0 || o.container == TextureContainer::ktx2);
    RunReport report(o.json, "compress");
    std::vector<InputFileName> named;
    std::vector<std::string> empty_folders;
    if (const int code = gather_inputs(o, named, empty_folders, report)) return report.finish(code);
    std::vector<std::string> inputs, outputs;
    for (const InputFileName& input : named) {
        inputs.push_back(input.path);
        outputs.push_back(output_path(o, input));
    }
    if (o.cubemap || o.array) {  // one output of every input
        const std::vector<std::string> output(1, o.output);
        if (const int code = check_outputs(o, inputs, {named[0]}, output)) return report.finish(code);
        const int code = compress_surfaces(o, inputs, report);
        return report.finish(code == kExitOk && !empty_folders.empty() ? kExitFailure : code);
    }
    if (const int code = check_outputs(o, inputs, named, outputs)) return report.finish(code);

    MemoryGate memory(memory_budget());
    Batch batch{o, texture_settings(o), {}, memory};
    for (const std::string& input : inputs)
        if (FileIdentity id; file_identity(input, id)) batch.inputs.push_back(id);

    const int jobs = plan_jobs(o.jobs, o.threads, inputs.size());
    const bool progress = !o.quiet && stderr_is_terminal();
    Totals totals(inputs.size(), progress);
    std::vector<nlohmann::json> files(inputs.size());  // in the inputs' order, whatever finishes first
    run_parallel(inputs.size(), jobs, [&](size_t i) {
        const FileResult result = compress_file(batch, inputs[i], outputs[i]);
        files[i] = file_json(o, inputs[i], outputs[i], result);
        totals.add(result, inputs[i]);
    });
    if (progress) clear_progress();
    // A folder without images counts as an input that failed.
    for (const std::string& folder : empty_folders) {
        files.push_back({{"input", folder}, {"error", "a folder with no PNG, JPEG or TGA image in it"}});
        ++totals.done;
        ++totals.failed;
    }
    report.doc()["files"] = files;
    summarise(o, totals, inputs.size() + empty_folders.size(), report);
    return report.finish(totals.failed ? kExitFailure : kExitOk);
}

} // namespace bcforge::tools
