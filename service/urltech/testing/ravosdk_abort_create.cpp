// The classification library's stand-in that dies inside the main object's creation, as a
// crash inside the real one would: every other name is a stub generated beside this file.

#include <cstdlib>

extern "C" __attribute__((visibility("default"))) void* CSDKMain_Create(const char*)
{
    std::abort();
}
