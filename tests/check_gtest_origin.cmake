cmake_minimum_required(VERSION 3.25)
# Where a machine has an installed GoogleTest package (Debian's libgtest-dev), the build must
# have taken it (find_package first), not built its own from the source tree.
#   cmake -DBUILD_DIR=... -P check_gtest_origin.cmake
file(GLOB packages /usr/lib/*/cmake/GTest/GTestConfig.cmake /usr/lib/cmake/GTest/GTestConfig.cmake
                   /usr/local/lib/cmake/GTest/GTestConfig.cmake)
if(NOT packages)
  message(STATUS "SKIPPED: no installed GoogleTest package on this machine")
  return()
endif()
file(STRINGS ${BUILD_DIR}/CMakeCache.txt found REGEX "^GTest_DIR:PATH=")
string(REGEX REPLACE "^GTest_DIR:PATH=" "" found "${found}")
if(NOT found OR NOT EXISTS "${found}/GTestConfig.cmake")
  message(FATAL_ERROR "FAIL: ${packages} is installed, but the build took GoogleTest from elsewhere "
                      "(GTest_DIR: '${found}')")
endif()
message(STATUS "GoogleTest from the installed package ${found}")
