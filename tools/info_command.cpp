// bcforge info: what DDS and KTX2 files hold, from their headers (and the rest checked).
#include "commands.h"
#include "console.h"
#include "file_io.h"
#include "run_report.h"

#include "codecs/ktx2.h"

#include <string>

namespace bcforge::tools {
namespace {

// What one file holds, in the terms of the document.
struct TextureFacts {
    TextureContainer container = TextureContainer::dds;
    // For a KTX2 file only the fields both outputs read are filled in; code and alpha are worked
    // out separately, since they come from different header fields in each container.
    DdsImage image;           // a KTX2 file's in DDS terms
    std::string code;         // "FourCC DXT1", "DXGI 98", "vkFormat 146"
    std::string alpha;        // "straight", "premultiplied", "opaque", "custom", "none"
    std::string supercompression = "none";
    // Indexed in step with image.levels: both outputs read stored[l] for every level, so it needs
    // at least as many entries.
    std::vector<uint64_t> stored;  // each level's bytes in the file
    uint64_t file_bytes = 0;
};

// The alpha mode counts only when the format can hold alpha, so a mode set on a texture without
// alpha still gives "none". Any mode without a case of its own is reported as "straight".
const char* dds_alpha(const DdsImage& dds, bool format_has_alpha_channel)
{
    if (!format_has_alpha_channel) return "none";
    switch (dds.alpha_mode) {
    case DdsAlphaMode::premultiplied: return "premultiplied";
    case DdsAlphaMode::opaque: return "opaque";
    case DdsAlphaMode::custom: return "custom";
    default: return "straight";
    }
}

// Loads the whole file and picks the reader by content, not by extension: whatever is not KTX2
// goes to the DDS reader, whose error is then the one reported. On failure facts may be partly
// filled and must not be used.
bool read_facts(const std::string& path, TextureFacts& facts, std::string& error)
{
    std::vector<uint8_t> file;
    if (!read_texture_file(path, file, error)) return false;
    facts.file_bytes = file.size();
    if (is_ktx2(file.data(), file.size())) {
        Ktx2Image ktx2;
        if (!read_ktx2(file.data(), file.size(), ktx2, error)) return false;
        facts.container = TextureContainer::ktx2;
        // Both containers end up in one structure, so facts_json and facts_text need no case for
        // each.
        DdsImage& d = facts.image;
        d.format = ktx2.format;
        d.width = ktx2.width;
        d.height = ktx2.height;
        d.levels = ktx2.levels;
        d.faces = ktx2.faces;
        d.layers = ktx2.layers;
        d.array = ktx2.array;
        d.srgb = ktx2.srgb;
        facts.code = "vkFormat " + std::to_string(ktx2.vk_format);
        // The format table gives BC1 no alpha bit, so BC1 with alpha is recognised by its two RGBA
        // vkFormat codes.
        const bool alpha = format_has_alpha(ktx2.format) || ktx2.vk_format == kVkBc1RgbaUnorm ||
                           ktx2.vk_format == kVkBc1RgbaSrgb;
        facts.alpha = !alpha ? "none" : ktx2.opaque ? "opaque" : "straight";
        facts.supercompression = ktx2.supercompression == kKtx2SupercompressionZstd ? "zstd" : "none";
        facts.stored = ktx2.stored_bytes;
        return true;
    }
    facts.container = TextureContainer::dds;
    // This has to succeed before the FourCC is taken from the file's bytes below, as that read
    // does no length check of its own.
    if (!read_dds(file.data(), file.size(), facts.image, error)) return false;
    const DdsImage& d = facts.image;
    // The FourCC sits 84 bytes into a DDS file: 4 of magic, then 80 into the header. It has no
    // terminator, hence the explicit length of 4.
    facts.code = d.container == DdsContainer::dx10 ? "DXGI " + std::to_string(d.dxgi_format)
                                                   : "FourCC " + std::string(reinterpret_cast<const char*>(file.data()) + 84, 4);
    // BC1 counts as having alpha only when the reader marked this texture so, for the same reason
    // as in the KTX2 case.
    facts.alpha = dds_alpha(d, format_has_alpha(d.format) || (d.format == BlockFormat::bc1 && d.has_alpha));
    // A level's size is multiplied by faces and layers, so a level of 32768 bytes in a cube map
    // with one layer counts as 196608. The cast comes first to keep the product in 64 bits.
    for (const DdsLevel& level : d.levels) facts.stored.push_back(uint64_t(level.size) * d.faces * d.layers);
    return true;
}

// "bytes" at the top is the size of the file, headers included, while "bytes" within a level is
// that level's data before supercompression, over all faces and layers.
nlohmann::json facts_json(const std::string& path, const TextureFacts& f)
{
    const DdsImage& d = f.image;
    nlohmann::json levels = nlohmann::json::array();
    for (size_t l = 0; l < d.levels.size(); ++l)
        levels.push_back({{"level", l},
                          {"size", size_json(d.levels[l].width, d.levels[l].height)},
                          {"bytes", uint64_t(d.levels[l].size) * d.faces * d.layers},
                          {"stored_bytes", f.stored[l]}});
    return {{"input", path},
            {"container", container_name(f.container)},
            {"code", f.code},
            {"format", format_name(d.format)},
            {"colour_space", d.srgb ? "srgb" : "linear"},
            {"size", size_json(d.width, d.height)},
            {"levels", d.levels.size()},
            {"faces", d.faces},
            {"layers", d.layers},
            {"array", d.array},
            {"alpha", f.alpha},
            {"supercompression", f.supercompression},
            {"bytes", f.file_bytes},
            {"level_list", levels}};
}

std::string facts_text(const std::string& path, const TextureFacts& f)
{
    const DdsImage& d = f.image;
    std::string surfaces;
    if (d.faces == kCubeFaces) surfaces += ", cube map";
    // The array flag decides, not the layer count, so an array of one layer is still named as an
    // array.
    if (d.array) surfaces += format_text(", array of %u layer%s", d.layers, d.layers == 1 ? "" : "s");
    std::string text = format_text(
        "%s: %s (%s), %s %s, %ux%u, %zu level%s%s, alpha %s, supercompression %s, %s\n", path.c_str(),
        container_label(f.container), f.code.c_str(), format_label(d.format), d.srgb ? "sRGB" : "linear", d.width,
        d.height, d.levels.size(), d.levels.size() == 1 ? "" : "s", surfaces.c_str(), f.alpha.c_str(),
        f.supercompression == "zstd" ? "Zstandard" : "none", byte_count(f.file_bytes).c_str());
    // The column widths match those of the rows below; change them together.
    text += format_text("  %-6s %-12s %12s %12s\n", "level", "size", "bytes", "in the file");
    for (size_t l = 0; l < d.levels.size(); ++l)
        text += format_text("  %-6zu %-12s %12llu %12llu\n", l,
                            format_text("%ux%u", d.levels[l].width, d.levels[l].height).c_str(),
                            static_cast<unsigned long long>(uint64_t(d.levels[l].size) * d.faces * d.layers),
                            static_cast<unsigned long long>(f.stored[l]));
    return text;
}

} // namespace

// Each input is handled on its own: a file that cannot be read is reported and the rest still run,
// but the exit code becomes a failure.
int run_info(const InfoOptions& o)
{
    RunReport report(o.json, "info");
    nlohmann::json files = nlohmann::json::array();
    bool failed = false;
    for (const std::string& path : o.inputs) {
        // Fresh for each file, because the DDS path appends to stored and would otherwise keep the
        // previous file's levels.
        TextureFacts facts;
        std::string error;
        if (!read_facts(path, facts, error)) {
            report_error(path, error);
            // A failed input still gets an entry, so the document lists one per input, in the
            // order given.
            files.push_back({{"input", path}, {"error", error}});
            failed = true;
            continue;
        }
        report.say(facts_text(path, facts));
        files.push_back(facts_json(path, facts));
    }
    report.doc()["files"] = files;
    return report.finish(failed ? kExitFailure : kExitOk);
}

} // namespace bcforge::tools
