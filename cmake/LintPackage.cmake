# Builds the Debian package into a folder of its own and runs lintian on it: any error or
# warning fails. Run by CTest from the build folder:
#   cmake -DLINTIAN=... -DCPACK=... -DBUILD_DIR=... -P LintPackage.cmake
include(${CMAKE_CURRENT_LIST_DIR}/BuildPackage.cmake)
set(folder ${BUILD_DIR}/lint-package)
kld_build_package(${folder} packages)
execute_process(COMMAND ${LINTIAN} --fail-on error,warning --no-tag-display-limit ${packages}
                RESULT_VARIABLE linted OUTPUT_VARIABLE said ERROR_VARIABLE said)
file(REMOVE_RECURSE ${folder})
if(NOT linted EQUAL 0)
  message(FATAL_ERROR "lintian finds fault with the package:\n${said}")
endif()
message(STATUS "lintian: ${said}")
