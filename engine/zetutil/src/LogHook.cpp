// The optional log module through which the loader reports its progress.
#include <cstdarg>
#include <cstring>

#include "zetutil.h"

namespace {

// All ones after a failed search, so the search is not repeated.
const ZETUTIL_LOG_FUNCTION kNoLogFunction = reinterpret_cast<ZETUTIL_LOG_FUNCTION>(~static_cast<uintptr_t>(0));
// Three states: null before the first search, kNoLogFunction after a failed one, otherwise the
// function itself. GetLogFunction turns the marker back into null, so callers must not read this
// directly.
ZETUTIL_LOG_FUNCTION g_logFunction = nullptr;
void* g_logModule = nullptr;

constexpr size_t kPathSize = 4096;
constexpr char kLogModuleName[] = "vivuve.dll";

} // namespace

extern "C" {

ZETUTIL_LOG_FUNCTION GetLogFunction(void)
{
    if (g_logFunction != nullptr)
        return g_logFunction == kNoLogFunction ? nullptr : g_logFunction;
    ZETUTIL_LOG_FUNCTION found = nullptr;
    char path[kPathSize];
    if (OSUtil_GetModuleFileNameUTF8(nullptr, path, sizeof path) == 0) {
        char* cut = std::strrchr(path, '\\');
        // Cutting after the last backslash keeps the separator, so the module name can be appended
        // directly.
        if (cut != nullptr)
            cut[1] = '\0';
        // sizeof counts the name's terminator: its 11 bytes fit behind a path of up to 4085
        // characters.
        if (std::strlen(path) + sizeof kLogModuleName <= sizeof path) {
            std::strcat(path, kLogModuleName);
            g_logModule = OSUtil_LoadLibraryExUTF8(path);
            if (g_logModule != nullptr)
                found = reinterpret_cast<ZETUTIL_LOG_FUNCTION>(OSUtil_GetProcAddress(g_logModule, "WriteLogMessage"));
        }
    }
    g_logFunction = found != nullptr ? found : kNoLogFunction;
    return found;
}

int LogMessage(int category, int message, ...)
{
    ZETUTIL_LOG_FUNCTION log = GetLogFunction();
    if (log == nullptr)
        return -1;
    va_list arguments;
    va_start(arguments, message);
    // The log function receives a pointer to the va_list, not the arguments themselves. Without a
    // log function the result is -1.
    const int result = log(category, message, &arguments);
    va_end(arguments);
    return result;
}

} // extern "C"
