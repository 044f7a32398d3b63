# ktx-parse under Node, the independent reader the tests check KTX2 files with. It is installed
# into this build folder (BCFORGE_NPM_TOOLS) when the tests are configured, from npm's cache when
# scripts/bootstrap.sh has filled it. Sets BCFORGE_NODE (empty: no Node, the checks skip).
include_guard(GLOBAL)
find_program(BCFORGE_NODE NAMES node nodejs)
set(BCFORGE_NPM_TOOLS ${CMAKE_BINARY_DIR}/npm-tools CACHE PATH
    "Folder whose node_modules holds ktx-parse (scripts/install-npm-tools.sh)")
if(BCFORGE_NODE)
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/install-npm-tools.sh ${BCFORGE_NPM_TOOLS}
                  RESULT_VARIABLE _bcforge_npm_result)
  if(NOT _bcforge_npm_result EQUAL 0)
    message(WARNING "ktx-parse could not be installed into ${BCFORGE_NPM_TOOLS}; the KTX2 cross-checks "
                    "will fail until scripts/bootstrap.sh has run and the build is configured again")
  endif()
endif()
