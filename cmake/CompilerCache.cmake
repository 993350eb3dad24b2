# ccache where it is installed, unless the build names its own launcher; never required.
# Sources built on a precompiled header are cached only with these sloppinesses.
find_program(KLD_CCACHE ccache)
if(KLD_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${KLD_CCACHE})
endif()
