# libFuzzer targets over the parsers of outside input, in both trees.
#
# The fuzz configuration (HX_FUZZ=ON, clang) instruments every library for coverage and
# builds the targets of `fuzz` only; the normal configurations link the same sources with a
# replay main that feeds each committed seed and regression input once, so every past
# finding is replayed under the normal sanitizers in every test run.
option(HX_FUZZ "Build the libFuzzer targets (clang only; target fuzz)" OFF)

get_filename_component(_hx_fuzz_repo_dir ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(HX_FUZZ_REPLAY_MAIN ${CMAKE_CURRENT_LIST_DIR}/fuzz_replay_main.cpp)
set(HX_FUZZ_RUN_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/HalvexFuzzRun.cmake)
# One file per target that scripts/fuzz.sh reads: binary, seeds, dictionary, bounds.
set(HX_FUZZ_REGISTRY_DIR ${CMAKE_BINARY_DIR}/fuzz_targets)

if(NOT TARGET fuzz)
  add_custom_target(fuzz)
endif()

if(HX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "HX_FUZZ needs clang (CMAKE_C_COMPILER=clang CMAKE_CXX_COMPILER=clang++)")
  endif()
  if(HX_SANITIZE)
    message(FATAL_ERROR "HX_FUZZ brings its own sanitizers: leave HX_SANITIZE off")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
else()
  # The replay main is the same for every target of a tree, so it is compiled once.
  add_library(hx_fuzz_replay_main OBJECT ${HX_FUZZ_REPLAY_MAIN})
  hx_set_warnings(hx_fuzz_replay_main)
endif()

# hx_add_fuzz(<name> SOURCES <files>... [LIBS <targets>...] [MAX_LEN <n>] [PRIVATE_RUN]
#             [INCLUDES <folders>...] [DIR <module folder>] [NOT_LISTED] [WILL_FAIL])
# Seeds live in fuzz/<name>/seeds/, regression inputs in fuzz/<name>/crashes/ and an optional
# dictionary in fuzz/<name>.dict, all in the module's folder (DIR, by default the current
# source folder). A target without seeds is refused: its replay would prove nothing.
function(hx_add_fuzz name)
  cmake_parse_arguments(F "PRIVATE_RUN;NOT_LISTED;WILL_FAIL" "MAX_LEN;DIR" "SOURCES;LIBS;INCLUDES" ${ARGN})
  if(NOT F_MAX_LEN)
    set(F_MAX_LEN 4096)
  endif()
  if(NOT F_DIR)
    set(F_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  get_filename_component(dir ${F_DIR}/fuzz ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(seeds ${dir}/${name}/seeds)
  set(crashes ${dir}/${name}/crashes)
  file(GLOB seed_files ${seeds}/*)
  if(NOT seed_files)
    message(FATAL_ERROR "hx_add_fuzz(${name}): no seeds in ${seeds}")
  endif()
  set(dict "")
  if(EXISTS ${dir}/${name}.dict)
    set(dict ${dir}/${name}.dict)
  endif()
  set(runner "")
  if(F_PRIVATE_RUN)
    set(runner ${HX_ENGINE_TESTLIB_DIR}/hx_private_run)
  endif()

  if(HX_FUZZ)
    add_executable(${name} EXCLUDE_FROM_ALL ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS} Threads::Threads)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_include_directories(${name} PRIVATE ${F_INCLUDES})
    target_compile_definitions(${name} PRIVATE HX_FUZZING=1)
    hx_set_warnings(${name})
    add_dependencies(fuzz ${name})
    if(F_PRIVATE_RUN)
      add_dependencies(${name} hx_private_run)
    endif()
    file(GENERATE OUTPUT ${HX_FUZZ_REGISTRY_DIR}/${name}.env CONTENT
      "binary='$<TARGET_FILE:${name}>'\nseeds='${seeds}'\ncrashes='${crashes}'\ndict='${dict}'\nmax_len=${F_MAX_LEN}\nrunner='${runner}'\nlisted=$<IF:$<BOOL:${F_NOT_LISTED}>,0,1>\n")
    if(NOT F_NOT_LISTED)
      add_test(NAME ${HX_TEST_PREFIX}fuzz.${name}
        COMMAND ${CMAKE_COMMAND}
          -DBINARY=$<TARGET_FILE:${name}> -DSEEDS=${seeds} -DDICT=${dict} -DMAX_LEN=${F_MAX_LEN}
          -DRUNNER=${runner} -DSCRATCH=${CMAKE_CURRENT_BINARY_DIR}/fuzz_scratch/${name}
          -P ${HX_FUZZ_RUN_SCRIPT})
      set_tests_properties(${HX_TEST_PREFIX}fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 180)
    endif()
  else()
    add_executable(${name}_replay ${F_SOURCES})
    target_link_libraries(${name}_replay PRIVATE hx_fuzz_replay_main ${F_LIBS} Threads::Threads)
    target_include_directories(${name}_replay PRIVATE ${F_INCLUDES})
    hx_set_warnings(${name}_replay)
    set(inputs ${seeds} ${crashes})
    # A planted fault that only the address sanitizer sees replays cleanly without it, so
    # its expected failure means something only where the sanitizer is on.
    if(F_WILL_FAIL AND NOT HX_SANITIZE)
      return()
    endif()
    if(F_PRIVATE_RUN)
      add_test(NAME ${HX_TEST_PREFIX}fuzz_replay.${name} COMMAND ${runner} $<TARGET_FILE:${name}_replay> ${inputs})
    else()
      add_test(NAME ${HX_TEST_PREFIX}fuzz_replay.${name} COMMAND ${name}_replay ${inputs})
    endif()
    set_tests_properties(${HX_TEST_PREFIX}fuzz_replay.${name} PROPERTIES LABELS unit)
    if(F_WILL_FAIL)
      set_tests_properties(${HX_TEST_PREFIX}fuzz_replay.${name} PROPERTIES WILL_FAIL TRUE)
    endif()
  endif()
endfunction()
