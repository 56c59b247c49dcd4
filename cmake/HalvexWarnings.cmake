# Warnings for the project's own targets. Third-party and generated code keeps its own flags.
option(HX_WERROR "Treat warnings in the project's own code as errors" OFF)

function(hx_set_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Woverloaded-virtual -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough)
  if(HX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
