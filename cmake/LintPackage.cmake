# Runs lintian on the package the fixture built into PACKAGE_DIR: any error or warning
# fails. Run by CTest from the build folder:
#   cmake -DLINTIAN=... -DPACKAGE_DIR=... -P LintPackage.cmake
include(${CMAKE_CURRENT_LIST_DIR}/BuildPackage.cmake)
kld_built_package(${PACKAGE_DIR} packages)
execute_process(COMMAND ${LINTIAN} --fail-on error,warning --no-tag-display-limit ${packages}
                RESULT_VARIABLE linted OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT linted EQUAL 0)
  message(FATAL_ERROR "lintian finds fault with the package:\n${said}")
endif()
message(STATUS "lintian: ${said}")
