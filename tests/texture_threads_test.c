/* `threads` reaches the encoders inside bcforge_texture: while a call with threads = 1 runs, the
 * process has no thread but its own two (main and the watcher that counts), while one with
 * threads = 3 has at least two more (so the check can fail). The watcher counts the threads the
 * system sees, over and over during the call: /proc/self/task on Linux, a Toolhelp snapshot on
 * Windows (Wine too). The program itself uses no OpenMP. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <bcforge_texture.h>

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
typedef HANDLE watcher_t;
static int thread_count(void)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry;
    int count = 0;
    entry.dwSize = sizeof entry;
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    CloseHandle(snapshot);
    return count;
}
#else
#include <dirent.h>
#include <pthread.h>
typedef pthread_t watcher_t;
static int thread_count(void)
{
    DIR* tasks = opendir("/proc/self/task");
    int count = 0;
    if (!tasks) return -1;
    for (struct dirent* e; (e = readdir(tasks)) != NULL;)
        if (e->d_name[0] != '.') ++count;
    closedir(tasks);
    return count;
}
#endif

/* BC7 of a 1024 x 1024 image with mipmaps: level 0 and the filter are worth a team. */
static int compress(uint8_t* texels, uint32_t threads)
{
    bcforge_texture_source source;
    memset(&source, 0, sizeof source);
    source.kind = BCFORGE_TEXTURE_PIXELS;
    source.image.texels = texels;
    source.image.width = 1024;
    source.image.height = 1024;
    source.image.layout = BCFORGE_TEXTURE_RGBA;
    bcforge_texture_options options;
    bcforge_texture_options_init(&options, sizeof options);
    options.mip_levels = 0;
    options.threads = threads;
    bcforge_texture_file* file = NULL;
    bcforge_texture_error error;
    if (bcforge_texture_compress(&source, 1, &options, &file, &error) != BCFORGE_TEXTURE_OK) {
        printf("FAIL: %s\n", error.message);
        return 0;
    }
    bcforge_texture_free(file);
    return 1;
}

static volatile int g_watching = 1, g_peak = 0;

static void watch(void)
{
    while (g_watching) {
        const int n = thread_count();
        if (n > g_peak) g_peak = n;
    }
}

#ifdef _WIN32
static DWORD WINAPI watcher_main(LPVOID unused) { (void)unused; watch(); return 0; }
static int start_watcher(watcher_t* w) { return (*w = CreateThread(NULL, 0, watcher_main, NULL, 0, NULL)) != NULL; }
static void join_watcher(watcher_t w) { WaitForSingleObject(w, INFINITE); CloseHandle(w); }
#else
static void* watcher_main(void* unused) { (void)unused; watch(); return NULL; }
static int start_watcher(watcher_t* w) { return pthread_create(w, NULL, watcher_main, NULL) == 0; }
static void join_watcher(watcher_t w) { pthread_join(w, NULL); }
#endif

/* The most threads the process had while a call with `threads` ran, the watcher included. */
static int peak_during(uint8_t* texels, uint32_t threads)
{
    watcher_t w;
    g_watching = 1;
    g_peak = 0;
    if (!start_watcher(&w)) return -1;
    const int ok = compress(texels, threads);
    g_watching = 0;
    join_watcher(w);
    return ok ? g_peak : -1;
}

int main(void)
{
    uint8_t* texels = malloc(1024 * 1024 * 4);
    if (!texels) return 1;
    for (size_t i = 0; i < 1024 * 1024 * 4; ++i) texels[i] = (uint8_t)(i * 2654435761u >> 24);
    const int before = thread_count();
    if (before < 1) {
        printf("FAIL: cannot count the process's threads\n");
        return 1;
    }
    const int one = peak_during(texels, 1), three = peak_during(texels, 3);
    free(texels);
    printf("threads: %d before; at most %d during a call with threads = 1, %d with threads = 3 (the watcher "
           "included)\n", before, one, three);
    if (one < 0 || three < 0) return 1;
    if (one != before + 1) {
        printf("FAIL: a call with threads = 1 started %d threads\n", one - before - 1);
        return 1;
    }
    if (three < before + 3) {
        printf("FAIL: a call with threads = 3 started no team: the count shows nothing\n");
        return 1;
    }
    printf("ok\n");
    return 0;
}
