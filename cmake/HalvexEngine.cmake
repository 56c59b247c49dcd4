# Drives the i386 engine tree (engine/) from the x86_64 build: one build, one ctest.
include(ExternalProject)

set(HX_ENGINE_BINARY_DIR ${CMAKE_BINARY_DIR}/engine-i386)

set(_hx_engine_args
  -DCMAKE_TOOLCHAIN_FILE:FILEPATH=${CMAKE_SOURCE_DIR}/cmake/toolchains/i386.cmake
  -DCMAKE_BUILD_TYPE:STRING=${CMAKE_BUILD_TYPE}
  -DHX_SANITIZE:BOOL=${HX_SANITIZE}
  -DHX_WERROR:BOOL=${HX_WERROR}
  -DHX_OUTPUT_ROOT:PATH=${CMAKE_BINARY_DIR}
  -DHX_FUZZ:BOOL=${HX_FUZZ})
# ccache and the like reach the nested build too (as given: the engine tree adds its own job
# slot in front), and both trees share one set of job slots.
foreach(lang C CXX)
  if(NOT "$CACHE{CMAKE_${lang}_COMPILER_LAUNCHER}" STREQUAL "")
    list(APPEND _hx_engine_args -DCMAKE_${lang}_COMPILER_LAUNCHER:STRING=$CACHE{CMAKE_${lang}_COMPILER_LAUNCHER})
  endif()
endforeach()
list(APPEND _hx_engine_args -DHX_JOB_SLOTS_DIR:PATH=${HX_JOB_SLOTS_DIR})
# The engine's run folder, compiled into the engine; the same value serves this tree.
set(HX_QIVAPI_RUN_DIR /var/run/qivapi CACHE PATH "Run folder of the engine (object files, PID file)")
list(APPEND _hx_engine_args -DHX_QIVAPI_RUN_DIR:PATH=${HX_QIVAPI_RUN_DIR})
# The bsdiff tools' patch program that signature updates run, by its installed path.
set(HX_BSPATCH /usr/bin/bspatch CACHE FILEPATH "the bsdiff tools' patch program")
list(APPEND _hx_engine_args -DHX_BSPATCH:FILEPATH=${HX_BSPATCH})

# The fuzz configuration builds the engine tree's fuzz targets only.
set(_hx_engine_build)
if(HX_FUZZ)
  # engine_i386-configure lets scripts/fuzz.sh list the engine's targets before a build.
  set(_hx_engine_build BUILD_COMMAND ${CMAKE_COMMAND} --build ${HX_ENGINE_BINARY_DIR} --target fuzz
                       STEP_TARGETS configure)
endif()

ExternalProject_Add(engine_i386
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/engine
  BINARY_DIR ${HX_ENGINE_BINARY_DIR}
  CMAKE_GENERATOR Ninja
  CMAKE_CACHE_ARGS ${_hx_engine_args}
  ${_hx_engine_build}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  TEST_COMMAND ""
  USES_TERMINAL_CONFIGURE ON
  USES_TERMINAL_BUILD ON)

# The fuzz target of this tree builds the engine tree's too.
if(HX_FUZZ)
  add_dependencies(fuzz engine_i386)
endif()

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

# The installed engine files, relative to the installation folder. The engine's targets live in
# its own CMake tree, out of install(TARGETS) reach, so they are named here; the build folder
# also holds test libraries beside them, which must never be installed. Engine issues append
# their libraries; the installation test compares the installed tree with this list, which it
# reads from engine_installed_files.txt in the build folder.
set(HX_ENGINE_INSTALLED_LIBRARIES
  qivapi/daemon/QivapiDaemon
  qivapi/daemon/libQivapiServer.so)
# Then the cloud library, its cipher, the RAS engine and the scan cache, which libqivapi and libZetas open
# from their folder.
foreach(library qivapi Zetas Zetavs Zetfss Zetvfs Zetcoord Zetsys Zetxs Zetfcmp Zetxml Zetsrf Zetutil Zetalloc Zetplat
        qivcomm Zetcrypt Zetras Zetlc)
  list(APPEND HX_ENGINE_INSTALLED_LIBRARIES qivapi/qivapi/lib${library}.so)
endforeach()
# The kit's packaged files (target engine_files of the engine tree).
foreach(file 0x10000015.MNGR 0x10000015.UTIL 0x10000015.CODE 0x1000000D.DAT 0x10000001.SIG)
  list(APPEND HX_ENGINE_INSTALLED_LIBRARIES qivapi/opts/${file})
endforeach()

foreach(file ${HX_ENGINE_INSTALLED_LIBRARIES})
  get_filename_component(folder ${file} DIRECTORY)
  if(folder STREQUAL "qivapi/opts")
    # Plain data for whoever provisions a data folder: readable, never run from here.
    install(FILES ${CMAKE_BINARY_DIR}/${file} DESTINATION ${folder}
            PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  else()
    install(PROGRAMS ${CMAKE_BINARY_DIR}/${file} DESTINATION ${folder})
  endif()
endforeach()
install(CODE "file(CHMOD \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/qivapi/opts\"
  PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)")
string(REPLACE ";" "\n" _hx_engine_installed "${HX_ENGINE_INSTALLED_LIBRARIES}")
file(WRITE ${CMAKE_BINARY_DIR}/engine_installed_files.txt "${_hx_engine_installed}\n")
