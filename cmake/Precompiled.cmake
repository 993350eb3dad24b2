# Precompiled headers: the headers that most sources of a folder include (GoogleTest in the
# tests, Qt's widgets in the windows) are parsed once per target instead of once per source.
# Builds of every kind use them; a target of one or two sources gains nothing and is left alone.
option(KLD_PRECOMPILE_HEADERS "Precompile the headers the tests and the windows share" ON)

# kld_precompile_headers(HEADER DIR...): every program and library defined in the folders
# DIR (relative to the current source folder) precompiles cmake/pch/HEADER.
function(kld_precompile_headers header)
  if(NOT KLD_PRECOMPILE_HEADERS)
    return()
  endif()
  foreach(dir ${ARGN})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      get_target_property(sources ${target} SOURCES)
      list(FILTER sources INCLUDE REGEX "\\.cpp$")
      list(LENGTH sources count)
      if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY)$" AND count GREATER 2)
        target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/${header})
      endif()
    endforeach()
  endforeach()
endfunction()
