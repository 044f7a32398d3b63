// bcforge: compress PNG images to BC1, BC5 or BC7 DDS textures, decode them back, measure.
#include "command_line.h"
#include "commands.h"

#include <omp.h>

#include <cstdio>
#include <new>

int main(int argc, char** argv)
{
    using namespace bcforge::tools;

    CLI::App app{"", "bcforge"};
    CommandLine cl;
    define_command_line(app, cl);
    const int parsed = parse_command_line(app, cl, argc, argv);
    if (parsed >= 0) return parsed;

    if (cl.threads > 0) omp_set_num_threads(cl.threads);
    try {
        if (cl.compress_command->parsed()) return run_compress(cl.compress);
        if (cl.decompress_command->parsed()) return run_decompress(cl.decompress);
        if (cl.compare_command->parsed()) return run_compare(cl.compare);
        return run_demo(cl.demo);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "bcforge: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bcforge: %s\n", e.what());
    }
    return kExitFailure;
}
