# 32-bit x86 build on an x86_64 Debian host through multiarch (gcc -m32).
# The engine runs 32-bit detection modules in-process, so it must be i386 itself.
# Not a cross build: i386 programs run on the host, so tests and test discovery
# run them directly.

# The fuzz configuration builds the engine with clang: its libFuzzer and sanitizer runtimes
# come for i386 too.
if(HX_FUZZ)
  set(CMAKE_C_COMPILER clang)
  set(CMAKE_CXX_COMPILER clang++)
else()
  set(CMAKE_C_COMPILER gcc)
  set(CMAKE_CXX_COMPILER g++)
endif()

# -mstackrealign: code compiled elsewhere may call us with a 4-byte aligned stack.
set(CMAKE_C_FLAGS_INIT "-m32 -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-m32 -mstackrealign")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")

# Libraries and pkg-config files of the i386 multiarch packages (…:i386).
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_PREFIX_PATH /usr/lib/i386-linux-gnu)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)
set(FIND_LIBRARY_USE_LIB32_PATHS ON)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")
