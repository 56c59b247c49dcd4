// The engine base's text utilities, reached through the facade: case folding, code-page
// conversion and code-page names. The arguments after the operation number depend on it.
#include "AnalysisSystem.h"

#include "zetutil.h"

#include <cstdarg>

using namespace zetas;

// Runs one text operation of the engine base, chosen by number, after checking the handle. The
// variable arguments must match the operation in number, order and type, since va_arg cannot
// detect a mismatch. Cases leave the switch by break rather than return, so va_end is reached.
// Folding and name lookup report failure in the return value, while conversion reports through its
// last pointer argument.
ZETAS_C uint32_t AS_Utility(void* instance, uint32_t operation, ...)
{
    const uint32_t check = checkHandle(instance);
    if (check != kOk)
        return check;
    va_list args;
    va_start(args, operation);
    uint32_t result = kOk;
    switch (operation) {
    case 0:
        result = kMissing;
        break;
    case 1: {
        char* text = va_arg(args, char*);
        char** slot = va_arg(args, char**);
        char* folded = text != nullptr ? utf8foldstring(text) : nullptr;
        // The slot is written on failure too, so the caller's pointer becomes null when the text
        // was null or folding gave nothing.
        if (slot != nullptr)
            *slot = folded;
        result = folded == nullptr ? kNoResult : kOk;
        break;
    }
    case 2: {
        const char* text = va_arg(args, const char*);
        const uint32_t flags = va_arg(args, uint32_t);
        char** slot = va_arg(args, char**);
        // Only the lowest bit of flags is passed on: 3 arrives as 1, and 2 arrives as 0.
        char* folded = text != nullptr ? utf8foldstrict(text, flags & 1u) : nullptr;
        if (slot != nullptr)
            *slot = folded;
        result = folded == nullptr ? kNoResult : kOk;
        break;
    }
    case 3:
        utf8freeresult(va_arg(args, char*));
        break;
    case 4: {
        const char* source = va_arg(args, const char*);
        const char* target = va_arg(args, const char*);
        const char* input = va_arg(args, const char*);
        const uint32_t length = va_arg(args, uint32_t);
        char** output = va_arg(args, char**);
        uint32_t* outputLength = va_arg(args, uint32_t*);
        uint32_t* slot = va_arg(args, uint32_t*);
        size_t converted = 0;
        // The output pointer must come in empty: a buffer it still held would be lost.
        const bool usable = output != nullptr && *output == nullptr && outputLength != nullptr;
        // Unusable output arguments skip the conversion and count as failure, with 1 standing in
        // for its code.
        const int r = usable ? charconv_convert(source, target, input, length, output, &converted) : 1;
        if (usable && r == 0)
            *outputLength = static_cast<uint32_t>(converted);
        // Any nonzero code is reduced to 1 here. The function still returns kOk, so a caller has
        // to read this slot to notice a failed conversion.
        if (slot != nullptr)
            *slot = r == 0 ? 0 : 1;
        break;
    }
    case 5:
        // Takes the address of the buffer pointer, whereas operation 3 takes the string itself.
        charconv_FreeBuffer(va_arg(args, char**));
        break;
    case 6: {
        const int codePage = va_arg(args, int);
        const char** slot = va_arg(args, const char**);
        const char* name = charconv_GetCPName(codePage);
        if (slot != nullptr)
            *slot = name;
        result = name == nullptr ? kNoResult : kOk;
        break;
    }
    default:
        result = kFailed;
        break;
    }
    va_end(args);
    return result;
}
