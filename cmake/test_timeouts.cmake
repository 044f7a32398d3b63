# Every test has a timeout, so that a hung test fails the run instead of holding it: the test
# presets set one for whatever they run, the GoogleTest cases get it as a discovered property,
# and bcforge_test_timeouts() gives it to every other test of a directory that has none of its
# own. tests/check_timeouts.cmake checks all three.
set(BCFORGE_TEST_TIMEOUT 300 CACHE STRING "Seconds a test may run unless it sets its own timeout")

function(bcforge_apply_test_timeouts)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} TIMEOUT timeout)
    if(NOT timeout)
      set_tests_properties(${test} PROPERTIES TIMEOUT ${BCFORGE_TEST_TIMEOUT})
    endif()
  endforeach()
endfunction()

# Called at the top of a directory that adds tests: the timeouts are given once the whole
# directory has been read (an early return() included).
macro(bcforge_test_timeouts)
  cmake_language(DEFER CALL bcforge_apply_test_timeouts)
endmacro()
