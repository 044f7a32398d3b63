// The input side of the tool for the Pillow cross-check (pillow_input_check.py), which compares
// what the tool decodes with what Pillow decodes, and makes the JPEG files Pillow cannot write.
//
//   image_input_tool decode OUT_DIR FILE...
//       Each FILE through the tool's own loader (load_image_file) into OUT_DIR/<name>.out:
//       "ok W H ALPHA\n" and the RGBA texels, or "error MESSAGE\n". Decoding the bytes from
//       memory (decode_image) must give the same, or the program fails.
//   image_input_tool jpeg LIST
//       Each line of LIST: OUT.jpg RAW W H COMPONENTS SPACE SAMPLING [progressive]
//       [arithmetic] [restart=ROWS] [quality=Q], RAW holding W x H texels of COMPONENTS bytes
//       (the input colour space: grey 1, rgb 3, cmyk 4); SPACE is what the file stores: grey,
//       ycc, rgb, cmyk, ycck or unknown; SAMPLING is HxV per component, comma-separated.
#include "codecs/image_input.h"
#include "file_io.h"
#include "jpeg_writer.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace bcforge::tools;

namespace {

std::vector<uint8_t> read_all(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::string base_name(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int decode(const std::string& out_dir, const std::vector<std::string>& files)
{
    int status = 0;
    for (const std::string& file : files) {
        Image streamed, whole;
        std::string error, whole_error;
        const bool ok = load_image_file(file, streamed, error);
        const std::vector<uint8_t> bytes = read_all(file);
        const bool whole_ok = decode_image(bytes.data(), bytes.size(), whole, whole_error);
        if (ok != whole_ok || error != whole_error || streamed.rgba != whole.rgba ||
            streamed.has_alpha != whole.has_alpha) {
            std::fprintf(stderr, "%s: the file and its bytes in memory decode differently (%s | %s)\n", file.c_str(),
                         error.c_str(), whole_error.c_str());
            status = 1;
        }
        std::ofstream out(out_dir + "/" + base_name(file) + ".out", std::ios::binary);
        if (!ok) {
            out << "error " << error << "\n";
            continue;
        }
        out << "ok " << streamed.width << " " << streamed.height << " " << (streamed.has_alpha ? 1 : 0) << "\n";
        out.write(reinterpret_cast<const char*>(streamed.rgba.data()), std::streamsize(streamed.rgba.size()));
    }
    return status;
}

int make_jpegs(const std::string& list)
{
    std::ifstream in(list);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string out_path, raw_path;
        int width = 0, height = 0, components = 0;
        bcforge_test::JpegSettings settings;
        if (!(words >> out_path >> raw_path >> width >> height >> components >> settings.space >> settings.sampling)) {
            std::fprintf(stderr, "bad line: %s\n", line.c_str());
            return 1;
        }
        for (std::string option; words >> option;) {
            if (option == "progressive") settings.progressive = true;
            else if (option == "arithmetic") settings.arithmetic = true;
            else if (option.rfind("restart=", 0) == 0) settings.restart_rows = std::atoi(option.c_str() + 8);
            else if (option.rfind("quality=", 0) == 0) settings.quality = std::atoi(option.c_str() + 8);
            else {
                std::fprintf(stderr, "bad option: %s\n", option.c_str());
                return 1;
            }
        }
        const std::vector<uint8_t> raw = read_all(raw_path);
        if (raw.size() != size_t(width) * size_t(height) * size_t(components)) {
            std::fprintf(stderr, "%s: %zu bytes, not %d x %d x %d\n", raw_path.c_str(), raw.size(), width, height,
                         components);
            return 1;
        }
        std::string error;
        const std::vector<uint8_t> jpeg = bcforge_test::write_jpeg(raw.data(), width, height, components, settings, error);
        std::ofstream out(out_path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
        if (jpeg.empty() || !out) {
            std::fprintf(stderr, "cannot write %s: %s\n", out_path.c_str(), error.c_str());
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "decode" && argc > 2) return decode(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    if (command == "jpeg" && argc == 3) return make_jpegs(argv[2]);
    std::fprintf(stderr, "usage: image_input_tool decode OUT_DIR FILE... | jpeg LIST\n");
    return 2;
}
