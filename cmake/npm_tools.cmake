# The npm packages of the tests and the Node benchmark (scripts/install-npm-tools.sh: ktx-parse,
# the independent reader the tests check KTX2 files with, typescript, pngjs, and playwright-core
# for the web page's test in Chromium). They are
# installed into this build folder (BCFORGE_NPM_TOOLS) when it is configured, from npm's cache
# when scripts/bootstrap.sh has filled it. Sets BCFORGE_NODE (not found: no Node, the checks skip).
include_guard(GLOBAL)
find_program(BCFORGE_NODE NAMES node nodejs)
set(BCFORGE_NPM_TOOLS ${CMAKE_BINARY_DIR}/npm-tools CACHE PATH
    "Folder whose node_modules holds the npm packages of the tests (scripts/install-npm-tools.sh)")
if(BCFORGE_NODE)
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/install-npm-tools.sh ${BCFORGE_NPM_TOOLS}
                  RESULT_VARIABLE _bcforge_npm_result)
  if(NOT _bcforge_npm_result EQUAL 0)
    message(WARNING "The npm packages could not be installed into ${BCFORGE_NPM_TOOLS}; the checks that "
                    "use them fail until scripts/bootstrap.sh has run and the build is configured again")
  endif()
endif()
