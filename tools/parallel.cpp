#include "parallel.h"

#include "console.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace bcforge::tools {
namespace {

constexpr int kMaxThreads = 4096;  // in all, over the jobs: -j 4096 --threads 4096 is not 16 million

std::atomic<int> g_fixed_team{0};
const char* g_refused_thread_count = nullptr;  // the OMP_NUM_THREADS value taken out of the environment
std::atomic<int> g_cores{0};      // 0: no policy, the runtime's default team
std::atomic<int> g_in_flight{0};  // tasks of run_parallel running now

} // namespace

int available_cores()
{
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1, int(std::thread::hardware_concurrency()));
}

void set_thread_policy(int fixed, int cores)
{
    g_fixed_team = fixed;
    g_cores = std::max(1, cores);
}

TeamSize file_team()
{
    const int fixed = g_fixed_team.load();
    if (fixed > 0) return {uint32_t(fixed), true};
#if defined(_WIN32)
    // Windows: a smaller team than the last ends the runtime's surplus threads, and winpthreads
    // can deadlock when threads end while the process exits. The library's DLL has a runtime of
    // its own anyway; the tool's own regions keep the team they have.
    return {};
#else
    const int cores = g_cores.load();
    if (cores <= 0) return {};
    return {uint32_t(std::max(1, cores / std::max(1, g_in_flight.load()))), false};
#endif
}

TeamSize largest_team()
{
    const int fixed = g_fixed_team.load(), cores = g_cores.load();
    return {uint32_t(fixed > 0 ? fixed : cores > 0 ? cores : std::max(1, omp_get_max_threads())), fixed > 0};
}

namespace {

#if defined(_WIN32)
// How many threads can run at once, up to `wanted`, found by starting plain threads.
int startable_threads(int wanted)
{
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    std::vector<std::thread> threads;
    threads.reserve(size_t(std::max(0, wanted - 1)));
    for (int i = 1; i < wanted; ++i) {
        try {
            threads.emplace_back([&] {
                std::unique_lock<std::mutex> hold(lock);
                released.wait(hold, [&] { return release; });
            });
        } catch (const std::system_error&) {
            break;
        }
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        release = true;
    }
    released.notify_all();
    for (std::thread& t : threads) t.join();
    return int(threads.size()) + 1;
}
#endif

// Whether `teams` (one OpenMP team size per job) can all run at once here. A runtime that cannot
// start a thread ends the process with its own message, so the plan is tried for real in a
// child process (same limits, same address space) whose output goes nowhere. The pools stay
// up until every job has its team, as they do in the run.
bool teams_start(const std::vector<int>& teams)
{
#if defined(_WIN32)
    int total = 0;
    for (int t : teams) total += t;
    return startable_threads(total) >= total;
#else
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return true;  // nothing to learn from: the run will tell
    if (child == 0) {
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            dup2(null_fd, STDOUT_FILENO);
            dup2(null_fd, STDERR_FILENO);
        }
        std::atomic<size_t> ready{0};
        auto job = [&](int team) {
            omp_set_num_threads(team);
#pragma omp parallel
            {
                // As the encoders' callers do: an allocation arena for the thread, besides its stack.
                volatile char* touch = new char[64];
                touch[0] = 1;
                delete[] touch;
            }
            ++ready;
            while (ready.load() < teams.size()) std::this_thread::yield();
        };
        try {
            std::vector<std::thread> jobs;
            for (size_t i = 1; i < teams.size(); ++i) jobs.emplace_back(job, teams[i]);
            job(teams[0]);
            for (std::thread& t : jobs) t.join();
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

// Whether a limit could stop `wanted` threads from starting, so that the plan is worth trying
// first: a limit on address space (each thread reserves a stack, each job an allocation arena),
// or a limit on processes that the plan comes near (it counts every process and thread of the
// user, which this process cannot see, so a plan above an eighth of it is tried). An ordinary
// machine has neither, and a plan of at most one thread per core is never tried.
bool limits_may_stop(int wanted)
{
#if defined(_WIN32)
    // No limits but memory: only a plan of more threads than a default one (two per core).
    return wanted > 2 * available_cores();
#else
    rlimit space{}, processes{};
    if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) return true;
    return getrlimit(RLIMIT_NPROC, &processes) == 0 && processes.rlim_cur != RLIM_INFINITY &&
           uint64_t(wanted) > uint64_t(processes.rlim_cur) / 8;
#endif
}

// The teams of a plan at its fullest: with a fixed team every job has one; with shared cores
// the last job in flight takes them all while the others still hold their own thread.
std::vector<int> plan_teams(int job_count, int threads, int cores)
{
    std::vector<int> teams(size_t(std::max(1, job_count)), threads > 0 ? threads : 1);
    if (threads <= 0) teams[0] = cores;
    return teams;
}

} // namespace

int plan_jobs(int jobs, int threads, size_t files)
{
#if defined(__GLIBC__)
    // Under an address-space limit, every thread's own allocation arena (64 MiB reserved each)
    // would take room the images need; a few shared arenas serve the tool's threads as well.
    rlimit space{};
    if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) mallopt(M_ARENA_MAX, 2);
#endif
    // The cores to share: OMP_NUM_THREADS when set, else those the process may run on; never
    // more threads than --threads may ask for.
    int cores = std::clamp(omp_get_max_threads(), 1, kMaxThreads);
#if defined(_WIN32)
    // One file at a time unless asked: each job's thread pools would end with the job (see
    // choose_team).
    const int default_jobs = 1;
#else
    const int default_jobs = available_cores();
#endif
    int job_count = int(std::min<size_t>(size_t(jobs > 0 ? jobs : default_jobs), std::max<size_t>(files, 1)));
    if (threads > 0) job_count = std::max(1, std::min(job_count, kMaxThreads / threads));
    else cores = std::max(1, std::min(cores, kMaxThreads - job_count + 1));
    const int wanted = threads > 0 ? job_count * threads : job_count + cores - 1;
    if (wanted > 1 && limits_may_stop(wanted) && !teams_start(plan_teams(job_count, threads, cores))) {
        // Halve until the plan starts, then keep half of that again for what the run allocates
        // besides its threads (images, mipmaps, output).
        // Fits the plan into `can` threads in all.
        auto fit = [&](int can) {
            if (threads > 0) {
                job_count = std::max(1, std::min(job_count, can));
                threads = std::max(1, can / job_count);
            } else {
                job_count = std::max(1, std::min(job_count, can / 2));
                cores = std::max(1, can - job_count + 1);
            }
        };
        int can = wanted;
        do fit(can /= 2);
        while (can > 1 && !teams_start(plan_teams(job_count, threads, cores)));
        fit(std::max(1, can / 2));
        char line[200];
        std::snprintf(line, sizeof line, "bcforge: the system cannot start %d threads at once; using %d", wanted,
                      threads > 0 ? job_count * threads : job_count + cores - 1);
        print_message(line);
    }
    set_thread_policy(threads, cores);
    return job_count;
}

namespace {

#if defined(__linux__)
// The lowest memory.max of the process's control group (v2) and the groups above it, or
// UINT64_MAX when none is set.
uint64_t cgroup_memory_limit()
{
    std::ifstream groups("/proc/self/cgroup");
    std::string line, path;
    while (std::getline(groups, line))
        if (line.rfind("0::", 0) == 0) path = line.substr(3);
    uint64_t limit = UINT64_MAX;
    while (!path.empty()) {
        std::ifstream max_file("/sys/fs/cgroup" + (path == "/" ? std::string() : path) + "/memory.max");
        unsigned long long value = 0;
        if (max_file >> value) limit = std::min<uint64_t>(limit, value);  // "max" reads as no number
        const size_t slash = path.find_last_of('/');
        path = path == "/" ? "" : slash == 0 ? "/" : path.substr(0, slash);
    }
    return limit;
}
#endif

uint64_t physical_memory()
{
#if defined(_WIN32)
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? uint64_t(status.ullTotalPhys) : uint64_t(4) << 30;
#else
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    uint64_t bytes = pages > 0 && page > 0 ? uint64_t(pages) * uint64_t(page) : uint64_t(4) << 30;
#if defined(__linux__)
    bytes = std::min(bytes, cgroup_memory_limit());
#endif
    return bytes;
#endif
}

} // namespace

uint64_t memory_budget()
{
    uint64_t budget = physical_memory() / 2;
#if !defined(_WIN32)
    rlimit space{};
    if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
        budget = std::min<uint64_t>(budget, uint64_t(space.rlim_cur) / 2);
#endif
    return budget;
}

void MemoryGate::enter(uint64_t bytes)
{
    std::unique_lock<std::mutex> hold(lock_);
    const uint64_t ticket = next_ticket_++;
    const auto fits = [&] { return serving_ == ticket && (admitted_ == 0 || admitted_ + bytes <= budget_); };
    if (!fits()) {
        --g_in_flight;
        changed_.wait(hold, fits);
        ++g_in_flight;
    }
    admitted_ += bytes;
    ++serving_;
    changed_.notify_all();
}

void MemoryGate::leave(uint64_t bytes)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        admitted_ -= bytes;
    }
    changed_.notify_all();
}

namespace {

// Whether text is a thread count the OpenMP runtime takes: whole numbers from 1, separated by
// commas, blanks around each.
bool valid_thread_count(const char* text)
{
    for (const char* p = text;; ++p) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '+') ++p;
        bool non_zero = false;
        const char* digits = p;
        for (; *p >= '0' && *p <= '9'; ++p) non_zero |= *p != '0';
        if (p == digits || !non_zero) return false;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p != ',') return *p == '\0';
    }
}

} // namespace

void take_invalid_thread_count(char** envp)
{
    static const char kName[] = "OMP_NUM_THREADS=";
    for (size_t i = 0; envp && envp[i];) {
        const char* entry = envp[i];
        if (std::strncmp(entry, kName, sizeof kName - 1) != 0 || valid_thread_count(entry + sizeof kName - 1)) {
            ++i;
            continue;
        }
        g_refused_thread_count = entry + sizeof kName - 1;
        for (size_t j = i; envp[j]; ++j) envp[j] = envp[j + 1];  // out of the environment
    }
}

std::string thread_count_warning()
{
    if (!g_refused_thread_count) return "";
    return std::string("bcforge: OMP_NUM_THREADS='") + g_refused_thread_count +
           "' is not a thread count (a whole number from 1); using one thread per core";
}

namespace {

char kPassiveWaiting[] = "OMP_WAIT_POLICY=passive";
char** g_lent_slot = nullptr;  // the environment entry that holds kPassiveWaiting for now
char* g_lent_entry = nullptr;  // the entry it held

bool starts_with(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

} // namespace

void prefer_passive_waiting(char** envp)
{
#if defined(_WIN32)
    // Here the C library has started: the setting is simply added.
    (void)envp;
    if (!std::getenv("OMP_WAIT_POLICY") && !std::getenv("GOMP_SPINCOUNT") && !std::getenv("KMP_BLOCKTIME"))
        _putenv(kPassiveWaiting);
    return;
#endif
    if (!envp) return;
    char** lend = nullptr;
    for (char** entry = envp; *entry; ++entry) {
        for (const char* own : {"OMP_WAIT_POLICY=", "GOMP_SPINCOUNT=", "KMP_BLOCKTIME="})
            if (starts_with(*entry, own)) return;  // the user's own choice
        // Not an entry that a runtime or library reads as it loads.
        static const char* const kRead[] = {"OMP_", "GOMP_", "KMP_", "LD_", "GLIBC_", "MALLOC_", "LIBGOMP_"};
        bool read = false;
        for (const char* prefix : kRead) read |= starts_with(*entry, prefix);
        if (!read) lend = entry;
    }
    if (!lend) return;  // an environment of runtime settings alone: the runtime's default
    g_lent_slot = lend;
    g_lent_entry = *lend;
    *lend = kPassiveWaiting;
}

void return_lent_environment_entry()
{
    if (g_lent_slot && *g_lent_slot == kPassiveWaiting) *g_lent_slot = g_lent_entry;
    g_lent_slot = nullptr;
}

int run_parallel(size_t count, int jobs, const std::function<void(size_t)>& task)
{
    std::atomic<size_t> next{0};
    // A job counts as in flight from its start until it finds no task left, so that the first
    // tasks already share the cores with the jobs still starting.
    auto worker = [&] {
        for (size_t i; (i = next++) < count;) task(i);
        --g_in_flight;
    };
    const int wanted = int(std::min<size_t>(size_t(std::max(1, jobs)), std::max<size_t>(count, 1)));
    g_in_flight += wanted;
    std::vector<std::thread> helpers;
    for (int i = 1; i < wanted; ++i) {
        try {
            helpers.emplace_back(worker);
        } catch (const std::system_error&) {
            g_in_flight -= wanted - i;  // fewer jobs: the files are still all done
            break;
        }
    }
    worker();
    for (std::thread& t : helpers) t.join();
    return int(helpers.size()) + 1;
}

} // namespace bcforge::tools
