# Installation and packages: the header, the library (on Windows the DLL, its import library
# and the .def for MSVC's lib tool), a CMake package (find_package(bcforge CONFIG), target
# bcforge::bcforge), a pkg-config file, LICENSE and README. `--target package` archives the
# same tree: .tar.gz on Linux, .zip on Windows.
include(CMakePackageConfigHelpers)

set(BCFORGE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/bcforge)
set(BCFORGE_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(BCFORGE_SUMMARY "Fast, exact BC1, BC5 and BC7 (mode 6) texture compression with a plain C interface")

install(TARGETS bcforge EXPORT bcforge-targets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}    # the DLL
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}    # the .so with its SONAME link and link name
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})   # the DLL's import library
install(FILES include/bcforge.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  install(FILES src/bcforge.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

# The pipeline library (with the tool): libbcforge_texture, bcforge_texture.h, bcforge::bcforge_texture
# in the same package and bcforge_texture.pc.
if(TARGET bcforge_texture)
  install(TARGETS bcforge_texture EXPORT bcforge-targets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES include/bcforge_texture.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  if(WIN32)
    install(FILES tools/texture/bcforge_texture.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
endif()

install(EXPORT bcforge-targets NAMESPACE bcforge:: DESTINATION ${BCFORGE_CMAKE_DIR})
configure_package_config_file(cmake/bcforge-config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/bcforge-config.cmake
  INSTALL_DESTINATION ${BCFORGE_CMAKE_DIR})
# A new minor version only adds; a new major one may break callers. The version file also
# turns down a 32-bit consumer.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/bcforge-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/bcforge-config.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/bcforge-config-version.cmake
  DESTINATION ${BCFORGE_CMAKE_DIR})

# bcforge.pc finds the installed tree from its own place, so the tree can be moved (as the
# unpacked archives are).
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(BCFORGE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(BCFORGE_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(BCFORGE_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH _pc_to_prefix /prefix/${BCFORGE_PKGCONFIG_DIR} /prefix)
  string(REGEX REPLACE "/$" "" _pc_to_prefix "${_pc_to_prefix}")
  set(BCFORGE_PC_PREFIX "\${pcfiledir}/${_pc_to_prefix}")
  set(BCFORGE_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(BCFORGE_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(cmake/bcforge.pc.in ${CMAKE_CURRENT_BINARY_DIR}/bcforge.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/bcforge.pc DESTINATION ${BCFORGE_PKGCONFIG_DIR})
if(TARGET bcforge_texture)
  set(BCFORGE_TEXTURE_SUMMARY "Images to complete DDS and KTX2 files (mipmaps, sRGB, Zstandard) and back, in C")
  configure_file(cmake/bcforge_texture.pc.in ${CMAKE_CURRENT_BINARY_DIR}/bcforge_texture.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/bcforge_texture.pc DESTINATION ${BCFORGE_PKGCONFIG_DIR})
endif()

install(FILES LICENSE README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES examples/encode_gradient.c DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_PACKAGE_NAME bcforge)
set(CPACK_PACKAGE_VENDOR bcforge)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${BCFORGE_SUMMARY})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
  set(CPACK_STRIP_FILES ON)   # keeps the debug information of Debug and RelWithDebInfo builds
endif()
include(CPack)
