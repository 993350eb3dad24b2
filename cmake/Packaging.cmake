# A Debian package of what `cmake --install` installs: `cpack` in the build directory
# writes kld-testbench_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kld-testbench)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Debian wants a name and an address for the maintainer; the changelog names the same.
set(KLD_MAINTAINER "kld-testbench developers <kld-testbench@example.org>")
set(CPACK_PACKAGE_CONTACT "${KLD_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KLD_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The shared libraries the program links are found by dpkg-shlibdeps (dpkg-dev); the Qt
# platform plugins and the fonts are loaded at run time, so no link names them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation2")
# The kldbench module is built for one python3 version; its pytest plugin wants pytest.
if(TARGET _kldbench)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${KLD_PYTHON_DEPENDS}")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS python3-pytest)
endif()
# The long description; CPack puts the summary line above it and indents it for the
# control file.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "kld-testbench writes and reads back the registers of up to 16 KLD5310 (3-wire,
LOAD) or KLD5312 (SPI, CS) serial 8-digit LED display drivers in a daisy chain.
It switches CLK, LOAD/CS and DIN and reads DOUT through a PC parallel port
(libieee1284, any port the system lists, PCIe cards included), a USB adapter
with an FTDI chip in bit-bang mode (libftdi1) or the GPIO lines of a Raspberry
Pi or another board (libgpiod). Without a port it drives a simulated chain and
shows its digits in a window. Every port access can be captured as a Value
Change Dump for PulseView, GTKWave or sigrok-cli.

kldctl, the command-line tool in this package, makes the same writes and
read-backs without a display, and runs scripts of them with expectations that
it reports as TAP and JUnit XML, for production tests and continuous
integration. The Python module kldbench drives the same bench from Python, and
its pytest plugin hands it to a test suite.")

include(GNUInstallDirs)
# The documents Debian expects beside every package: the copyright file under the
# package's own name, and the README with the pictures it shows.
set(KLD_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
install(FILES ${PROJECT_SOURCE_DIR}/resources/copyright ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${KLD_DOC_DIR})
# The changelog compressed as Debian keeps it (gzip -9n: the same bytes at every build).
set(KLD_CHANGELOG_GZ ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${KLD_CHANGELOG_GZ}
                   COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/resources/changelog > ${KLD_CHANGELOG_GZ}
                   DEPENDS ${PROJECT_SOURCE_DIR}/resources/changelog VERBATIM)
add_custom_target(kld_changelog ALL DEPENDS ${KLD_CHANGELOG_GZ})
install(FILES ${KLD_CHANGELOG_GZ} DESTINATION ${KLD_DOC_DIR})
# Every picture the README shows, beside it as the README names it.
include(${CMAKE_CURRENT_LIST_DIR}/ReadmePictures.cmake)
kld_readme_pictures(${PROJECT_SOURCE_DIR}/README.md KLD_README_PICTURES)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
foreach(picture IN LISTS KLD_README_PICTURES)
  get_filename_component(folder ${picture} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${picture} DESTINATION ${KLD_DOC_DIR}/${folder})
endforeach()

# The sigrok decoder of whole chains, where sigrok-cli and PulseView look for decoders.
install(FILES ${PROJECT_SOURCE_DIR}/sigrok/kld53xx/__init__.py
              ${PROJECT_SOURCE_DIR}/sigrok/kld53xx/pd.py
        DESTINATION ${CMAKE_INSTALL_DATADIR}/libsigrokdecode/decoders/kld53xx)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "sigrok-cli, pulseview")

include(CPack)
