cmake_minimum_required(VERSION 3.25)
# Configures tests/subproject (a parent that takes bcforge in with FetchContent), checks that
# its build holds bcforge's library and nothing else of bcforge, builds it and runs its program.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... [-DC_COMPILER=...] -P subproject_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/run_command.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
set(configure -S ${SOURCE_DIR}/tests/subproject -B ${WORK_DIR} -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release
    -DBCFORGE_SOURCE_DIR=${SOURCE_DIR})
if(C_COMPILER)
  list(APPEND configure -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
endif()
run(${CMAKE_COMMAND} ${configure})

# Every target the parent's build knows, by the build system's own listing.
run(${CMAKE_COMMAND} --build ${WORK_DIR} --target help)
set(unwanted)
foreach(target gtest gtest_main bcforge_tests bcforge_cli bcforge_tool_core bcforge_codecs bcforge_image bcforge_demo
               bcforge_cli_tests
               encode_gradient fuzzers bcforge_bench unload_test determinism_check package)
  if(output MATCHES "(^|\n)${target}[: ]")
    list(APPEND unwanted ${target})
  endif()
endforeach()
if(unwanted)
  message(FATAL_ERROR "FAIL: a parent project's build holds bcforge's ${unwanted}:\n${output}")
endif()
run(${CMAKE_COMMAND} --build ${WORK_DIR} --target parent_app --parallel 2)
run(${WORK_DIR}/parent_app)
message(STATUS "the parent's build holds only bcforge's library; parent_app runs")
