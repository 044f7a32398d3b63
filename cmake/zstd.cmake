# zstd::zstd, the library the tool's KTX2 files are supercompressed with: the installed zstd
# package's shared library, or its static one where the package has only that. (A cross build
# has already made zstd::zstd from Debian's sources, cmake/cross_deps.cmake.)
include_guard(GLOBAL)
if(NOT TARGET zstd::zstd)
  find_package(zstd REQUIRED CONFIG)
  if(TARGET zstd::libzstd_shared)
    add_library(zstd::zstd ALIAS zstd::libzstd_shared)
  elseif(TARGET zstd::libzstd_static)
    add_library(zstd::zstd ALIAS zstd::libzstd_static)
  else()
    message(FATAL_ERROR "The zstd package in ${zstd_DIR} has neither zstd::libzstd_shared nor zstd::libzstd_static")
  endif()
endif()
