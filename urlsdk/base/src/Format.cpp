/*
 * Formats printf-style text in a stack buffer of 20480 bytes and returns, assigns or appends it;
 * longer results are cut to 20479 characters.
 */
#include "drx/Format.h"

#include <cstdarg>
#include <cstdio>

namespace drx {

namespace {

constexpr size_t kBufferSize = 20480;

} // namespace

void DRXSPrintf(std::string& text, const char* format, ...)
{
    char buffer[kBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, kBufferSize, format, args);
    va_end(args);
    // Assigned after formatting, so an argument may point into text itself.
    text = buffer;
}

std::string DRXSPrintf(const char* format, ...)
{
    char buffer[kBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, kBufferSize, format, args);
    va_end(args);
    return buffer;
}

void DRXSPrintfAppend(std::string& text, const char* format, ...)
{
    char buffer[kBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, kBufferSize, format, args);
    va_end(args);
    text += buffer;
}

} // namespace drx
