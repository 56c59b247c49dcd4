# Release builds optimise like the tested RelWithDebInfo build (-O2). At -O3, GCC 12's
# inlining reports -Wrestrict, -Warray-bounds and -Wnull-dereference inside libstdc++ for
# code that cannot reach them, and the released code would differ from the tested code more.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
# The tested build keeps line tables only (-g1): sanitizer reports and backtraces still name
# function, file and line, inlined frames included, and the full variable information cost
# about a quarter of the compile time. A debugger session wants a build of its own (-g).
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
