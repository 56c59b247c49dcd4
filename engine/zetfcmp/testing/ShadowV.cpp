// A library that exports VOpen and VRead with other behaviour, as another engine library
// with the same names would. Loaded first, it must not capture the archive library's calls.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) void* VOpen(void*, int32_t, const char*) { return nullptr; }
extern "C" __attribute__((visibility("default"))) int32_t VRead(void*, int32_t, int32_t, void*) { return 0; }
