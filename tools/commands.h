// The tool's subcommands. Each returns the process exit code; its errors go to stderr.
#pragma once

#include "image/colour_space.h"
#include "image/mipmaps.h"
#include "image/prepare.h"
#include "image/texture.h"
#include "output_formats.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bcforge::tools {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // a file could not be read, decoded or written
constexpr int kExitUsage = 2;    // bad command line

struct CompressOptions {
    std::vector<std::string> inputs;  // files, folders and @lists, as given
    bool recursive = false;           // -r: folders below folder arguments too
    bool cubemap = false;             // the inputs are the six faces of one cube map
    bool array = false;               // the inputs are the layers of one array
    BlockFormat format = BlockFormat::bc7;
    std::string output;      // -o, one input only
    std::string out_dir;     // --out-dir
    int32_t solid_threshold = 0;
    uint32_t mip_levels = 1;  // 0: the full chain down to 1x1
    ColourSpace colour_space = ColourSpace::linear;  // --srgb / --linear
    MipFilter mip_filter = MipFilter::kaiser;
    bool wrap = false;       // --wrap
    bool normal_map = false;
    float alpha_coverage = -1.0f;  // --alpha-coverage; negative: off
    int channel = 0;               // --channel: BC4's, 0 (r) to 3 (a)
    Swizzle swizzle;               // --swizzle
    bool flip_green = false;       // --flip-y
    SizeRule size;                 // --resize, --max-size, --pow2
    TextureContainer container = TextureContainer::dds;  // -o's extension, else --container
    int zstd_level = 0;            // --zstd: KTX2 levels supercompressed; 0: stored as they are
    bool quiet = false;
    bool json = false;       // one JSON document on stdout
    int threads = 0;         // --threads: the team of every library call (0: shared out)
    int jobs = 0;            // -j: files at once (0: one per available core)
};

struct DecompressOptions {
    std::string input;
    std::string output;
    uint32_t level = 0;
    uint32_t face = 0, layer = 0;  // of a cube map (+X, -X, +Y, -Y, +Z, -Z), of an array
    bool reconstruct_z = false;  // BC5: blue rebuilt from red and green
    bool json = false;
};

struct CompareOptions {
    std::string image;
    std::string texture;     // DDS or KTX2
    std::string diff;        // optional heat map
    uint32_t face = 0, layer = 0;  // the texture's surface measured
    int channel = 0;               // BC4: the image's channel it holds
    bool json = false;
};

struct DemoOptions {
    std::string out_dir = "bcforge-demo";
    bool json = false;
};

struct InfoOptions {
    std::vector<std::string> inputs;  // DDS or KTX2 files
    bool json = false;
};

int run_compress(const CompressOptions& options);
int run_decompress(const DecompressOptions& options);
int run_compare(const CompareOptions& options);
int run_demo(const DemoOptions& options);
int run_info(const InfoOptions& options);

// Shared by the commands: "bcforge: PATH: REASON" on stderr.
void report_error(const std::string& path, const std::string& reason);

} // namespace bcforge::tools
