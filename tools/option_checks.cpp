/*
 * Checks the parsed options of one command against each other before it runs. check_options picks
 * the checker for cl.command; the checkers test their rules in order and stop at the first broken
 * one, which refuse reports, so a call gives one message at most. Only compress's options are
 * changed: its container follows the extension of a named output file, and the --zstd rule further
 * down relies on that.
 */
#include "option_checks.h"

#include "console.h"
#include "file_io.h"
#include "output_formats.h"

#include <string>

namespace bcforge::tools {
namespace {

bool given(const CommandLine& cl, const char* option) { return cl.given.count(option) != 0; }

// The result is false whatever the message, so a checker reports and fails in a single return.
bool refuse(const std::string& what, const std::string& reason)
{
    report_error(what, reason);
    return false;
}

// Two options that ask for opposite things.
bool one_of(const CommandLine& cl, const char* first, const char* second, const std::string& difference)
{
    return !(given(cl, first) && given(cl, second)) || refuse(second, difference + ": give one of them");
}

// A file to write (not standard output, and given).
bool named_file(const std::string& path) { return !path.empty() && !is_standard_output(path); }

// An output file: never a Windows device (CON, NUL, COM1, ...), and of a type the command writes.
bool writable(const std::string& path, bool known_type, const char* command, const std::string& types)
{
    // The device test comes first, so a device name is refused even when its extension is a known
    // type.
    if (is_device_output(path)) return refuse(path, kDeviceNameReason);
    return known_type || refuse(path, std::string(command) + " cannot write this file type; it writes " + types);
}

bool png_output(const std::string& path, const char* command)
{
    // An empty path and standard output pass, as they have no extension to judge.
    return !named_file(path) ||
           writable(path, has_extension(path, kImageFile.extension), command, file_type_text(kImageFile));
}

// Standard output carries the --json document.
bool json_keeps_stdout(bool json, const std::string& output)
{
    return !(json && is_standard_output(output)) ||
           refuse("-o -", "standard output carries the --json document: name a file");
}

bool check_compress(CommandLine& cl)
{
    CompressOptions& o = cl.compress;
    if (!one_of(cl, "--output", "--out-dir", "-o names the one output file, --out-dir the folder of every output") ||
        !one_of(cl, "--mipmaps", "--mip-levels",
                "--mipmaps writes the full chain, --mip-levels N its first N levels") ||
        !one_of(cl, "--srgb", "--linear",
                "--srgb says the texels are colour, --linear that they are data (normal maps, masks)"))
        return false;
    if (named_file(o.output)) {
        TextureContainer by_name = o.container;
        // by_name is filled while the arguments are evaluated, so it holds the extension's
        // container once writable has returned true.
        if (!writable(o.output, texture_container_for(o.output, by_name), "compress", texture_container_list()))
            return false;
        // Only a typed --container can clash: -o a.dds with --container ktx2 is refused, while -o
        // a.dds alone overrides whatever o.container held.
        if (given(cl, "--container") && by_name != o.container)
            return refuse(o.output, std::string("the extension says ") + container_label(by_name) +
                                        ", --container says " + container_label(o.container) +
                                        ": drop --container, or name the file " +
                                        container_info(o.container).extension);
        // Must stay ahead of the --zstd rule: with -o a.ktx2 and no --container, that rule passes
        // because of this assignment.
        o.container = by_name;
    }
    if (!json_keeps_stdout(o.json, o.output)) return false;
    if ((o.cubemap || o.array) && o.output.empty())
        return refuse(o.cubemap ? "--cubemap" : "--array", "writes one texture of every input: name it with -o");
    if (!o.output.empty() && o.inputs.size() > 1 && !o.cubemap && !o.array)
        return refuse(o.output,
                      "-o takes one input, " + std::to_string(o.inputs.size()) + " given (use --out-dir for several)");
    if (o.colour_space == ColourSpace::srgb && o.format == BlockFormat::bc5)
        return refuse("--srgb", "BC5 has no sRGB form (its two channels are data, not colour): drop --srgb");
    if (o.colour_space == ColourSpace::srgb && o.format == BlockFormat::bc4)
        return refuse("--srgb", "BC4 has no sRGB form (its one channel is data, not colour): drop --srgb");
    // Tests that the option was typed, not its value, so naming the default channel is refused too
    // without bc4.
    if (given(cl, "--channel") && o.format != BlockFormat::bc4)
        return refuse("--channel", "chooses BC4's one channel: use -f bc4 (--swizzle rearranges the others)");
    if (o.normal_map && o.format != BlockFormat::bc5)
        return refuse("--normal", "normal maps are stored as BC5: use -f bc5");
    // A negative coverage means the option is off and skips the rule. Zero counts as asked for and
    // is refused; so is 0.5 with bc7 when mip_levels is 1.
    if (o.alpha_coverage >= 0.0f && (!format_has_alpha(o.format) || o.mip_levels == 1 || o.alpha_coverage == 0.0f))
        return refuse("--alpha-coverage",
                      "needs -f bc7 or bc3, mipmaps (--mipmaps or --mip-levels) and a threshold above 0");
    // With both --max-size and --pow2 given, the message names --max-size alone; --pow2 is
    // reported on the next try.
    if (given(cl, "--resize") && (given(cl, "--max-size") || given(cl, "--pow2")))
        return refuse("--resize", "sets the size exactly: drop " +
                                      std::string(given(cl, "--max-size") ? "--max-size" : "--pow2"));
    if (o.zstd_level > 0 && o.container != TextureContainer::ktx2)
        return refuse("--zstd", "Zstandard supercompression is for KTX2 outputs: use -o NAME.ktx2 or --container ktx2");
    return true;
}

bool check_decompress(const CommandLine& cl)
{
    const DecompressOptions& o = cl.decompress;
    return png_output(o.output, "decompress") && json_keeps_stdout(o.json, o.output);
}

bool check_compare(const CommandLine& cl)
{
    const CompareOptions& o = cl.compare;
    // Comes before png_output, which lets standard output through; unlike decompress, this is
    // refused even without --json.
    if (is_standard_output(o.diff))
        return refuse(o.diff, "the heat map needs a file name (the report goes to standard output)");
    return png_output(o.diff, "compare --diff");
}

} // namespace

bool check_options(CommandLine& cl)
{
    // With no default label, a compiler can warn when a new Command has no case here.
    switch (cl.command) {
    case Command::compress: return check_compress(cl);
    case Command::decompress: return check_decompress(cl);
    case Command::compare: return check_compare(cl);
    case Command::demo: return true;
    case Command::info: return true;
    }
    return true;
}

} // namespace bcforge::tools
