cmake_minimum_required(VERSION 3.25)
# Runs CPack on the build tree into a scratch directory and checks that the archive holds
# what a user needs: library, header, CMake package, pkg-config file, LICENSE and README.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONFIG=... -DEXPECTED="path|..." [-DRUN=bin/bcforge] -P package_test.cmake
# EXPECTED paths are relative to the archive's top directory. With RUN, the archive is unpacked
# and that program runs from it (--version), with nothing of the build tree on any search path.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} --config ${BUILD_DIR}/CPackConfig.cmake
                        -B ${WORK_DIR} -C ${CONFIG}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "FAIL: cpack failed (${rc}):\n${out}")
endif()
file(GLOB archives ${WORK_DIR}/*.tar.gz ${WORK_DIR}/*.zip)
list(LENGTH archives count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "FAIL: expected one archive in ${WORK_DIR}, found: ${archives}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${archives}
                RESULT_VARIABLE rc OUTPUT_VARIABLE listing)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "FAIL: cannot list ${archives}")
endif()
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" entries "${listing}")
get_filename_component(name ${archives} NAME)
string(REGEX REPLACE "\\.(tar\\.gz|zip)$" "" top ${name})
set(missing)
string(REPLACE "|" ";" EXPECTED "${EXPECTED}")
foreach(path IN LISTS EXPECTED)
  if(NOT "${top}/${path}" IN_LIST entries)
    list(APPEND missing ${path})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "FAIL: ${name} lacks ${missing}\nIt holds:\n${listing}")
endif()
message(STATUS "${name} holds all of: ${EXPECTED}")
if(RUN)
  file(MAKE_DIRECTORY ${WORK_DIR}/unpacked)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${archives} WORKING_DIRECTORY ${WORK_DIR}/unpacked
                  RESULT_VARIABLE rc)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${WORK_DIR}/unpacked/${top}/${RUN} --version
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "FAIL: ${RUN} from the unpacked ${name} does not run (${rc}):\n${out}")
  endif()
  message(STATUS "${RUN} runs from the unpacked ${name}: ${out}")
endif()
