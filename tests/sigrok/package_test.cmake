# Unpacks the package the fixture built into PACKAGE_DIR in a folder of its own and asks
# sigrok-cli, pointed at the unpacked decoders' folder, for its decoders: kld53xx must be
# among them, from /usr/share/libsigrokdecode/decoders/kld53xx, where sigrok looks once it
# is installed.
#   cmake -DDPKG_DEB=... -DSIGROK_CLI=... -DPACKAGE_DIR=... -DBUILD_DIR=... -P package_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/BuildPackage.cmake)
kld_built_package(${PACKAGE_DIR} packages)
set(folder ${BUILD_DIR}/sigrok-package)
file(REMOVE_RECURSE ${folder})
file(MAKE_DIRECTORY ${folder})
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
