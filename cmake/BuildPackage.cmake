# The Debian package the package tests look into, built once by CPACK from the build folder
# BUILD_DIR into FOLDER, a folder of its own made afresh (the CTest fixture kld_package):
#   cmake -DCPACK=... -DBUILD_DIR=... -DFOLDER=... -P BuildPackage.cmake
# Included, it gives kld_built_package(folder out): the package's path in `out`, failing the
# script that asked when there is none.
function(kld_built_package folder out)
  file(GLOB packages ${folder}/*.deb)
  if(NOT packages)
    message(FATAL_ERROR "no package in ${folder}: the test package_builds did not build it")
  endif()
  set(${out} ${packages} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  file(REMOVE_RECURSE ${FOLDER})
  execute_process(COMMAND ${CPACK} -G DEB -B ${FOLDER} --config ${BUILD_DIR}/CPackConfig.cmake
                  RESULT_VARIABLE packed OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT packed EQUAL 0)
    message(FATAL_ERROR "cpack could not build the package:\n${output}")
  endif()
  kld_built_package(${FOLDER} package)
  message(STATUS "built ${package}")
endif()
