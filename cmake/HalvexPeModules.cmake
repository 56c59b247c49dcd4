# PE32 i386 modules built with cmake/toolchains/mingw-i686.cmake: the engine's plug-in kit
# and the loader's test modules. They follow the plug-in contract: no C runtime, exports
# from .def files, an stdcall entry point named by linker option, and the .reloc section
# kept so the loader can place them anywhere.
find_program(HX_DLLTOOL i686-w64-mingw32-dlltool REQUIRED)

# hx_import_library(<name> <def file>): an import library for the names a module imports
# (native or PE); sets HX_IMPORT_<name> in the caller.
function(hx_import_library name def)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/lib${name}.a)
  add_custom_command(OUTPUT ${out}
    COMMAND ${HX_DLLTOOL} -m i386 -d ${CMAKE_CURRENT_SOURCE_DIR}/${def} -l ${out}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${def}
    VERBATIM)
  add_custom_target(import_${name} DEPENDS ${out})
  set(HX_IMPORT_${name} ${out} PARENT_SCOPE)
endfunction()

# hx_pe_module(<target> OUTPUT_NAME <file name without .dll> SOURCES <c files>... DEF <def file>
#              [OUTPUT_DIR <folder>] [IMPORTS <import names>...])
# The module lands in OUTPUT_DIR, by default HX_PE_OUTPUT_DIR.
function(hx_pe_module target)
  cmake_parse_arguments(M "" "DEF;OUTPUT_NAME;OUTPUT_DIR" "SOURCES;IMPORTS" ${ARGN})
  if(NOT M_OUTPUT_DIR)
    set(M_OUTPUT_DIR ${HX_PE_OUTPUT_DIR})
  endif()
  add_library(${target} SHARED ${M_SOURCES} ${M_DEF})
  target_compile_options(${target} PRIVATE -O2 -Wall -Wextra -Werror -ffreestanding -fno-stack-protector
                                           -fno-asynchronous-unwind-tables)
  target_link_options(${target} PRIVATE -nostdlib -Wl,--entry,_hx_entry@12 -Wl,--dynamicbase
                                        -Wl,--image-base,0x10000000)
  foreach(import ${M_IMPORTS})
    add_dependencies(${target} import_${import})
    target_link_libraries(${target} PRIVATE ${HX_IMPORT_${import}})
  endforeach()
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX ".dll" OUTPUT_NAME ${M_OUTPUT_NAME}
    RUNTIME_OUTPUT_DIRECTORY ${M_OUTPUT_DIR}
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/implib)
endfunction()
