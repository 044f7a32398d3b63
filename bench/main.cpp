// bcforge_bench: this library's best and scalar paths beside well-known peers, on the corpus
// and on synthetic images, one thread and all threads; prints one markdown table and writes
// the same figures as JSON. Run through bench/run, which builds it first.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <benchmark/benchmark.h>
#include <omp.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "encoders.h"
#include "file_io.h"
#include "images.h"
#include "quality.h"
#include "report.h"
#include "rows.h"

namespace bcforge::bench {
namespace {

struct Options {
    bool quick = false;
    std::string json_path;
    std::string markdown_path;
    std::string corpus_dir = BCFORGE_BENCH_CORPUS_DIR;
    int repetitions = 5;
    double min_time = 0.2;
    int worker_row = -1;  // a worker process of a processes row (started by the benchmark itself)
};

// Our flags through CLI11; what it does not know must be Google Benchmark's own, which
// benchmark_args receives (program name first) for benchmark::Initialize.
// Returns -1 to go on, or the exit status.
int parse_options(int argc, char** argv, Options& options, std::vector<std::string>& benchmark_args)
{
    CLI::App app{"bcforge_bench: this library's paths beside stb_dxt and libsquish; one markdown table",
                 "bcforge_bench"};
    app.allow_extras();
    app.footer("Google Benchmark's own flags pass through, e.g. --benchmark_filter=REGEX.");
    app.add_flag("--quick", options.quick, "small images, one short repetition: checks that everything runs");
    app.add_option("--json", options.json_path, "also write the results as JSON to this file");
    app.add_option("--markdown", options.markdown_path, "also write the table to this file");
    app.add_option("--corpus", options.corpus_dir, "the image corpus: a MANIFEST.md and its PNG files")
        ->capture_default_str();
    app.add_option("--worker", options.worker_row, "(internal) encode row N's images on request, one thread")
        ->group("");
    CLI::Option* repetitions = app.add_option("--repetitions", options.repetitions, "repetitions of each row")
                                   ->check(CLI::Range(1, 1000))
                                   ->capture_default_str();
    CLI::Option* min_time = app.add_option("--min-time", options.min_time, "seconds each repetition runs at least")
                                ->check(CLI::Range(0.001, 3600.0))
                                ->capture_default_str();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    benchmark_args = {argv[0]};
    for (const std::string& extra : app.remaining()) {
        if (extra.rfind("--benchmark_", 0) != 0) {
            std::fprintf(stderr, "bcforge_bench: unknown argument: %s (see --help)\n", extra.c_str());
            return 2;
        }
        benchmark_args.push_back(extra);
    }
    if (options.quick) {
        if (repetitions->count() == 0)
            options.repetitions = 1;
        if (min_time->count() == 0)
            options.min_time = 0.02;
    }
    return -1;
}

// Checked before the run, so that a long run never ends on an unwritable path.
bool can_create(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return ::access(dir.c_str(), W_OK) == 0;
}

// ---- what is encoded -------------------------------------------------------------------
std::vector<CorpusImage> g_corpus;
std::vector<Row> g_rows;
std::map<std::string, size_t> g_row_by_name;

bool corpus_kind_matches(BlockFormat format, ContentKind content, CorpusKind kind)
{
    if (content == ContentKind::corpus_alpha)
        return kind == CorpusKind::alpha;
    return format == BlockFormat::bc5 ? kind == CorpusKind::normal : kind == CorpusKind::colour;
}

std::vector<Raster> build_images(BlockFormat format, const Content& content, bool quick)
{
    const int texels = texel_bytes(format);
    switch (content.kind) {
    case ContentKind::noise:
        if (content.mip_chain)
            return make_mip_chain(make_noise(content.size, content.size, texels, 0x9e3779b9u));
        return {make_noise(content.size, content.size, texels, 0x9e3779b9u)};
    case ContentKind::gradient: return {make_gradient(content.size, content.size, texels)};
    case ContentKind::flat: return {make_flat(content.size, content.size, texels)};
    case ContentKind::corpus:
    case ContentKind::corpus_alpha: break;
    }
    if (content.mip_chain) {
        Content base = content;
        base.mip_chain = false;
        return make_mip_chain(build_images(format, base, quick).front());
    }
    std::vector<Raster> images;
    for (const CorpusImage& image : g_corpus)
        if (corpus_kind_matches(format, content.kind, image.kind))
            images.push_back(convert_texels(image.rgba, texels));
    if (content.odd_widths) {
        // Block counts that leave every kind of row end to the narrower kernels and the block step.
        std::vector<Raster> strips;
        for (const Raster& r : images)
            for (const int32_t blocks : {3, 7, 13, 23, 31, 47, 63})
                strips.push_back(crop(r, 4 * blocks + 3, quick ? 128 : r.height));
        return strips;
    }
    if (content.size > 0) {
        std::vector<const Raster*> tiles;
        for (const Raster& r : images)
            tiles.push_back(&r);
        return {make_mosaic(tiles, content.size)};
    }
    if (quick)
        for (Raster& r : images)
            r = crop(r, 128, 128);
    return images;
}

// Consecutive rows share their images, so one cached set at a time keeps memory low.
struct ImageCache {
    BlockFormat format{};
    std::string label;
    std::vector<Raster> images;
    std::vector<std::vector<uint8_t>> outputs;  // kept so that timed runs never fault pages in
};
ImageCache g_cache;
bool g_quick = false;

ImageCache& images_for(const Row& row)
{
    if (g_cache.images.empty() || g_cache.format != row.format || g_cache.label != row.content.label) {
        g_cache.images.clear();
        g_cache.outputs.clear();
        g_cache.images = build_images(row.format, row.content, g_quick);
        g_cache.format = row.format;
        g_cache.label = row.content.label;
        g_cache.outputs.resize(g_cache.images.size());
    }
    for (size_t i = 0; i < g_cache.images.size(); ++i) {
        const Raster& img = g_cache.images[i];
        const size_t bytes = output_bytes(row.format, row.encoder, img.width, img.height);
        if (g_cache.outputs[i].size() < bytes)
            g_cache.outputs[i].resize(bytes);
    }
    return g_cache;
}

// Encodes once, outside the timing: the PSNR of the output and, for a faster library path,
// whether its bytes are the scalar path's.
void measure_quality(Row& row, ImageCache& cache)
{
    row.quality_measured = true;
    if (row.encoder.kind == EncoderKind::copy || row.encoder.kind == EncoderKind::processes)
        return;
    row.checked_against_scalar = row.encoder.kind == EncoderKind::library && !row.encoder.scalar_reference &&
                                 row.encoder.level != SimdLevel::scalar;
    std::vector<uint8_t> scalar_output;
    for (size_t i = 0; i < cache.images.size(); ++i) {
        const Raster& img = cache.images[i];
        uint8_t* out = cache.outputs[i].data();
        const size_t bytes = output_bytes(row.format, row.encoder, img.width, img.height);
        std::memset(out, 0xa5, bytes);  // a block the encoder skips cannot pass for the last one's
        row.encoder(img.texels.data(), img.width, img.height, out);
        add_squared_error(row.format, img, out, row.squared_error);
        if (row.checked_against_scalar) {
            scalar_output.assign(bytes, 0);
            Encoder scalar = row.encoder;
            scalar.level = SimdLevel::scalar;
            scalar(img.texels.data(), img.width, img.height, scalar_output.data());
            if (std::memcmp(scalar_output.data(), out, bytes) != 0)
                row.identical_to_scalar = false;
        }
    }
}

// ---- the processes rows ---------------------------------------------------------------
// The machine's own bound for an all-threads row: as many independent processes as the row has
// threads, each encoding the same images on one thread. Each is this program started with
// --worker ROW: it builds the row's images, says so with one byte, then encodes them once for
// every byte it reads and answers with one byte, until its input closes. An iteration of the
// row is one such round of every worker at once.
std::vector<std::string> g_arguments;  // this program's own, for its workers

int run_worker(size_t index)
{
    if (index >= g_rows.size())
        return 2;
    omp_set_num_threads(1);
    ImageCache& cache = images_for(g_rows[index]);
    char byte = 'r';
    if (write(STDOUT_FILENO, &byte, 1) != 1)
        return 1;
    while (read(STDIN_FILENO, &byte, 1) == 1) {
        for (size_t i = 0; i < cache.images.size(); ++i) {
            const Raster& img = cache.images[i];
            g_rows[index].encoder(img.texels.data(), img.width, img.height, cache.outputs[i].data());
        }
        if (write(STDOUT_FILENO, &byte, 1) != 1)
            return 1;
    }
    return 0;
}

struct Worker {
    pid_t pid = -1;
    int to = -1, from = -1;  // its input and its output
};

bool start_worker(size_t index, Worker& w)
{
    // Close-on-exec, so that no worker inherits another one's pipes (its input would never close).
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> args = g_arguments;
    args.push_back("--worker");
    args.push_back(std::to_string(index));
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int status = posix_spawn(&w.pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    w.to = in[1];
    w.from = out[0];
    if (status != 0) {
        w.pid = -1;
        return false;
    }
    char byte = 0;
    return read(w.from, &byte, 1) == 1;
}

void stop_workers(std::vector<Worker>& workers)
{
    for (Worker& w : workers) {
        if (w.to >= 0)
            close(w.to);
        if (w.from >= 0)
            close(w.from);
        if (w.pid > 0)
            waitpid(w.pid, nullptr, 0);
    }
    workers.clear();
}

// The workers of the row being measured: started on its first run, kept for its later runs
// and repetitions, stopped when another row starts and at the end.
std::vector<Worker> g_workers;
size_t g_workers_row = SIZE_MAX;

void run_processes_row(benchmark::State& state, size_t index)
{
    Row& row = g_rows[index];
    int64_t pixels = 0;
    for (const Raster& img : images_for(row).images)
        pixels += int64_t(img.width / 4 * 4) * (img.height / 4 * 4);
    row.pixels = pixels * row.threads;
    row.quality_measured = true;
    if (g_workers_row != index) {
        stop_workers(g_workers);
        g_workers.resize(size_t(row.threads));
        for (Worker& w : g_workers) {
            if (!start_worker(index, w)) {
                stop_workers(g_workers);
                state.SkipWithError("a worker process did not start");
                return;
            }
        }
        g_workers_row = index;
    }
    bool failed = false;
    for (auto _ : state) {
        char byte = 'g';
        for (Worker& w : g_workers)
            failed = failed || write(w.to, &byte, 1) != 1;
        for (Worker& w : g_workers)
            failed = failed || read(w.from, &byte, 1) != 1;
        if (failed)
            break;
    }
    if (failed) {
        stop_workers(g_workers);
        g_workers_row = SIZE_MAX;
        state.SkipWithError("a worker process stopped");
    }
    state.SetItemsProcessed(state.iterations() * row.pixels);
}

void run_row(benchmark::State& state, size_t index)
{
    if (g_rows[index].encoder.kind == EncoderKind::processes) {
        run_processes_row(state, index);
        return;
    }
    stop_workers(g_workers);  // idle, but holding their images
    g_workers_row = SIZE_MAX;
    Row& row = g_rows[index];
    omp_set_num_threads(row.threads);
    ImageCache& cache = images_for(row);
    int64_t pixels = 0;
    for (const Raster& img : cache.images)
        pixels += int64_t(img.width / 4 * 4) * (img.height / 4 * 4);  // the texels of whole blocks
    row.pixels = pixels;
    if (!row.quality_measured)
        measure_quality(row, cache);
    for (auto _ : state) {
        for (size_t i = 0; i < cache.images.size(); ++i) {
            const Raster& img = cache.images[i];
            row.encoder(img.texels.data(), img.width, img.height, cache.outputs[i].data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}

// Takes Google Benchmark's median (and our "best") aggregates, or the only run when there is
// a single repetition, and shows progress on stderr; the table is printed at the end.
class RowCollector : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto found = g_row_by_name.find(run.run_name.function_name);
            if (found == g_row_by_name.end())
                continue;
            Row& row = g_rows[found->second];
            if (run.error_occurred) {
                row.error = run.error_message;
                continue;
            }
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Iteration) {
                ++row.repetitions;
                row.iterations = run.iterations;
                if (row.repetitions == 1)
                    row.median_seconds = row.best_seconds = seconds;
            } else if (run.aggregate_name == "median") {
                row.median_seconds = seconds;
            } else if (run.aggregate_name == "best") {
                row.best_seconds = seconds;
            }
        }
        // Repetitions and their aggregates may come in separate batches: show each row once.
        if (runs.empty() || (runs.front().repetitions > 1 && runs.back().run_type != Run::RT_Aggregate))
            return;
        const auto found = g_row_by_name.find(runs.front().run_name.function_name);
        if (found != g_row_by_name.end())
            std::fprintf(stderr, "  %-60s %10.2f MPix/s\n", found->first.c_str(), g_rows[found->second].mpix_per_second());
    }
};

double min_of(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void add_rows(BlockFormat format, const std::vector<Content>& contents, int threads, bool with_copy)
{
    for (const Content& content : contents)
        for (const Encoder& encoder : encoders_for(format)) {
            if (encoder.kind == EncoderKind::copy && !with_copy)
                continue;
            if (encoder.kind == EncoderKind::copy && content.kind != ContentKind::noise)
                continue;  // a copy does not look at the texels: one row is enough
            Row row;
            row.format = format;
            row.encoder = encoder;
            row.content = content;
            row.threads = threads;
            g_rows.push_back(std::move(row));
        }
}

std::string side_label(const char* what, int32_t size)
{
    return std::string(what) + " " + std::to_string(size) + "x" + std::to_string(size);
}

bool corpus_has(BlockFormat format, ContentKind content)
{
    for (const CorpusImage& image : g_corpus)
        if (corpus_kind_matches(format, content, image.kind))
            return true;
    return false;
}

void plan_rows(bool quick, int all_threads)
{
    const int32_t single_size = quick ? 256 : 1024;
    const int32_t large_size = quick ? 512 : 4096;
    for (BlockFormat format : {BlockFormat::bc1, BlockFormat::bc5, BlockFormat::bc7}) {
        std::vector<Content> single, large;
        if (corpus_has(format, ContentKind::corpus)) {
            single.push_back({ContentKind::corpus, 0, format == BlockFormat::bc5 ? "corpus normal" : "corpus colour"});
            large.push_back({ContentKind::corpus, large_size,
                             side_label(format == BlockFormat::bc5 ? "normal mosaic" : "colour mosaic", large_size)});
        }
        if (corpus_has(format, ContentKind::corpus)) {
            Content strips{ContentKind::corpus, 0, format == BlockFormat::bc5 ? "normal odd widths" : "colour odd widths"};
            strips.odd_widths = true;
            single.push_back(strips);
        }
        if (format == BlockFormat::bc7 && corpus_has(format, ContentKind::corpus_alpha)) {
            single.push_back({ContentKind::corpus_alpha, 0, "corpus alpha"});
            large.push_back({ContentKind::corpus_alpha, large_size, side_label("alpha mosaic", large_size)});
        }
        for (auto [kind, name] : {std::pair{ContentKind::noise, "noise"}, std::pair{ContentKind::gradient, "gradient"},
                                  std::pair{ContentKind::flat, "flat"}}) {
            single.push_back({kind, single_size, side_label(name, single_size)});
            large.push_back({kind, large_size, side_label(name, large_size)});
        }
        add_rows(format, single, 1, false);
        add_rows(format, large, all_threads, true);
        // The machine's bound for the first all-threads content, beside the library's row.
        Row machine;
        machine.format = format;
        machine.encoder = encoders_for(format).front();
        machine.encoder.name = std::to_string(all_threads) + " processes x " + machine.encoder.name + ", 1 thread";
        machine.encoder.kind = EncoderKind::processes;
        machine.content = large.front();
        machine.threads = all_threads;
        g_rows.push_back(std::move(machine));
        // A whole mip chain at the default team: many small levels, each one call.
        Content chain = large.front();
        chain.size = quick ? 256 : 1024;
        chain.mip_chain = true;
        chain.label = side_label(format == BlockFormat::bc5 ? "normal mosaic" : "colour mosaic", chain.size) +
                      " mip chain";
        if (chain.kind != ContentKind::corpus)
            chain = {ContentKind::noise, chain.size, side_label("noise", chain.size) + " mip chain", true};
        Row mips;
        mips.format = format;
        mips.encoder = encoders_for(format).front();
        mips.content = chain;
        mips.threads = all_threads;
        g_rows.push_back(std::move(mips));
    }
}

void register_rows(const Options& options)
{
    for (size_t i = 0; i < g_rows.size(); ++i) {
        const Row& row = g_rows[i];
        const std::string name = std::string(format_label(row.format)) + "/" + row.encoder.name + "/" +
                                 row.content.label + "/threads:" + std::to_string(row.threads);
        g_row_by_name[name] = i;
        benchmark::RegisterBenchmark(name.c_str(), [i](benchmark::State& state) { run_row(state, i); })
            ->Repetitions(options.repetitions)
            ->MinTime(options.min_time)
            ->ComputeStatistics("best", min_of)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace
} // namespace bcforge::bench

int main(int argc, char** argv)
{
    using namespace bcforge::bench;
    Options options;
    std::vector<std::string> benchmark_args;
    if (const int status = parse_options(argc, argv, options, benchmark_args); status >= 0)
        return status;
    for (const std::string& path : {options.markdown_path, options.json_path})
        if (!path.empty() && !can_create(path)) {
            std::fprintf(stderr, "bcforge_bench: cannot create %s\n", path.c_str());
            return 2;
        }
    std::vector<char*> benchmark_argv;
    for (std::string& arg : benchmark_args)
        benchmark_argv.push_back(arg.data());
    int benchmark_argc = int(benchmark_argv.size());
    benchmark::Initialize(&benchmark_argc, benchmark_argv.data());
    if (benchmark::ReportUnrecognizedArguments(benchmark_argc, benchmark_argv.data()))
        return 2;

    std::string error;
    const int all_threads = omp_get_max_threads();  // before any row sets its own count
    if (!load_corpus(options.corpus_dir, g_corpus, error) && options.worker_row < 0)
        std::fprintf(stderr, "bcforge_bench: no corpus rows: %s\n", error.c_str());
    g_quick = options.quick;
    plan_rows(options.quick, all_threads);
    if (options.worker_row >= 0)
        return run_worker(size_t(options.worker_row));
    g_arguments.assign(argv, argv + argc);
    register_rows(options);

    RunSettings settings{options.quick, options.repetitions, options.min_time};
    const Machine machine = describe_machine(all_threads);
    std::fprintf(stderr, "bcforge_bench: %zu rows on %s\n", g_rows.size(), machine.cpu.c_str());

    RowCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    stop_workers(g_workers);

    // Rows a --benchmark_filter left out are not shown.
    std::vector<Row> ran;
    for (const Row& row : g_rows)
        if (row.repetitions > 0 || !row.error.empty())
            ran.push_back(row);

    std::ostringstream table;
    print_table(table, machine, settings, ran);
    std::cout << table.str() << std::flush;
    int status = 0;
    for (const auto& [path, text] : {std::pair{options.markdown_path, table.str()},
                                     std::pair{options.json_path, results_json(machine, settings, ran)}}) {
        std::string write_error;
        if (!path.empty() && !bcforge::tools::write_file_atomic(path, std::vector<uint8_t>(text.begin(), text.end()), write_error)) {
            std::fprintf(stderr, "bcforge_bench: cannot write %s: %s\n", path.c_str(), write_error.c_str());
            status = 1;
        }
    }
    for (const Row& row : ran) {
        if (!row.error.empty()) {
            std::fprintf(stderr, "bcforge_bench: %s %s failed: %s\n", format_label(row.format),
                         row.encoder.name.c_str(), row.error.c_str());
            status = 1;
        }
        if (row.checked_against_scalar && !row.identical_to_scalar) {
            std::fprintf(stderr, "bcforge_bench: %s %s on %s differs from the scalar path\n", format_label(row.format),
                         row.encoder.name.c_str(), row.content.label.c_str());
            status = 1;
        }
    }
    return status;
}
