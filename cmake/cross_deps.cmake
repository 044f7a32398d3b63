# The tool's libraries for a cross build, where the target has no packages of its own.
#
# Debian ships zlib, libpng, libzstd and libjpeg-turbo for the build machine only (no MinGW build at all, and arm64
# multiarch -dev packages drag host packages along in lockstep). A cross build therefore
# compiles them from Debian 12's own source packages into static libraries inside the build
# tree, with whatever compiler the toolchain file names: the upstream tarball, Debian's
# patches on top (libpng's security fixes), libpng's shipped default configuration. Nothing
# is installed and the host's packages are not touched. The header-only libraries (CLI11,
# nlohmann_json) are copied from the host's packages into the build tree, so that the cross
# compiler never sees /usr/include.
#
#   scripts/fetch-cross-sources.sh            # once: the tarballs into build/cross-sources
#   cmake -S . -B build/x -DCMAKE_TOOLCHAIN_FILE=cmake/<toolchain>.cmake
#
# Provides the targets PNG::PNG, ZLIB::ZLIB, zstd::zstd and JPEG::JPEG (static, position-independent),
# CLI11::CLI11 and nlohmann_json::nlohmann_json: the names find_package gives natively (zstd::zstd
# is what tools/codecs calls the native zstd::libzstd_shared). BCFORGE_CROSS_SOURCES names the tarballs' folder.

set(BCFORGE_CROSS_SOURCES "${PROJECT_SOURCE_DIR}/build/cross-sources" CACHE PATH
    "Folder of the zlib, libpng, libzstd and libjpeg-turbo source tarballs (scripts/fetch-cross-sources.sh)")
option(BCFORGE_JPEG_SIMD "Build libjpeg-turbo with its SIMD code (NASM on x86-64; Neon on AArch64)" ON)

# Upstream tarballs of Debian 12's source packages; scripts/fetch-cross-sources.sh fetches them.
set(_cross_zlib_tarball zlib_1.2.13.dfsg.orig.tar.bz2)
set(_cross_zlib_sha256 71feb7947e3c00ef125f83b79a4e529bde31171e5babe48b391f06758d1ab0a1)
set(_cross_zlib_dir zlib-1.2.13.dfsg)
set(_cross_png_tarball libpng1.6_1.6.39.orig.tar.gz)
set(_cross_png_sha256 a00e9d2f2f664186e4202db9299397f851aea71b36a35e74910b8820e380d441)
set(_cross_png_dir libpng-1.6.39)
set(_cross_zstd_tarball libzstd_1.5.4+dfsg2.orig.tar.xz)
set(_cross_zstd_sha256 8cf4bbb65e77ec348d052c8d6230eba66d435bddf64c8b5be2fcb16880c19953)
set(_cross_zstd_dir zstd-1.5.4)
set(_cross_jpeg_tarball libjpeg-turbo_2.1.5.orig.tar.gz)
set(_cross_jpeg_sha256 254f3642b04e309fee775123133c6464181addc150499561020312ec61c1bf7c)
set(_cross_jpeg_dir libjpeg-turbo-2.1.5)

# Unpacks tarball (checked against sha256) and Debian's patches for it (the newest
# <package>_<upstream>-*.debian.tar.* beside it, applied in the order of its series) into
# the build tree once; sets out_var to the unpacked source folder.
function(_bcforge_unpack_source out_var tarball sha256 folder)
  set(archive ${BCFORGE_CROSS_SOURCES}/${tarball})
  if(NOT EXISTS ${archive})
    message(FATAL_ERROR "Cross build: ${archive} is missing. Run scripts/fetch-cross-sources.sh "
                        "(or set BCFORGE_CROSS_SOURCES to the folder holding ${tarball}).")
  endif()
  file(SHA256 ${archive} actual)
  if(NOT actual STREQUAL sha256)
    message(FATAL_ERROR "Cross build: ${archive} has SHA-256 ${actual}, expected ${sha256}")
  endif()
  string(REGEX REPLACE "\\.orig\\.tar\\..*$" "" stem ${tarball})     # <package>_<upstream>
  file(GLOB debian_tarballs ${BCFORGE_CROSS_SOURCES}/${stem}-*.debian.tar.*)
  list(SORT debian_tarballs COMPARE NATURAL)
  list(POP_BACK debian_tarballs debian_tarball)

  set(root ${CMAKE_BINARY_DIR}/cross-deps)
  set(source ${root}/${folder})
  set(stamp ${source}/.bcforge-unpacked)
  set(wanted "${sha256} ${debian_tarball}")
  if(EXISTS ${stamp})
    file(READ ${stamp} done)
  endif()
  if(NOT done STREQUAL wanted)
    file(REMOVE_RECURSE ${source})
    file(ARCHIVE_EXTRACT INPUT ${archive} DESTINATION ${root})
    if(debian_tarball)
      file(ARCHIVE_EXTRACT INPUT ${debian_tarball} DESTINATION ${source})
      file(STRINGS ${source}/debian/patches/series series REGEX "^[^#]")
      find_program(BCFORGE_PATCH patch REQUIRED)
      foreach(entry IN LISTS series)
        string(REGEX REPLACE "[ \t].*$" "" patch_file "${entry}")   # "name -p1" lines
        execute_process(COMMAND ${BCFORGE_PATCH} -p1 -N -s -i debian/patches/${patch_file}
                        WORKING_DIRECTORY ${source} RESULT_VARIABLE failed)
        if(failed)
          message(FATAL_ERROR "Cross build: Debian's ${patch_file} does not apply to ${tarball}")
        endif()
      endforeach()
      list(LENGTH series count)
      message(STATUS "Cross build: ${folder} with ${count} patches of ${debian_tarball}")
    endif()
    file(WRITE ${stamp} "${wanted}")
  endif()
  set(${out_var} ${source} PARENT_SCOPE)
endfunction()

_bcforge_unpack_source(_zlib_source ${_cross_zlib_tarball} ${_cross_zlib_sha256} ${_cross_zlib_dir})
_bcforge_unpack_source(_png_source ${_cross_png_tarball} ${_cross_png_sha256} ${_cross_png_dir})
_bcforge_unpack_source(_zstd_source ${_cross_zstd_tarball} ${_cross_zstd_sha256} ${_cross_zstd_dir})
_bcforge_unpack_source(_jpeg_source ${_cross_jpeg_tarball} ${_cross_jpeg_sha256} ${_cross_jpeg_dir})

# zlib's compression and decompression (libpng needs nothing of its gz* file functions).
add_library(bcforge_zlib STATIC)
target_sources(bcforge_zlib PRIVATE
  ${_zlib_source}/adler32.c ${_zlib_source}/compress.c ${_zlib_source}/crc32.c
  ${_zlib_source}/deflate.c ${_zlib_source}/infback.c ${_zlib_source}/inffast.c
  ${_zlib_source}/inflate.c ${_zlib_source}/inftrees.c ${_zlib_source}/trees.c
  ${_zlib_source}/uncompr.c ${_zlib_source}/zutil.c)
target_include_directories(bcforge_zlib SYSTEM INTERFACE ${_zlib_source})
target_include_directories(bcforge_zlib PRIVATE ${_zlib_source})
set_target_properties(bcforge_zlib PROPERTIES POSITION_INDEPENDENT_CODE ON C_VISIBILITY_PRESET hidden)
add_library(ZLIB::ZLIB ALIAS bcforge_zlib)

# libpng with its default configuration (pnglibconf.h as shipped). The ARM sources compile to
# nothing unless the target has NEON, which libpng then uses.
set(_png_config ${CMAKE_BINARY_DIR}/cross-deps/png-config)
configure_file(${_png_source}/scripts/pnglibconf.h.prebuilt ${_png_config}/pnglibconf.h COPYONLY)
add_library(bcforge_png STATIC)
foreach(_file png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans
              pngwio pngwrite pngwtran pngwutil
              arm/arm_init arm/filter_neon_intrinsics arm/palette_neon_intrinsics)
  target_sources(bcforge_png PRIVATE ${_png_source}/${_file}.c)
endforeach()
target_include_directories(bcforge_png SYSTEM PUBLIC ${_png_source} ${_png_config})
target_link_libraries(bcforge_png PUBLIC bcforge_zlib)
if(NOT WIN32)
  target_link_libraries(bcforge_png PUBLIC m)
endif()
set_target_properties(bcforge_png PROPERTIES POSITION_INDEPENDENT_CODE ON C_VISIBILITY_PRESET hidden)
add_library(PNG::PNG ALIAS bcforge_png)
set(PNG_FOUND TRUE)
set(ZLIB_FOUND TRUE)

# libzstd's compressor and decompressor, single-threaded, in C only (its x86-64 assembly
# decoder loop is for ELF targets; the C loop gives the same output).
file(GLOB _zstd_files ${_zstd_source}/lib/common/*.c ${_zstd_source}/lib/compress/*.c
                      ${_zstd_source}/lib/decompress/*.c)
add_library(bcforge_zstd STATIC ${_zstd_files})
target_include_directories(bcforge_zstd SYSTEM INTERFACE ${_zstd_source}/lib)
target_compile_definitions(bcforge_zstd PRIVATE ZSTD_DISABLE_ASM)
set_target_properties(bcforge_zstd PROPERTIES POSITION_INDEPENDENT_CODE ON C_VISIBILITY_PRESET hidden)
add_library(zstd::zstd ALIAS bcforge_zstd)
set(zstd_FOUND TRUE)

# libjpeg (the libjpeg 6b interface, as Debian's libjpeg62-turbo) is built by its own CMake project
# with the same toolchain, the library target only; its SIMD code is assembled by NASM on x86-64
# and is Neon intrinsics on AArch64. The Pillow cross-check holds a cross build's decodes to the
# host's. Its public headers are copied beside the jconfig.h its build writes.
include(ExternalProject)
set(_jpeg_build ${CMAKE_BINARY_DIR}/cross-deps/libjpeg-turbo-build)
set(_jpeg_include ${CMAKE_BINARY_DIR}/cross-deps/libjpeg-turbo-include)
set(_jpeg_library ${_jpeg_build}/${CMAKE_STATIC_LIBRARY_PREFIX}jpeg${CMAKE_STATIC_LIBRARY_SUFFIX})
# (Its project asks for an old CMake: the toolchain files need the IN_LIST of CMake 3.3.)
set(_jpeg_args -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
               -DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM} -DCMAKE_POLICY_DEFAULT_CMP0057=NEW
               -DCMAKE_INSTALL_PREFIX=${_jpeg_build}/not-installed
               -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DCMAKE_C_VISIBILITY_PRESET=hidden
               -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
               -DWITH_SIMD=${BCFORGE_JPEG_SIMD} -DREQUIRE_SIMD=${BCFORGE_JPEG_SIMD})
if(EMSCRIPTEN)
  # Emscripten's check_type_size runs its probes, which give no size here: WebAssembly's are known.
  list(APPEND _jpeg_args -DSIZE_T=4 -DHAVE_SIZE_T=TRUE -DUNSIGNED_LONG=4 -DHAVE_UNSIGNED_LONG=TRUE)
endif()
if(CMAKE_TOOLCHAIN_FILE)
  get_filename_component(_toolchain ${CMAKE_TOOLCHAIN_FILE} ABSOLUTE BASE_DIR ${CMAKE_BINARY_DIR})
  if(NOT EXISTS ${_toolchain})
    get_filename_component(_toolchain ${CMAKE_TOOLCHAIN_FILE} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
  endif()
  list(APPEND _jpeg_args -DCMAKE_TOOLCHAIN_FILE=${_toolchain})
endif()
# Its own build runs as one step of this one: a few jobs, not one per core of a shared machine.
cmake_host_system_information(RESULT _jpeg_jobs QUERY NUMBER_OF_LOGICAL_CORES)
if(_jpeg_jobs GREATER 4)
  set(_jpeg_jobs 4)
endif()
ExternalProject_Add(bcforge_jpeg_build
  SOURCE_DIR ${_jpeg_source}
  BINARY_DIR ${_jpeg_build}
  CMAKE_ARGS ${_jpeg_args}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target jpeg-static --parallel ${_jpeg_jobs}
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${_jpeg_library})
file(COPY ${_jpeg_source}/jpeglib.h ${_jpeg_source}/jmorecfg.h ${_jpeg_source}/jerror.h DESTINATION ${_jpeg_include})
file(MAKE_DIRECTORY ${_jpeg_build})
add_library(bcforge_jpeg STATIC IMPORTED GLOBAL)
set_target_properties(bcforge_jpeg PROPERTIES IMPORTED_LOCATION ${_jpeg_library}
                      INTERFACE_INCLUDE_DIRECTORIES "${_jpeg_include};${_jpeg_build}"
                      INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${_jpeg_include};${_jpeg_build}")
add_dependencies(bcforge_jpeg bcforge_jpeg_build)
add_library(JPEG::JPEG ALIAS bcforge_jpeg)
set(JPEG_FOUND TRUE)

# The tool carries these libraries inside it: their licences go with it.
install(FILES ${_zlib_source}/LICENSE RENAME zlib-LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR}/third-party)
install(FILES ${_png_source}/LICENSE RENAME libpng-LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR}/third-party)
install(FILES ${_zstd_source}/LICENSE RENAME zstd-LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR}/third-party)
install(FILES ${_jpeg_source}/LICENSE.md RENAME libjpeg-turbo-LICENSE.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/third-party)
install(FILES ${_jpeg_source}/README.ijg RENAME libjpeg-turbo-README.ijg DESTINATION ${CMAKE_INSTALL_DOCDIR}/third-party)

# Header-only libraries, for the program (WebAssembly has its pure layers only): the host
# package's headers, copied so that no host include folder (with the host's C library headers)
# lands on the cross compiler's search path.
set(_host_headers ${CMAKE_BINARY_DIR}/cross-deps/host-headers)
function(_bcforge_host_headers target header_dir)
  if(TARGET ${target})
    return()
  endif()
  if(NOT IS_DIRECTORY /usr/include/${header_dir})
    message(FATAL_ERROR "Cross build: /usr/include/${header_dir} is missing (scripts/bootstrap.sh installs it)")
  endif()
  file(COPY /usr/include/${header_dir} DESTINATION ${_host_headers})
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_host_headers}
                                             INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${_host_headers})
endfunction()
if(NOT EMSCRIPTEN)
  _bcforge_host_headers(CLI11::CLI11 CLI)
  _bcforge_host_headers(nlohmann_json::nlohmann_json nlohmann)
  set(CLI11_FOUND TRUE)
  set(nlohmann_json_FOUND TRUE)
endif()
