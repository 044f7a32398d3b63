// bcforge: compress PNG, JPEG and TGA images to BC1, BC3, BC4, BC5 or BC7 textures in DDS or KTX2 files, decode
// them, measure them, say what they hold.
#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "file_io.h"
#include "parallel.h"

#include <cstdio>
#include <cstdlib>
#include <new>

// OMP_NUM_THREADS is checked, and the wait policy chosen, before the OpenMP runtime reads its
// settings, which happens as it loads: an ELF executable's preinit functions run before any
// library's initialisers, and MinGW runs constructors of a lower number before the statically
// linked runtime's.
#if defined(__ELF__)
static void set_up_threads(int, char**, char** envp)
{
    bcforge::tools::take_invalid_thread_count(envp);
    bcforge::tools::prefer_passive_waiting(envp);
}
__attribute__((section(".preinit_array"), used)) static void (*const set_up_threads_first)(int, char**, char**) =
    set_up_threads;
#elif defined(__MINGW32__)
__attribute__((constructor(101))) static void set_up_threads()
{
    bcforge::tools::take_invalid_thread_count(_environ);
    bcforge::tools::prefer_passive_waiting(_environ);
}
#endif

int main(int argc, char** argv)
{
    using namespace bcforge::tools;

    return_lent_environment_entry();  // the runtime has read its settings
    if (const std::string warning = thread_count_warning(); !warning.empty()) print_message(warning);
    CommandLine cl;
    const int parsed = parse_command_line(cl, argc, argv);
    if (parsed >= 0) return parsed;

    cl.compress.threads = cl.threads;
    if (cl.command == Command::demo) plan_jobs(1, cl.threads, 1);  // its calls sized as compress sizes them
    // Reports leave in one piece at the end, so that a failed write is seen and said.
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    remove_temporaries_on_interrupt();
    try {
        int code = kExitOk;
        switch (cl.command) {
        case Command::compress: code = run_compress(cl.compress); break;
        case Command::decompress: code = run_decompress(cl.decompress); break;
        case Command::compare: code = run_compare(cl.compare); break;
        case Command::demo: code = run_demo(cl.demo); break;
        case Command::info: code = run_info(cl.info); break;
        }
        std::string error;
        if (!flush_standard_output(error) && code == kExitOk) {
            report_error("standard output", "cannot write: " + error);
            return kExitFailure;
        }
        return code;
    } catch (const std::bad_alloc&) {
        print_message("bcforge: out of memory");
    } catch (const std::exception& e) {
        print_message(std::string("bcforge: ") + e.what());
    }
    return kExitFailure;
}
