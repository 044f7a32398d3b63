// bcforge: compress PNG images to BC1, BC5 or BC7 DDS textures, decode them back, measure.
#include "commands.h"

#include <CLI/CLI.hpp>
#include <omp.h>

#include <cstdio>
#include <map>

namespace bcforge::tools {

void report_error(const std::string& path, const std::string& reason)
{
    std::fprintf(stderr, "bcforge: %s: %s\n", path.c_str(), reason.c_str());
}

} // namespace bcforge::tools

int main(int argc, char** argv)
{
    using namespace bcforge::tools;

    CLI::App app{"bcforge: compress PNG images to BC1, BC5 and BC7 DDS textures", "bcforge"};
    app.set_version_flag("--version", "bcforge 1.0.0");
    app.require_subcommand(1);

    const std::map<std::string, BlockFormat> formats = {
        {"bc1", BlockFormat::bc1}, {"bc5", BlockFormat::bc5}, {"bc7", BlockFormat::bc7}};
    std::string format_flag;
    int threads = 0;
    const auto thread_range = CLI::Range(1, 4096);

    CompressOptions compress;
    CLI::App* c = app.add_subcommand("compress", "PNG files to DDS (one output per input)");
    c->add_option("inputs", compress.inputs, "PNG files")->required()->check(CLI::ExistingFile);
    c->add_option("-f,--format", format_flag, "bc1 (RGB), bc5 (red and green) or bc7 (RGBA)")
        ->required()
        ->type_name("bc1|bc5|bc7")
        ->transform(CLI::IsMember({"bc1", "bc5", "bc7"}, CLI::ignore_case));
    CLI::Option* out = c->add_option("-o,--output", compress.output, "output file (one input only)");
    c->add_option("--out-dir", compress.out_dir, "folder for the outputs, named after the inputs")->excludes(out);
    c->add_option("--solid-threshold", compress.solid_threshold,
                  "blocks whose largest channel range is at most N are written flat (negative: none)");
    c->add_flag("--mipmaps", compress.mipmaps, "full mipmap chain down to 1x1 (2x2 box filter)");
    bool srgb = false, linear = false;
    CLI::Option* srgb_flag = c->add_flag(
        "--srgb", srgb,
        "the texels are sRGB-encoded colour: tag the texture sRGB (BC1, BC7) and filter mipmaps in linear "
        "light. Use it for colour maps (albedo, diffuse, UI, emissive)");
    c->add_flag("--linear", linear,
                "the texels are data, stored and filtered as they are (the default). Use it for normal maps, "
                "masks, roughness, metalness, height and every BC5 texture")
        ->excludes(srgb_flag);
    c->add_option("--threads", threads, "OpenMP threads (default: the runtime's)")->check(thread_range);
    c->add_flag("-q,--quiet", compress.quiet, "no progress line and no summary");

    DecompressOptions decompress;
    CLI::App* d = app.add_subcommand("decompress", "DDS (BC1, BC4, BC5, BC7) to PNG");
    d->add_option("input", decompress.input, "DDS file")->required()->check(CLI::ExistingFile);
    d->add_option("-o,--output", decompress.output, "PNG file")->required();
    d->add_option("--level", decompress.level, "mip level to decode (0: the full size)");

    CompareOptions compare;
    CLI::App* m = app.add_subcommand("compare", "PSNR and largest error of a DDS file against its PNG");
    m->add_option("image", compare.image, "original PNG")->required()->check(CLI::ExistingFile);
    m->add_option("dds", compare.dds, "compressed DDS")->required()->check(CLI::ExistingFile);
    m->add_option("--diff", compare.diff, "write an error heat map PNG");

    DemoOptions demo;
    CLI::App* g = app.add_subcommand("demo", "compress a generated test card to every format and report");
    g->add_option("--out-dir", demo.out_dir, "folder for the files")->capture_default_str();
    g->add_option("--threads", threads, "OpenMP threads (default: the runtime's)")->check(thread_range);

    const std::string first = argc > 1 ? argv[1] : "";
    if (!first.empty() && first[0] != '-' && first != "compress" && first != "decompress" && first != "compare" &&
        first != "demo") {
        std::fprintf(stderr, "bcforge: unknown command '%s' (compress, decompress, compare, demo)\n", argv[1]);
        return kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "bcforge: %s\nRun 'bcforge --help' or 'bcforge COMMAND --help' for usage.\n", e.what());
        return kExitUsage;
    }

    if (!format_flag.empty()) compress.format = formats.at(format_flag);
    compress.colour_space = srgb ? ColourSpace::srgb : ColourSpace::linear;
    if (threads > 0) omp_set_num_threads(threads);
    try {
        if (c->parsed()) return run_compress(compress);
        if (d->parsed()) return run_decompress(decompress);
        if (m->parsed()) return run_compare(compare);
        return run_demo(demo);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "bcforge: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bcforge: %s\n", e.what());
    }
    return kExitFailure;
}
