/*
 * Turns the program's arguments into a filled CommandLine, or reports what is wrong with them, and
 * holds the help text of every command. parse_command_line declares the commands on a fresh parser
 * through define_command_line, which binds the options to fields of the caller's CommandLine;
 * parse_arguments then runs the parser and has check_options judge the result. Many options carry
 * a validator that rewrites the typed text into the plain number its field is read from. The
 * outcome travels as an int: -1 means go on and run cl.command, and anything else is the status to
 * exit with. option_help makes the same declarations without parsing, so its list comes from the
 * definitions the parser itself uses.
 */
#include "command_line.h"

#include "console.h"
#include "file_io.h"
#include "help_format.h"
#include "option_checks.h"
#include "output_formats.h"
#include "run_report.h"

#include <bcforge.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

namespace bcforge::tools {
namespace {

// Shared by the pages of compress, compare and the program itself, so a change here must hold for
// all three. It has no line break at either end; the pages put the blank lines around it. Like the
// other strings here it is built during static initialisation, so the define functions must not be
// called from another source file's static initialiser.
const std::string kInputs =
    "Inputs: PNG, JPEG or TGA files, known by their content, not their name. PNG of every kind: grey, grey "
    "with alpha, RGB, RGBA or palette, 1 to 16 bits per channel, interlaced or not; 16-bit channels are "
    "rounded to 8 bits. JPEG: baseline, progressive or arithmetic-coded; grey, YCbCr of any chroma "
    "subsampling, RGB, CMYK or YCCK; decoded by libjpeg-turbo with its accurate defaults, no colour profile or "
    "EXIF orientation applied. TGA, raw or run-length: 8-bit grey, 16-bit grey with alpha, 15-, 16-, 24- or 32-bit colour, or "
    "8-bit colour-mapped; any origin; the fourth byte of 32-bit texels is alpha. An image without an alpha "
    "channel or transparency is opaque. Every image is at most 268435456 texels (2^28, e.g. 16384 x 16384), "
    "checked from its header.";

// Shared by the compress page and the program's own page. Each format is one line of source text
// starting with two spaces and ending in a line break, except the last, since the callers add
// their own blank line after it.
const std::string kFormats =
    "Formats (every one stores 4x4 texel blocks):\n"
    "  bc1   RGB, 8 bytes per block (4 bits per texel). Alpha is dropped: the texture is opaque.\n"
    "  bc3   RGBA, 16 bytes per block: BC1's colour block after a BC4 block of alpha, for targets without "
    "BC7 (WebGL's s3tc extension, older hardware). Alpha 0 and 255 are stored exactly (at the default "
    "--solid-threshold 0).\n"
    "  bc4   one channel, 8 bytes per block, for masks, roughness, height (--channel, default red; "
    "a grey image's grey).\n"
    "  bc5   red and green, 16 bytes per block, for normal maps (the shader rebuilds blue). Blue and "
    "alpha are dropped.\n"
    "  bc7   RGBA, 16 bytes per block (8 bits per texel). Alpha is kept when the image has it; an "
    "image without alpha gives a texture marked opaque (DDS: alpha mode opaque; KTX2: the key KTXswizzle "
    "rgb1), whose alpha an engine must sample as 1: BC7 may store 254 for 255 in places.";

// The defaults of the thread policy (parallel.cpp), which Windows keeps simpler: one file at a
// time, each call on the OpenMP runtime's own team.
#if defined(_WIN32)
const std::string kDefaultJobs = "1";
// These strings only state the thread policy and set nothing: when the policy changes, the text
// has to be changed by hand. Both branches of the #if must define the same three names.
const std::string kCompressThreads =
    "Threads of each file's encode. Default: one per processor core (OMP_NUM_THREADS if set). Range: 1 to "
    "4096. The output is the same for every count.";
const std::string kThreads =
    "Threads that encode. Default: OMP_NUM_THREADS if set, else one per processor core. Range: 1 to 4096. "
    "The output is the same for every count.";
#else
// Inserted in the middle of the --jobs description, between "Default: " and ". Range: 1 to 4096.",
// so it has to be a phrase without a full stop.
const std::string kDefaultJobs = "one per processor core the process may use";
// compress has a text of its own because it can encode several files at once, which makes the
// default a share of the cores. demo shows kThreads, which has no files in flight to speak of.
const std::string kCompressThreads =
    "Threads of each file's encode. Default: the cores (OMP_NUM_THREADS if set) shared by the files in "
    "flight, and no more than the image has work for (about 2^20 texels per thread for BC1 and BC5, 2^18 for "
    "BC7), so one large image uses every core. Range: 1 to 4096. The output is the same for every count.";
const std::string kThreads =
    "Threads that encode. Default: OMP_NUM_THREADS if set, else one per processor core, but no more than "
    "each image has work for (about 2^20 texels per thread for BC1 and BC5, 2^18 for BC7). Range: 1 to 4096. "
    "The output is the same for every count.";
#endif

// --json on every command.
void add_json_flag(CLI::App* command, bool& json, const std::string& contents)
{
    // contents lands between "for the whole run: " and ", and the errors.", so callers pass a
    // lower-case list with no full stop at its end.
    command->add_flag("--json", json,
                      "Print one JSON document on stdout for the whole run: " + contents +
                          ", and the errors. The human-readable lines go to stderr instead. Default: "
                          "human-readable lines only.");
}

// Values in the users' words, never the parser's: each validator below turns a value into the
// plain text the option's type is read from, or says what is wrong with it. An empty value is
// left to kNonEmpty.

// One of `names` (any case): "bc1", "BC5", ... becomes the number of its enum value, and
// anything else "'bogus' is not a mip filter: box or kaiser".
template <class Enum>
CLI::Validator named(const std::string& what, std::vector<std::pair<std::string, Enum>> names)
{
    // The choices as the error message shows them, built once here and copied into the validator.
    // The separator goes before each name but the first and is " or " before the last: bc1, bc3,
    // bc4, bc5, bc7 becomes "bc1, bc3, bc4, bc5 or bc7", and two names give "box or kaiser".
    std::string list;
    for (size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i].first;
    // The lambda outlives this call, as the parser runs it much later, so everything it uses is
    // captured by value. The empty description (the last argument) matters too: the parser would
    // otherwise append a description to the option's type name in the help.
    return CLI::Validator(
        [what, names, list](std::string& value) {
            // Only the typed text is lowered, so the names in the table must be lower case: one
            // with a capital could never match. The cast to unsigned char is needed because
            // tolower is undefined for a negative char, which is what a byte of a UTF-8 name can
            // be.
            std::string name;
            for (const char c : value) name += char(std::tolower(static_cast<unsigned char>(c)));
            for (const auto& [text, number] : names)
                if (name == text) {
                    // The parser reads an enum field from its number, so the word is replaced by
                    // that number in place. Several names may share one number, as "+x" and "0" do
                    // in face_names.
                    value = std::to_string(int(number));
                    return std::string();
                }
            // An empty string returned from a validator means the value is accepted. An empty
            // value is therefore let through here unchanged, and the message quotes the value as
            // typed, not in its lowered form.
            return value.empty() ? std::string() : "'" + value + "' is not " + what + ": " + list;
        },
        "");
}

// A whole number from low to high, written in decimal.
CLI::Validator whole_number(long long low, long long high)
{
    // Both limits are inclusive and held as long long, so one validator serves signed and unsigned
    // 32-bit fields: a limit of UINT32_MAX stays 4294967295 and a negative value is compared as
    // negative, not wrapped to a large one.
    return CLI::Validator(
        [low, high](std::string& value) {
            if (value.empty()) return std::string();
            char* end = nullptr;
            // strtoll sets errno on overflow but does not clear it on success, so without this
            // line an ERANGE left by some earlier call would make a good number look out of range.
            errno = 0;
            // Base 10 is fixed, so a leading zero does not mean octal and "0x3" stops at the x.
            // Leading white space and a plus sign are accepted, as strtoll skips them.
            const long long n = std::strtoll(value.c_str(), &end, 10);
            // Two ways to fail: no digits were read at all ("abc"), or something follows them
            // ("12px").
            if (end == value.c_str() || *end != '\0') {
                // "2.5" and "1e3" are numbers, if not whole ones; "0x3" and "inf" are not meant as any.
                std::strtod(value.c_str(), &end);
                // Decides between two messages. "2.5" is read whole by strtod and uses only the
                // listed characters, so it "is not a whole number". strtod may also read "0x3" and
                // "inf" to the end, but their letters are not in the list, so they are simply "not
                // a number", as is "2.5px", where strtod stops early.
                const bool decimal = *end == '\0' && value.find_first_not_of("+-0123456789.eE") == std::string::npos;
                return "'" + value + "' is not a " + (decimal ? "whole " : "") + "number";
            }
            // On overflow strtoll returns the nearest long long, so the errno test keeps
            // 99999999999999999999 from passing as a real value even if a limit were as wide as
            // the type. With limits 1 and 4096, "5000" gives "'5000' is out of range: 1 to 4096".
            if (errno == ERANGE || n < low || n > high)
                return "'" + value + "' is out of range: " + std::to_string(low) + " to " + std::to_string(high);
            // Writes the number back in its simplest form, "+08" as "8", so the parser's own
            // reading of signs and leading zeros cannot give a different number from the one just
            // checked.
            value = std::to_string(n);
            return std::string();
        },
        "");
}

// A number from low to high (NaN is none).
CLI::Validator real_number(double low, double high)
{
    // The counterpart of whole_number for fractions: the same contract of empty result for
    // accepted, message for refused, and the value rewritten in place. Both limits are inclusive.
    return CLI::Validator(
        [low, high](std::string& value) {
            if (value.empty()) return std::string();
            char* end = nullptr;
            // strtod takes more than plain decimals: exponents, hexadecimal floats, "inf" and
            // "nan". NaN is turned away with the text that is no number; infinity passes that test
            // and is caught by the range test that follows.
            const double x = std::strtod(value.c_str(), &end);
            if (end == value.c_str() || *end != '\0' || std::isnan(x)) return "'" + value + "' is not a number";
            // Written as the negation of "inside the range", so that a value for which every
            // comparison is false would be refused too, not let through.
            if (!(x >= low && x <= high)) {
                char range[64];
                std::snprintf(range, sizeof range, "%g to %g", low, high);
                return "'" + value + "' is out of range: " + range;
            }
            // 17 significant digits are enough to give back the same double when read again, so
            // nothing is lost between this check and the field: 0.1 becomes "0.10000000000000001".
            // The longest result, with sign, point and a three-digit exponent, is about 24
            // characters, well inside the buffer.
            char exact[40];
            std::snprintf(exact, sizeof exact, "%.17g", x);
            value = exact;
            return std::string();
        },
        "");
}

// One validator for --threads of compress and demo and for --jobs, so the three share a range. The
// descriptions state "1 to 4096" in words of their own and must be changed along with it.
const CLI::Validator kThreadCount = whole_number(1, 4096);

// A cube map's face: +x, -x, +y, -y, +z, -z, or its number 0 to 5 in that order.
CLI::Validator face_names()
{
    // Each face has two spellings with one number: "-y", "-Y" and "3" all store 3. The template
    // argument has to be given, as it cannot be deduced from a braced list of pairs; the other
    // uses of named do the same.
    return named<int>("a face", {{"+x", 0}, {"-x", 1}, {"+y", 2}, {"-y", 3}, {"+z", 4}, {"-z", 5}, {"0", 0}, {"1", 1},
                                 {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}});
}

// --face and --layer of the commands that read one image of a texture.
void add_surface_options(CLI::App* command, uint32_t& face, uint32_t& layer)
{
    // The default is whatever the field holds before parsing; the parser writes to it only when
    // the option is given. The description states that default separately.
    command->add_option("--face", face,
                        "Cube maps: the face, +x, -x, +y, -y, +z or -z (or 0 to 5 in that order). Default: +x, "
                        "the first.")
        ->type_name("FACE")
        ->transform(face_names());
    // The true upper limit depends on the file, which has not been opened when the arguments are
    // parsed. All that can be checked here is that the number fits the 32-bit field.
    command->add_option("--layer", layer,
                        "Arrays: the layer. Default: 0, the first. Range: 0 to the file's layer count minus 1.")
        ->type_name("N")
        ->transform(whole_number(0, UINT32_MAX));
}

// A value that names nothing: -o '' or --solid-threshold ''.
const CLI::Validator kNonEmpty(
    [](std::string& value) { return value.empty() ? std::string("empty value") : std::string(); }, "");

// Declares the compress command, its options and its help page. The order of the add calls is the
// order in which get_options returns the options, which option_help passes on.
void define_compress(CLI::App& app, HelpFormatter& help, CommandLine& cl)
{
    // A reference into the caller's CommandLine, not a copy. The options and the callbacks below,
    // which capture it as &o, write through it during the parse, long after this function has
    // returned, so cl must live at least as long as the parser is used.
    CompressOptions& o = cl.compress;
    CLI::App* c = app.add_subcommand("compress", "compress PNG, JPEG or TGA images to BC1, BC3, BC4, BC5 or BC7 DDS or KTX2 textures");
    // Bound to a list, so this positional takes every argument that is not an option or an
    // option's value. That is why a stray number such as the 4 in "--mipmaps 4" would be taken for
    // an image; see mipmaps_with_a_number.
    c->add_option("image", o.inputs,
                  "PNG, JPEG or TGA files to compress, each at most 268435456 texels (2^28, e.g. 16384 x 16384); "
                  "folders of them (the files whose content is a PNG, JPEG or TGA image, in name order; others "
                  "are skipped and counted, names starting with a dot left out; -r descends); or @LIST, a text file "
                  "of one such file or folder per line (relative to the current folder, as if typed; blank lines "
                  "ignored). Required: one or more. One that cannot be read is reported and the others are still "
                  "written.")
        ->required()
        ->type_name("IMAGE");
    c->add_flag("--cubemap", o.cubemap,
                "Write one cube map of the six images given (after folders and lists), in the order +X, -X, +Y, "
                "-Y, +Z, -Z, square and of one size, each face mipmapped alike. Needs -o. DDS: the DX10 header "
                "with its cube flag and the legacy cube caps; KTX2: faceCount 6. Default: one texture per image.");
    c->add_flag("--array", o.array,
                "Write one texture array of the images given (after folders and lists), one layer each in that "
                "order, all of one size, each mipmapped alike. Needs -o. DDS: the DX10 header's arraySize; KTX2: "
                "layerCount. With --cubemap: an array of cube maps, six images a layer. Default: one texture per "
                "image.");
    c->add_flag("-r,--recursive", o.recursive,
                "Folder arguments: also compress the images in every folder below (symbolic links to folders "
                "followed, each folder once), and with --out-dir mirror the folders there, created as needed. "
                "Default: the folder's own files only.");
    // named is attached with transform, not check, because the number it writes has to replace the
    // typed word before the field is read. The spellings come from format_name, so this option
    // follows that function's names.
    c->add_option("-f,--format", o.format,
                  "Block format: bc1 (RGB), bc3 (RGBA), bc4 (one channel), bc5 (red and green) or bc7 (RGBA); see "
                  "Formats above. Required. Upper case is accepted.")
        ->required()
        ->type_name("FORMAT")
        ->transform(named<BlockFormat>("a format", {{format_name(BlockFormat::bc1), BlockFormat::bc1},
                                                    {format_name(BlockFormat::bc3), BlockFormat::bc3},
                                                    {format_name(BlockFormat::bc4), BlockFormat::bc4},
                                                    {format_name(BlockFormat::bc5), BlockFormat::bc5},
                                                    {format_name(BlockFormat::bc7), BlockFormat::bc7}}));
    // Stored as the channel's place in RGBA order, 0 to 3. compare has the same table for its own
    // --channel; the two must stay alike, or a texture made from one channel would be measured
    // against another.
    c->add_option("--channel", o.channel,
                  "BC4 only: the channel it stores, r, g, b or a (after --swizzle). A grey image has its grey in "
                  "r, g and b alike (PNG, JPEG and TGA grey as decoded, no weighting). Default: r.")
        ->type_name("CHANNEL")
        ->transform(named<int>("a channel", {{"r", 0}, {"g", 1}, {"b", 2}, {"a", 3}}));
    // A callback in place of a bound field, since four letters have to be parsed into a Swizzle.
    // It ignores the result of parse_swizzle because the check below has already run the same
    // function on the same text and refused what it cannot read.
    c->add_option_function<std::string>(
         "--swizzle", [&o](const std::string& text) { parse_swizzle(text, o.swizzle); },
         "Rearrange the channels before anything else: four of r, g, b, a, 0 and 1, one per output channel "
         "R, G, B, A (rgb1: alpha 1, opaque; bgra: red and blue swapped; rrr1: grey from red; agb1). Alpha "
         "from 1 makes the image opaque. Default: rgba, as read.")
        ->type_name("RGBA")
        ->check(CLI::Validator(
            [](std::string& value) {
                // Parsed only to learn whether the text is valid; the result is thrown away and
                // the callback above fills the real field. An empty value is passed here so that
                // it gets the common "empty value" message.
                Swizzle ignored;
                return value.empty() || parse_swizzle(value, ignored)
                           ? std::string()
                           : "'" + value + "' is not a swizzle: four of r, g, b, a, 0 and 1, such as rgb1 or bgra";
            },
            ""));
    c->add_flag("--flip-y", o.flip_green,
                "Invert green (255 - g), after --swizzle: a normal map's y between the two conventions (+Y up, "
                "as OpenGL, and +Y down, as Direct3D). Default: off.");
    c->add_option_function<std::string>(
         "--resize", [&o](const std::string& text) { std::sscanf(text.c_str(), "%ux%u", &o.size.width, &o.size.height); },
         "Resample every image to W x H texels first (before the mipmaps), with the mip filter's kernel "
         "(--mip-filter), in linear light with --srgb, colour weighted by alpha where the format keeps it, "
         "normals as unit vectors with --normal. Default: the image's own size. Range: 1 to 16384 each, "
         "at most 268435456 texels.")
        ->type_name("WxH")
        ->check(CLI::Validator(
            [](std::string& value) {
                unsigned w = 0, h = 0;
                // A trap for trailing text. The pattern counts two conversions for a well-formed
                // size, as the separator is matched without being counted; in "1024x512x" the %c
                // also reads the last x, making three, and "1024x" makes only one. Both differ
                // from 2 and are refused.
                char tail = 0;
                if (value.empty()) return std::string();
                // The character test comes first because %u alone would also accept leading spaces
                // and signs, and would turn a minus sign into a huge unsigned number.
                if (value.find_first_not_of("0123456789xX") != std::string::npos ||
                    std::sscanf(value.c_str(), "%u%*[xX]%u%c", &w, &h, &tail) != 2)
                    return "'" + value + "' is not a size: WIDTHxHEIGHT, such as 1024x512";
                // The largest size allowed on both sides, 16384 x 16384, is exactly 2^28 texels
                // and is accepted. A zero side is refused here, so "0x512" is reported as out of
                // range, not as badly written.
                if (w < 1 || h < 1 || w > 16384 || h > 16384 || uint64_t(w) * h > (uint64_t(1) << 28))
                    return "'" + value + "' is out of range: 1 to 16384 each, at most 268435456 texels";
                value = std::to_string(w) + "x" + std::to_string(h);
                return std::string();
            },
            ""));
    // Only the limit is stored here. This option, --pow2 and --resize all fill parts of the same
    // o.size, and the order in which they were typed leaves no trace in it.
    c->add_option("--max-size", o.size.max_size,
                  "Scale images whose larger side is over N down, both sides alike (the aspect kept, rounded to "
                  "nearest; with --pow2 halved until it fits), resampled as with --resize. Default: no limit. "
                  "Range: 1 to 16384.")
        ->type_name("N")
        ->transform(whole_number(1, 16384));
    c->add_flag("--pow2", o.size.pow2,
                "Resample each side to its nearest power of two (a tie to the larger: 48 becomes 64, 40 becomes "
                "32), as with --resize, for targets that need them. Default: off.");
    c->add_option("-o,--output", o.output,
                  "Output file, for a single input (or the one texture of --cubemap or --array). Its extension "
                  "chooses the container: " + texture_container_list() +
                      ". -o - writes the texture to standard output (in --container's type). Default: the input's "
                      "name with .dds, beside the input.")
        ->type_name("FILE.dds");
    c->add_option("--out-dir", o.out_dir,
                  "Folder for the outputs, each named after its input with the container's extension (.dds, "
                  "or .ktx2 with --container ktx2), created if missing. Default: each output beside its input.")
        ->type_name("FOLDER");
    // When the option is absent the field keeps its initial value, while the extension of -o may
    // choose the container. Whether the user typed --container can be told from cl.given, which
    // parse_arguments fills.
    c->add_option("--container", o.container,
                  "File type of the outputs: dds (DDS with a DX10 header where needed) or ktx2 (KTX 2.0, for Vulkan, "
                  "WebGPU and glTF). Default: the extension of -o, else dds.")
        ->type_name("CONTAINER")
        ->transform(
            named<TextureContainer>("a container", {{container_name(TextureContainer::dds), TextureContainer::dds},
                                                    {container_name(TextureContainer::ktx2), TextureContainer::ktx2}}));
    c->add_option("--zstd", o.zstd_level,
                  "Supercompress every level of a KTX2 output with Zstandard at this level (higher: smaller, "
                  "slower). Default: none. Range: 1 to 22.")
        ->type_name("N")
        ->transform(whole_number(1, 22));
    // The range is that of a 32-bit int because negative values have a meaning of their own (no
    // block is written flat), so the lower limit must not be raised to 0.
    c->add_option("--solid-threshold", o.solid_threshold,
                  "Blocks whose largest channel range (highest minus lowest value, 0 to 255; BC7 counts "
                  "alpha twice) is at most N are written as one flat colour. Default: 0, only blocks of 16 "
                  "equal texels. A negative N: no block; 255 (BC1, BC5) or 510 (BC7): every block. Range: "
                  "any 32-bit whole number.")
        ->type_name("N")
        ->transform(whole_number(INT32_MIN, INT32_MAX));
    // Shares its field with --mip-levels. 0 is the mark for the full chain, and --mip-levels
    // starts its range at 1, so a user cannot type that mark as a number.
    c->add_flag_callback(
        "--mipmaps", [&o] { o.mip_levels = 0; },
        "Write the full mipmap chain, halving down to 1x1, each level filtered from the full-size image "
        "(never from the level above; see --mip-filter). Default: the full-size level only.");
    c->add_option("--mip-levels", o.mip_levels,
                  "Write N levels, the full-size level included. Default: 1. Range: 1 to 32; an N beyond the "
                  "image's full chain gives the full chain.")
        ->type_name("N")
        ->transform(whole_number(1, 32));
    c->add_option("--mip-filter", o.mip_filter,
                  "How mipmap levels are filtered: kaiser, a Kaiser-windowed sinc reaching 3 texels of the level "
                  "on each side (beta 4), the image mirrored at its edges: sharp, little aliasing; or box, the "
                  "area average of the texels each level texel covers: softer, cheaper. Default: kaiser.")
        ->type_name("FILTER")
        ->transform(named<MipFilter>("a mip filter", {{"box", MipFilter::box}, {"kaiser", MipFilter::kaiser}}));
    c->add_flag("--wrap", o.wrap,
                "For tiling textures: the mip filter (and --resize, --max-size, --pow2) repeats the image at its "
                "edges, so that the levels tile without seams. Default: the image mirrored at its edges.");
    c->add_flag("--normal", o.normal_map,
                "The image is a normal map (x, y, z in red, green, blue; z rebuilt from red and green when every "
                "blue is 0): mipmaps average unit normals and renormalise them. BC5 only. Default: off.");
    c->add_option("--alpha-coverage", o.alpha_coverage,
                  "For alpha-tested cut-outs (BC7 or BC3 with alpha, with mipmaps): scale each level's alpha so that the "
                  "fraction of texels with alpha >= T stays that of the full-size image. Default: off. Range: "
                  "above 0 up to 1 (alpha 255).")
        ->type_name("T")
        ->transform(real_number(0.0, 1.0));
    // This and --linear set the same field to opposite values, so the field alone does not show
    // whether either was typed. The names in cl.given do.
    c->add_flag_callback(
        "--srgb", [&o] { o.colour_space = ColourSpace::srgb; },
        "The texels are sRGB-encoded colour: tag the texture sRGB (BC1, BC3, BC7; BC4 and BC5 refuse it) and filter "
        "mipmaps in linear light. Use it for colour maps (albedo, diffuse, UI, emissive). Default: --linear.");
    c->add_flag_callback(
        "--linear", [&o] { o.colour_space = ColourSpace::linear; },
        "The texels are data, stored and filtered as they are. Use it for normal maps, masks, roughness, "
        "metalness, height and every BC4 and BC5 texture. The default.");
    // Stored in cl itself, not in the compress options, because demo binds its own --threads to
    // the same field. Only one command is parsed in a run, so the two do not compete.
    c->add_option("--threads", cl.threads, kCompressThreads)->type_name("N")->transform(kThreadCount);
    c->add_option("-j,--jobs", o.jobs,
                  "Files compressed at once, each read, encoded and written whole. Default: " + kDefaultJobs +
                      ". Range: 1 to 4096. The files in flight also keep within a memory "
                      "budget: half the physical memory, at most half the address-space limit (ulimit -v) when one "
                      "is set; a file that needs more than that runs alone. The output is the same for every count.")
        ->type_name("N")
        ->transform(kThreadCount);
    c->add_flag("-q,--quiet", o.quiet,
                "No progress line and no summary; errors are still reported. Default: progress on a "
                "terminal, a summary always.");
    add_json_flag(c, o.json,
                  "per file its input, output, format, colour space, size, levels, bytes and seconds (or its "
                  "error), and the run's totals");

    // Files the page under the command's pointer, the key by which parse_arguments later asks for
    // it to print the usage line after a mistake. The fields are, in order, the usage, the body
    // text and the examples, each a command with what it does.
    help.describe(c, {
        "bcforge compress IMAGE... -f FORMAT [-o FILE.dds | --out-dir FOLDER] [options]",
        "Reads PNG, JPEG or TGA images and writes one GPU texture per image: a DDS or KTX2 file of BC1, BC3, BC4, BC5 or "
        "BC7 blocks, "
        "level 0 the image's true size (edge blocks are padded by repeating the last row and column).\n\n" +
            kInputs + "\n\n" + kFormats +
            "\n\nOutput: NAME.png (or .jpg, .tga, any name) becomes NAME.dds beside the input, or in --out-dir (NAME.ktx2 with "
            "--container ktx2); -o names the file of a "
            "single input and may only end in " + texture_container_list() +
            ". A file is written whole or not at all.\n\n"
            "Summary: texels and bytes of the decoded images (8-bit RGBA) against the bytes written, and "
            "throughput in megatexels per second.",
        {{"bcforge compress albedo.png -f bc7", "Writes albedo.dds beside albedo.png, alpha kept."},
         {"bcforge compress normal.png -f bc5 --mipmaps -o normal.dds",
          "A normal map with its full mipmap chain."},
         {"bcforge compress textures/*.png -f bc1 --mip-levels 4 --out-dir out",
          "Every PNG of a folder, four levels each, into the existing folder out."},
         {"bcforge compress photo.jpg decal.tga -f bc7 --srgb --out-dir out",
          "A JPEG and a TGA: out/photo.dds opaque, out/decal.dds with the TGA's alpha."},
         {"bcforge compress albedo.png -f bc7 --srgb --mipmaps --zstd 9 -o albedo.ktx2",
          "A colour map for Vulkan, WebGPU or glTF: sRGB, mipmapped in linear light, supercompressed."},
         {"bcforge compress roughness.png -f bc4 --mipmaps", "A single-channel mask from red."},
         {"bcforge compress textures -r -f bc7 --srgb --out-dir out",
          "Every image below textures/, written to the same folders below out/."},
         {"bcforge compress @list.txt -f bc1 --out-dir out", "The files and folders named in list.txt, one a line."},
         {"bcforge compress @faces.txt -f bc7 --srgb --cubemap --mipmaps -o sky.ktx2",
          "A cube map of the six images listed in faces.txt, +X -X +Y -Y +Z -Z."},
         {"bcforge compress decal.png -f bc3 --srgb -o decal.dds", "RGBA for targets without BC7."}}});
}

// Declares decompress, which reads a single texture and writes a single image; both names are
// required, so unlike compress it derives no output name.
void define_decompress(CLI::App& app, HelpFormatter& help, CommandLine& cl)
{
    DecompressOptions& o = cl.decompress;
    CLI::App* d = app.add_subcommand("decompress", "decode one mip level of a DDS or KTX2 texture to PNG");
    d->add_option("texture", o.input, "DDS or KTX2 texture to decode, at most 268435456 texels (2^28). Required.")
        ->required()
        ->type_name("TEXTURE.dds");
    d->add_option("-o,--output", o.output, "PNG file to write. Required; must end in .png, or - for standard output.")
        ->required()
        ->type_name("FILE.png");
    // As with --layer, the file's own level count is not known yet, so the validator only
    // guarantees that the number fits the field.
    d->add_option("--level", o.level,
                  "Mip level to decode. Default: 0, the full size. Range: 0 to the file's level count minus 1.")
        ->type_name("N")
        ->transform(whole_number(0, UINT32_MAX));
    // Shared with compare, so both commands name faces and layers in the same way and with the
    // same defaults.
    add_surface_options(d, o.face, o.layer);
    d->add_flag("--reconstruct-z", o.reconstruct_z,
                "BC5 only: rebuild blue from red and green as the unit normal's z = sqrt(1 - x^2 - y^2), "
                "x and y being red and green mapped from 0-255 to -1..1, so a normal map looks like one. "
                "Default: blue 0.");
    add_json_flag(d, o.json, "the input, output, format, colour space, size, level, levels, bytes and seconds");

    help.describe(d, {
        "bcforge decompress TEXTURE.dds -o FILE.png [options]",
        "Decodes one mip level of a DDS or KTX2 texture to an 8-bit PNG of the level's true size, and "
        "prints the container, format, size and colour space (sRGB or linear).\n\n"
        "Inputs: DDS files of BC1, BC3, BC4, BC5 or BC7 blocks, with a DX10 header (UNORM, sRGB or typeless) "
        "or a FourCC (DXT1, DXT5, ATI1, BC4U, ATI2, BC5U); 2D textures, cube maps and arrays (--face, --layer) "
        "with any number of mip levels, not volumes. KTX2 files of the same formats (vkFormat 131 to 134, 137 "
        "to 139, 141, 145, 146), stored as they are or Zstandard-supercompressed.\n\n"
        "Output channels:\n"
        "  bc1   RGB, or RGBA when a block has transparent texels.\n"
        "  bc3   RGB, or RGBA when a texel is not opaque.\n"
        "  bc4   grey.\n"
        "  bc5   RGB: red and green as stored, blue 0 (or rebuilt with --reconstruct-z).\n"
        "  bc7   RGBA, or RGB when the file marks the texture opaque.",
        {{"bcforge decompress albedo.dds -o albedo_decoded.png", "The full-size level."},
         {"bcforge decompress normal.dds --level 2 -o normal_mip2.png", "The third level (a quarter of the size)."},
         {"bcforge decompress normal.dds --reconstruct-z -o normal_rgb.png", "A BC5 normal map with blue rebuilt."}}});
}

// Declares compare. It takes two positionals, and the parser fills them in the order they are
// declared: the image first, then the texture. Swapping the two add_option calls would swap what
// the user has to type.
void define_compare(CLI::App& app, HelpFormatter& help, CommandLine& cl)
{
    CompareOptions& o = cl.compare;
    CLI::App* m = app.add_subcommand("compare", "measure a DDS or KTX2 texture against its image: PSNR and largest error");
    m->add_option("image", o.image, "The original image: PNG, JPEG or TGA. Required.")
        ->required()
        ->type_name("IMAGE");
    m->add_option("texture", o.texture, "The DDS or KTX2 texture made from it, of the same size. Required.")
        ->required()
        ->type_name("TEXTURE.dds");
    add_surface_options(m, o.face, o.layer);
    m->add_option("--channel", o.channel,
                  "BC4 only: the image's channel the texture holds (compress --channel), r, g, b or a. Default: r.")
        ->type_name("CHANNEL")
        ->transform(named<int>("a channel", {{"r", 0}, {"g", 1}, {"b", 2}, {"a", 3}}));
    // Optional: without it the field keeps its initial value and the table is the only output. An
    // empty name is refused by kNonEmpty, so '' cannot be used to mean "no heat map".
    m->add_option("--diff", o.diff,
                  "Also write an error heat map PNG: each texel's largest channel error, black 0, blue 4, "
                  "green 8, yellow 16, red 32, white 64 or more. Must end in .png. Default: none.")
        ->type_name("FILE.png");
    add_json_flag(m, o.json,
                  "the image, texture, format, colour space, size, every channel's PSNR (null for no error) "
                  "and largest error, the overall figures and the heat map's name");

    help.describe(m, {
        "bcforge compare IMAGE TEXTURE.dds [options]",
        "Decodes the texture's full-size level and prints, per channel and overall, the peak "
        "signal-to-noise ratio (PSNR, in dB; higher is better, inf for no error) and the largest "
        "absolute error (0 to 255).\n\n" +
            kInputs +
            "\n\nOnly the channels the format stores are measured: RGB for BC1 and opaque BC7, red and green "
            "for BC5, red for BC4, RGBA for BC3 and for BC7 with alpha (RGB where the file marks it opaque).",
        {{"bcforge compare albedo.png albedo.dds", "The table of PSNR and largest errors."},
         {"bcforge compare albedo.png albedo.dds --diff albedo_error.png", "The table and where the errors are."}}});
}

// Declares demo, the one command with no positional argument and nothing required, so a bare
// "bcforge demo" is a complete command line.
void define_demo(CLI::App& app, HelpFormatter& help, CommandLine& cl)
{
    DemoOptions& o = cl.demo;
    CLI::App* g = app.add_subcommand("demo", "compress a generated test card to every format and show the results");
    g->add_option("--out-dir", o.out_dir, "Folder for the files, created if missing. Default: bcforge-demo.")
        ->type_name("FOLDER");
    g->add_option("--threads", cl.threads, kThreads)->type_name("N")->transform(kThreadCount);
    add_json_flag(g, o.json, "per format its files, size in bytes, speed and PSNR, the crops' places and the overview");

    help.describe(g, {
        "bcforge demo [options]",
        "Needs no input: generates a 768x512 test card (gradients, hard edges, noise, an alpha ramp, a "
        "normal-map sphere, colour bars), compresses it to BC1, BC5 and BC7, and prints each format's "
        "size, speed and PSNR.\n\n"
        "Files in the folder:\n"
        "  testcard_overview.png   everything at a glance: each format beside the source (alpha over a "
        "checkerboard, BC5 with blue rebuilt), error heat maps, 4x nearest-neighbour crops of the regions "
        "each format finds hardest (gradient ramps, hard edges, noise), the alpha ramp and the normal map.\n"
        "  testcard.png            the source.\n"
        "  testcard_FORMAT.dds     the textures, with their decoded testcard_FORMAT.png.\n"
        "  testcard_FORMAT_error.png   where each format loses: black 0, blue 4, green 8, yellow 16, red "
        "32, white 64 or more.\n"
        "  testcard_bc5_z.png      BC5 with blue rebuilt from red and green.",
        {{"bcforge demo", "Into ./bcforge-demo."}, {"bcforge demo --out-dir /tmp/demo --threads 4", "Into /tmp/demo, encoding on four threads."}}});
}

// Declares info. Its positional is a list, as in compress, so several textures can be described in
// one run.
void define_info(CLI::App& app, HelpFormatter& help, CommandLine& cl)
{
    InfoOptions& o = cl.info;
    CLI::App* i = app.add_subcommand("info", "say what DDS and KTX2 textures hold: format, size, levels, faces, layers");
    i->add_option("texture", o.inputs, "DDS or KTX2 files to describe. Required: one or more. One that cannot be read "
                                       "is reported and the others are still described.")
        ->required()
        ->type_name("TEXTURE");
    add_json_flag(i, o.json,
                  "per file its container, format, colour space, size, levels, faces, layers, alpha, "
                  "supercompression, bytes and each level's size and bytes (or its error)");
    help.describe(i, {
        "bcforge info TEXTURE... [options]",
        "Reads the headers of DDS and KTX2 files (and checks the rest, as decompress does) and prints, per file: "
        "the container and its code for the format (the DDS FourCC or DXGI format, the KTX2 vkFormat), the block "
        "format, the colour space (sRGB or linear), the size, the number of mip levels, faces (6 for a cube "
        "map) and layers (of an array), the alpha (straight, premultiplied, opaque by the file's mark, or none "
        "in the format), the supercompression (none or Zstandard) and per level its size, its bytes (every face "
        "and layer) and the bytes it takes in the file. Reads the formats decompress reads.",
        {{"bcforge info albedo.ktx2", "The table of one texture."},
         {"bcforge info textures/*.dds --json", "Every file as JSON."}}});
}

// "--mipmaps 4" would take 4 for an input file; say which flag was meant.
bool mipmaps_with_a_number(int argc, char** argv)
{
    // Looks at the raw arguments before the parser does, whichever command was named. The cost is
    // a rule: a file whose name is only digits cannot follow --mipmaps directly, though "./4" can.
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const char* number = nullptr;
        // Covers both spellings, "--mipmaps 4" and "--mipmaps=4". When --mipmaps is the last
        // argument there is nothing to look at, and number stays null.
        if (std::strcmp(a, "--mipmaps") == 0 && i + 1 < argc) number = argv[i + 1];
        else if (std::strncmp(a, "--mipmaps=", 10) == 0) number = a + 10;
        // Passes over whatever is not made up of digits alone: strspn counts the leading digits,
        // so for "4k.png" it gives 1 against a length of 6 and the file is left to the parser. An
        // empty number, from "--mipmaps=", is left to it as well.
        if (!number || !*number || std::strspn(number, "0123456789") != std::strlen(number)) continue;
        report_error_line(std::string("bcforge: --mipmaps takes no number: it writes the full chain; for ") + number +
                          " levels use --mip-levels " + number);
        return true;
    }
    return false;
}

// Adds the commands to app, bound to cl's fields, with help pages in plain words.
//
// Adding an option is one line: a description that says what it does, its default and its
// range in plain words ("Default: 0. Range: 1 to 32."), and a type_name that names the value
// ("N", "FILE.dds"); flags need neither. The help test checks every option of every command
// for a stated default or "Required".
void define_command_line(CLI::App& app, CommandLine& cl)
{
    // Shared ownership because the parser keeps using the formatter after this function has
    // returned. parse_arguments gets it back from the app with a dynamic_cast.
    auto help = std::make_shared<HelpFormatter>();
    app.formatter(help);
    app.description("compress PNG, JPEG and TGA images to BC1, BC3, BC4, BC5 and BC7 GPU textures (DDS or KTX2), decode them, "
                    "measure them");
    app.set_help_flag("-h,--help", "Show this help and exit.");
    app.set_version_flag("--version", "bcforge " BCFORGE_VERSION_STRING, "Print the version and exit.");
    app.require_subcommand(1);
    app.allow_windows_style_options(false);  // "/dir/x.png" is a file on every platform

    // The settings above come first on purpose: a subcommand copies the formatter, the help flag
    // and the handling of Windows-style options from its parent when it is added, and later
    // changes to the parent do not reach it. The loop at the end has to come after these calls,
    // since it visits the options that exist by then.
    define_compress(app, *help, cl);
    define_decompress(app, *help, cl);
    define_compare(app, *help, cl);
    define_demo(app, *help, cl);
    define_info(app, *help, cl);

    // The program's own page, filed under the app itself. It is what "bcforge --help" has to show,
    // so it carries the texts on inputs and formats along with the exit statuses.
    help->describe(&app, {
        "bcforge COMMAND ARGUMENTS [options]; bcforge COMMAND --help shows everything about a command.",
        "bcforge turns PNG, JPEG and TGA images into block-compressed GPU textures in DDS or KTX2 files, decodes such textures "
        "back to PNG, and measures what the compression lost.\n\n" +
            kInputs + "\n\n" + kFormats +
            "\n\nExit status: 0 success, 1 a file could not be read, decoded or written, 2 a bad command line.",
        {{"bcforge compress albedo.png -f bc7", "Writes albedo.dds beside albedo.png."},
         {"bcforge compare albedo.png albedo.dds --diff albedo_error.png",
          "How far the texture is from the image, and where."},
         {"bcforge demo", "Every format on a generated test card, with pictures, in ./bcforge-demo."}}});

    // An empty value is never meant: no option takes one.
    for (CLI::App* command : app.get_subcommands({}))
        for (CLI::Option* option : command->get_options())
            if (option->get_expected_max() != 0) option->check(kNonEmpty);
}

// A mistake the parser found, in the users' words: its own say "The following argument was not
// expected" and "--jobs: 1 required N missing".
std::string plain_words(const CLI::ParseError& e, const CLI::App* command)
{
    // Works on the parser's English messages, so it depends on their wording. Each rewrite is
    // tried only when both the exception's type and the expected punctuation fit; otherwise the
    // message is returned as it came.
    const std::string what = e.what();
    const size_t colon = what.find(": ");
    if (dynamic_cast<const CLI::ExtrasError*>(&e) && colon != std::string::npos) {
        std::vector<std::string> extras;  // the parser lists them last first
        std::istringstream words(what.substr(colon + 2));
        // Inserting at the front undoes the reversal: a message ending in ": c b a" gives the list
        // a, b, c, the order in which they were typed.
        for (std::string word; words >> word;) extras.insert(extras.begin(), word);
        // A single extra that starts with a dash is almost surely a mistyped option, so it is
        // called that: "--fromat is not an option of compress". With two or more, or without the
        // dash, they are listed as unexpected arguments.
        if (extras.size() == 1 && extras[0][0] == '-') return extras[0] + " is not an option of " + command->get_name();
        std::string list;
        for (const std::string& extra : extras) list += " " + extra;
        return std::string("unexpected argument") + (extras.size() > 1 ? "s" : "") + list;
    }
    const size_t missing = what.rfind(" missing");
    // The 8 is the length of " missing", so the test holds only when the message ends with that
    // word. "--jobs: 1 required N missing" is cut at the colon and becomes "--jobs needs a value".
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) && colon != std::string::npos && missing != std::string::npos &&
        missing + 8 == what.size())
        return what.substr(0, colon) + " needs a value";
    return what;
}

// Runs the parser on cl and turns each outcome into a status. The steps go from the mistakes it
// can name best to those the parser finds: an unknown command, a number after --mipmaps, the parse
// itself, then the checks across options. It returns -1 only when all of them pass; cl may be
// partly filled otherwise.
int parse_arguments(CLI::App& app, CommandLine& cl, int argc, char** argv)
{
    // Empty when there is no argument at all. That case skips the test below and reaches the
    // parser, whose complaint about a missing subcommand is reworded further down. A first
    // argument starting with a dash, such as --help, goes to the parser too.
    const std::string first = argc > 1 ? argv[1] : "";
    if (!first.empty() && first[0] != '-') {
        std::string names;
        bool known = false;
        // The empty filter asks for every declared command; get_subcommands without an argument
        // would give only those already parsed, which is none at this point.
        for (const CLI::App* command : app.get_subcommands({})) {
            known |= command->get_name() == first;
            names += (names.empty() ? "" : ", ") + command->get_name();
        }
        if (!known) {
            report_error_line("bcforge: unknown command '" + first + "' (" + names + ")");
            return kExitUsage;
        }
    }
    // Has to come before the parse: the parser would accept the number as one more input file, and
    // the user would only hear that a file of that name cannot be read.
    if (mipmaps_with_a_number(argc, argv)) return kExitUsage;
    try {
        // Help and version requests arrive as exceptions. Their classes derive from ParseError, so
        // their handlers must stand before the one for ParseError, or "--help" would be reported
        // as a mistake. app.exit prints the text asked for and returns 0.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // The command the mistake is in, for its usage line.
        const CLI::App* command = nullptr;
        std::string names;
        for (const CLI::App* c : app.get_subcommands({})) {
            // A command counts as parsed once the parser has entered it, even if the mistake came
            // later in its arguments. command stays null when the parser never got that far.
            if (c->parsed()) command = c;
            names += (names.empty() ? "" : ", ") + c->get_name();
        }
        const std::string what = e.what();
        // Three cases: inside a command the message goes through plain_words; with no command, a
        // text that mentions "subcommand" means none was given, and the known ones are listed; any
        // other text is shown as the parser wrote it.
        report_error_line("bcforge: " + (command ? plain_words(e, command)
                                         : what.find("subcommand") == std::string::npos
                                             ? what
                                             : "a command is required: " + names));
        // Null if the app had another kind of formatter, in which case the usage line is left out
        // and the rest of the message is still printed.
        const auto* help = dynamic_cast<const HelpFormatter*>(app.get_formatter().get());
        const CommandHelp* page = help ? help->page(command ? command : &app) : nullptr;
        if (page && command) print_message("Usage: " + page->usage);
        print_message("Run 'bcforge " + (command ? command->get_name() + " " : std::string()) + "--help' for " +
                      (command ? "every option" : "the commands") + ".");
        // The parser has exit codes of its own for each kind of error. They are not passed on, so
        // callers see one status for every bad command line.
        return kExitUsage;
    }
    // Ties the names given to add_subcommand to the Command values. A new command needs an entry
    // here as well: without one it would parse without complaint and leave cl.command at its
    // initial value. A name that was never declared would make get_subcommand throw.
    const std::pair<const char*, Command> commands[] = {{"compress", Command::compress},
                                                        {"decompress", Command::decompress},
                                                        {"compare", Command::compare},
                                                        {"demo", Command::demo},
                                                        {"info", Command::info}};
    for (const auto& [name, command] : commands) {
        const CLI::App* parsed = app.get_subcommand(name);
        if (!parsed->parsed()) continue;
        cl.command = command;
        // Records which options were really typed, which the fields cannot tell: "--mip-levels 1"
        // leaves the same value as no option at all. get_name gives one name per option, the long
        // one where it has one, so "-o" and "--output" are both recorded as "--output".
        for (const CLI::Option* option : parsed->get_options())
            if (option->count() > 0) cl.given.insert(option->get_name());
    }
    // Last, because it looks at options in combination and needs both the filled fields and
    // cl.given.
    return check_options(cl) ? -1 : kExitUsage;
}

} // namespace

// Fills cl and returns -1 when the command should run, or the status to exit with. The parser
// lives only for this call; cl belongs to the caller and keeps the results.
int parse_command_line(CommandLine& cl, int argc, char** argv)
{
    CLI::App app{"", "bcforge"};
    define_command_line(app, cl);
    const int code = parse_arguments(app, cl, argc, argv);
    // A pipeline that asked for JSON gets its one document even for a bad command line.
    bool json = false;
    // Searches the raw arguments and does not ask the parsed options, because a parse that failed
    // may have stopped before it reached --json, or never have known which command the flag
    // belonged to.
    for (int i = 1; i < argc; ++i) json |= std::strcmp(argv[i], "--json") == 0;
    // Only for a usage error: help and version requests return 0 and print their own text, and on
    // -1 the report is left to the command that runs. The first argument is passed as the
    // command's name even if it is not a known one.
    if (code == kExitUsage && json) RunReport(true, argc > 1 ? argv[1] : "").finish(code);
    return code;
}

// Lists the options and positionals of every command, in the order they were declared, as plain
// data. Options of the program itself, such as --version, are not included.
std::vector<OptionHelp> option_help()
{
    // The CommandLine is there only because the declarations need fields to bind to. Nothing is
    // parsed, so those fields keep their initial values, and both objects can go at the end,
    // provided the returned entries hold text of their own.
    CLI::App app{"", "bcforge"};
    CommandLine cl;
    define_command_line(app, cl);
    // The help flag is left out of each command because every command has the same one. The last
    // member of an entry tells an option that takes a value from a flag, by the same test that
    // decides which options get kNonEmpty: a flag expects at most 0 values.
    std::vector<OptionHelp> options;
    for (const CLI::App* command : app.get_subcommands({}))
        for (const CLI::Option* o : command->get_options())
            if (o != command->get_help_ptr())
                options.push_back({command->get_name(), option_names(o), option_placeholder(o), o->get_description(),
                                   o->get_expected_max() != 0});
    return options;
}

} // namespace bcforge::tools
