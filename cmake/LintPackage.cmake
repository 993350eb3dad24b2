# Builds the Debian package into a folder of its own and runs lintian on it: any error or
# warning fails. Run by CTest from the build folder:
#   cmake -DLINTIAN=... -DCPACK=... -DBUILD_DIR=... -P LintPackage.cmake
set(folder ${BUILD_DIR}/lint-package)
file(REMOVE_RECURSE ${folder})
execute_process(COMMAND ${CPACK} -G DEB -B ${folder} --config ${BUILD_DIR}/CPackConfig.cmake
                RESULT_VARIABLE packed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "cpack could not build the package:\n${output}")
endif()
file(GLOB packages ${folder}/*.deb)
execute_process(COMMAND ${LINTIAN} --fail-on error,warning --no-tag-display-limit ${packages}
                RESULT_VARIABLE linted OUTPUT_VARIABLE said ERROR_VARIABLE said)
file(REMOVE_RECURSE ${folder})
if(NOT linted EQUAL 0)
  message(FATAL_ERROR "lintian finds fault with the package:\n${said}")
endif()
message(STATUS "lintian: ${said}")
