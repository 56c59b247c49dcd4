# Release builds optimise like the tested RelWithDebInfo build (-O2). At -O3, GCC 12's
# inlining reports -Wrestrict, -Warray-bounds and -Wnull-dereference inside libstdc++ for
# code that cannot reach them, and the released code would differ from the tested code more.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
