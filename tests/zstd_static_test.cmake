cmake_minimum_required(VERSION 3.25)
# Configures tests/zstd_static against a zstd package that has only the static library, builds
# it and runs its program, which must not need the shared libzstd.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DC_COMPILER=... [-DREADELF=...] -P zstd_static_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/run_command.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/zstd_static -B ${WORK_DIR} -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_C_COMPILER=${C_COMPILER} -DBCFORGE_SOURCE_DIR=${SOURCE_DIR}
    -Dzstd_DIR=${SOURCE_DIR}/tests/zstd_static/static-only)
run(${CMAKE_COMMAND} --build ${WORK_DIR})
run(${WORK_DIR}/zstd_round_trip)
if(READELF)
  run(${READELF} -d ${WORK_DIR}/zstd_round_trip)
  if(output MATCHES "libzstd")
    message(FATAL_ERROR "FAIL: the program needs a shared libzstd:\n${output}")
  endif()
endif()
