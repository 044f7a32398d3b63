# MinGW: the DLL (see src/CMakeLists.txt) and every program carry their own runtime (libgcc,
# libstdc++, libgomp, winpthread), so they need only KERNEL32.dll and msvcrt.dll and the
# tests run without any runtime DLL beside them.
#
# FindOpenMP links libgomp through the full path of its import library (libgomp.dll.a), which
# -static cannot turn into the archive. Linking with -fopenmp instead lets the compiler driver
# add -lgomp itself, and -static then resolves it to libgomp.a.
foreach(_lang C CXX)
  if(TARGET OpenMP::OpenMP_${_lang})
    set_target_properties(OpenMP::OpenMP_${_lang} PROPERTIES
      INTERFACE_LINK_LIBRARIES ""
      INTERFACE_LINK_OPTIONS -fopenmp)
  endif()
endforeach()
string(APPEND CMAKE_EXE_LINKER_FLAGS " -static")
