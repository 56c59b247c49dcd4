# hx_precompile_headers(<target> [CHECKED_BY <source>] HEADERS <headers>...)
# Precompiles headers that most of a target's files read. A precompiled header is read as a
# system header, with its warnings off: when the headers are the project's own, one source
# (CHECKED_BY) reads them as they are. ccache caches a file compiled against a precompiled
# header only with the sloppiness the target's launcher sets.
function(hx_precompile_headers target)
  cmake_parse_arguments(P "" "CHECKED_BY" "HEADERS" ${ARGN})
  if(NOT P_HEADERS)
    message(FATAL_ERROR "hx_precompile_headers(${target}): give HEADERS")
  endif()
  target_precompile_headers(${target} PRIVATE ${P_HEADERS})
  if(P_CHECKED_BY)
    set_source_files_properties(${P_CHECKED_BY} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache$")
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros;${CMAKE_CXX_COMPILER_LAUNCHER}")
  endif()
endfunction()
