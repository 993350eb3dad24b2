# Builds the Debian package with CPACK from the build folder BUILD_DIR into `folder`, a
# folder of its own made afresh, and gives the package's path in `out`; a package that
# cannot be built fails the script that asked.
function(kld_build_package folder out)
  file(REMOVE_RECURSE ${folder})
  execute_process(COMMAND ${CPACK} -G DEB -B ${folder} --config ${BUILD_DIR}/CPackConfig.cmake
                  RESULT_VARIABLE packed OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT packed EQUAL 0)
    message(FATAL_ERROR "cpack could not build the package:\n${output}")
  endif()
  file(GLOB packages ${folder}/*.deb)
  set(${out} ${packages} PARENT_SCOPE)
endfunction()
