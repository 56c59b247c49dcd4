# Drives the i386 engine tree (engine/) from the x86_64 build: one build, one ctest.
include(ExternalProject)

set(HX_ENGINE_BINARY_DIR ${CMAKE_BINARY_DIR}/engine-i386)

set(_hx_engine_args
  -DCMAKE_TOOLCHAIN_FILE:FILEPATH=${CMAKE_SOURCE_DIR}/cmake/toolchains/i386.cmake
  -DCMAKE_BUILD_TYPE:STRING=${CMAKE_BUILD_TYPE}
  -DHX_SANITIZE:BOOL=${HX_SANITIZE}
  -DHX_WERROR:BOOL=${HX_WERROR}
  -DHX_OUTPUT_ROOT:PATH=${CMAKE_BINARY_DIR})
# ccache and the like reach the nested build too.
foreach(lang C CXX)
  if(CMAKE_${lang}_COMPILER_LAUNCHER)
    list(APPEND _hx_engine_args -DCMAKE_${lang}_COMPILER_LAUNCHER:STRING=${CMAKE_${lang}_COMPILER_LAUNCHER})
  endif()
endforeach()
# The engine's run folder, compiled into the engine; the same value serves this tree.
set(HX_QIVAPI_RUN_DIR /var/run/qivapi CACHE PATH "Run folder of the engine (object files, PID file)")
list(APPEND _hx_engine_args -DHX_QIVAPI_RUN_DIR:PATH=${HX_QIVAPI_RUN_DIR})

ExternalProject_Add(engine_i386
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/engine
  BINARY_DIR ${HX_ENGINE_BINARY_DIR}
  CMAKE_GENERATOR Ninja
  CMAKE_CACHE_ARGS ${_hx_engine_args}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  TEST_COMMAND ""
  USES_TERMINAL_CONFIGURE ON
  USES_TERMINAL_BUILD ON)

# The bench target of this tree builds the engine tree's benchmarks too (after the
# engine itself, whose test stand-ins and hx_private_run they run with).
add_custom_target(engine_i386_bench
  COMMAND ${CMAKE_COMMAND} --build ${HX_ENGINE_BINARY_DIR} --target bench
  USES_TERMINAL
  VERBATIM)
add_dependencies(engine_i386_bench engine_i386)
add_dependencies(bench engine_i386_bench)

# ctest of this tree also runs the engine tree's tests (labels unit, integration, root).
file(WRITE ${CMAKE_BINARY_DIR}/engine_i386_tests.cmake
  "if(EXISTS \"${HX_ENGINE_BINARY_DIR}/CTestTestfile.cmake\")\n"
  "  subdirs(\"${HX_ENGINE_BINARY_DIR}\")\n"
  "endif()\n")
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES
  ${CMAKE_BINARY_DIR}/engine_i386_tests.cmake)

# The engine's deliverables are already laid out as installed (qivapi/daemon,
# qivapi/qivapi); the stand-ins of the tests live elsewhere and are never installed.
install(DIRECTORY ${CMAKE_BINARY_DIR}/qivapi/ DESTINATION qivapi USE_SOURCE_PERMISSIONS)
