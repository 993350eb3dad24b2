# Builds the Debian package into a folder of its own, unpacks it there and asks sigrok-cli,
# pointed at the unpacked decoders' folder, for its decoders: kld53xx must be among them,
# from /usr/share/libsigrokdecode/decoders/kld53xx, where sigrok looks once it is installed.
#   cmake -DCPACK=... -DDPKG_DEB=... -DSIGROK_CLI=... -DBUILD_DIR=... -P package_test.cmake
set(folder ${BUILD_DIR}/sigrok-package)
file(REMOVE_RECURSE ${folder})
execute_process(COMMAND ${CPACK} -G DEB -B ${folder} --config ${BUILD_DIR}/CPackConfig.cmake
                RESULT_VARIABLE packed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "cpack could not build the package:\n${output}")
endif()
file(GLOB packages ${folder}/*.deb)
execute_process(COMMAND ${DPKG_DEB} -x ${packages} ${folder}/root RESULT_VARIABLE unpacked)
set(decoders ${folder}/root/usr/share/libsigrokdecode/decoders)
foreach(file __init__.py pd.py)
  if(NOT unpacked EQUAL 0 OR NOT EXISTS ${decoders}/kld53xx/${file})
    file(REMOVE_RECURSE ${folder})
    message(FATAL_ERROR "the package does not install ${decoders}/kld53xx/${file}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E env SIGROKDECODE_DIR=${decoders} ${SIGROK_CLI} -L
                OUTPUT_VARIABLE listed ERROR_VARIABLE listed)
file(REMOVE_RECURSE ${folder})
if(NOT listed MATCHES "\n +kld53xx +KLD5310/KLD5312")
  message(FATAL_ERROR "sigrok-cli -L does not list the packaged decoder:\n${listed}")
endif()
