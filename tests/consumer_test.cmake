cmake_minimum_required(VERSION 3.25)
# Installs the build tree into a scratch prefix and builds and runs tests/consumer against it,
# with the build's own compiler or toolchain file (the consumer runs under the build's emulator).
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DGENERATOR=... -DCONFIG=...
#         [-DC_COMPILER=... -DC_FLAGS=... -DEXE_LINKER_FLAGS=...] [-DTOOLCHAIN_FILE=... -DWINEPREFIX_DIR=...]
#         [-DTOOL=bin/bcforge] -P consumer_test.cmake
# With TOOL, the installed command-line tool (relative to the prefix) runs too: from the prefix
# alone, with nothing of the build tree on any search path.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "FAIL (${rc}): ${command}")
  endif()
endfunction()

set(prefix ${WORK_DIR}/install)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --config ${CONFIG})

set(configure -S ${CONSUMER_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_BUILD_TYPE=${CONFIG} -DCMAKE_PREFIX_PATH=${prefix})
if(TOOLCHAIN_FILE)
  # The installed tree is one more find root next to the cross toolchain's own.
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}
       -DCMAKE_FIND_ROOT_PATH=${prefix} -DBCFORGE_WINEPREFIX=${WINEPREFIX_DIR})
elseif(C_COMPILER)
  list(APPEND configure -DCMAKE_C_COMPILER=${C_COMPILER} "-DCMAKE_C_FLAGS=${C_FLAGS}"
       "-DCMAKE_EXE_LINKER_FLAGS=${EXE_LINKER_FLAGS}")
endif()
run(${CMAKE_COMMAND} ${configure})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${CMAKE_CTEST_COMMAND} --test-dir ${WORK_DIR}/build --output-on-failure)
if(TOOL)
  run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${prefix}/${TOOL} demo --out-dir ${WORK_DIR}/demo)
  if(NOT EXISTS ${WORK_DIR}/demo/testcard_bc7.dds)
    message(FATAL_ERROR "FAIL: the installed ${TOOL} wrote no ${WORK_DIR}/demo/testcard_bc7.dds")
  endif()
endif()
