// Windows only: on being loaded, the DLL pins itself so that FreeLibrary never unmaps it. The
// OpenMP runtime (linked in statically) keeps its worker threads alive after a parallel region;
// if the host unloaded the DLL, those threads would wake up in unmapped code and crash the host.
// Pinned, the DLL stays until the process ends, which is what a library with a thread pool
// needs. (The .so gets the same with -z nodelete.)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        HMODULE self;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(&DllMain), &self);
    }
    return TRUE;
}
