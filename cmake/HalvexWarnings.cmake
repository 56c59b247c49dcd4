# Warnings for the project's own targets. Third-party and generated code keeps its own flags.
# -Wnull-dereference is left out: with GCC 12 it reports paths inside inlined libstdc++
# stream code that no caller reaches, and only in unsanitized builds.
option(HX_WERROR "Treat warnings in the project's own code as errors" OFF)

function(hx_set_warnings target)
  target_compile_options(${target} PRIVATE
    # The class-only checks are for C++: cc1 warns about them on every C file.
    -Wall -Wextra -Wpedantic -Wshadow $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor> -Wcast-align
    $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual> -Wformat=2 -Wimplicit-fallthrough)
  if(HX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
