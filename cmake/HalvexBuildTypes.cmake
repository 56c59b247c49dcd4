# Release builds optimise at -O2. At -O3, GCC 12's inlining reports -Wrestrict,
# -Warray-bounds and -Wnull-dereference inside libstdc++ for code that cannot reach them.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
# The tested build keeps line tables only (-g1): sanitizer reports and backtraces still name
# function, file and line, inlined frames included, and the full variable information cost
# about a quarter of the compile time. A debugger session wants a build of its own (-g).
# Under the sanitizers it compiles at -O1, which takes about two thirds of the CPU time of -O2 and
# is the level the sanitizers are made for; without them (the fuzz configuration) it stays
# at -O2 for the executions per second.
if(HX_SANITIZE)
  set(_hx_test_opt -O1)
else()
  set(_hx_test_opt -O2)
endif()
set(CMAKE_C_FLAGS_RELWITHDEBINFO "${_hx_test_opt} -g1 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "${_hx_test_opt} -g1 -DNDEBUG")
