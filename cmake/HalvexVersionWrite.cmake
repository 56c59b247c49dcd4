# Writes OUTPUT: "product.version=" the version as nn.nn.nn.nnnn (the project's three numbers,
# then the number of commits as the build number), and "product.build.version=" the git
# description of the commit in the long form "<version>-<commits>-g<abbreviated hash>".
# Outside a git checkout the build number is 0 and the build version the project's version.
# HEADER, when given, gets the same two values as HX_PRODUCT_VERSION and HX_PRODUCT_BUILD_VERSION.
# Arguments: SOURCE_DIR, PROJECT_VERSION, OUTPUT, HEADER.
find_package(Git QUIET)
set(commits 0)
set(description ${PROJECT_VERSION})
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-list --count HEAD
    OUTPUT_VARIABLE counted RESULT_VARIABLE counted_result OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --short=7 HEAD
    OUTPUT_VARIABLE hash RESULT_VARIABLE hash_result OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(counted_result EQUAL 0 AND hash_result EQUAL 0 AND counted MATCHES "^[0-9]+$" AND hash MATCHES "^[0-9a-f]+$")
    set(commits ${counted})
    set(description "${PROJECT_VERSION}-${commits}-g${hash}")
  endif()
endif()

string(REPLACE "." ";" numbers "${PROJECT_VERSION}")
list(APPEND numbers 0 0 0)
list(GET numbers 0 major)
list(GET numbers 1 minor)
list(GET numbers 2 patch)
# The build number has four places; a longer history keeps its last four digits.
math(EXPR build "${commits} % 10000")
foreach(part major minor patch)
  string(LENGTH "${${part}}" length)
  if(length LESS 2)
    set(${part} "0${${part}}")
  endif()
endforeach()
string(LENGTH "${build}" length)
while(length LESS 4)
  set(build "0${build}")
  string(LENGTH "${build}" length)
endwhile()
set(version "${major}.${minor}.${patch}.${build}")
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT "product.version=${version}\nproduct.build.version=${description}\n" @ONLY)
if(HEADER)
  file(CONFIGURE OUTPUT ${HEADER} CONTENT "#pragma once\n#define HX_PRODUCT_VERSION \"${version}\"\n#define HX_PRODUCT_BUILD_VERSION \"${description}\"\n" @ONLY)
endif()
