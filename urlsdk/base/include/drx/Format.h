#pragma once

#include "drx/Trace.h"

#include <string>

namespace drx {

// printf-style formatting through a 20,480-byte buffer: longer results are cut
// to 20,479 characters.
void DRXSPrintf(std::string& text, const char* format, ...) DRX_PRINTF_FORMAT(2, 3);
std::string DRXSPrintf(const char* format, ...) DRX_PRINTF_FORMAT(1, 2);
void DRXSPrintfAppend(std::string& text, const char* format, ...) DRX_PRINTF_FORMAT(2, 3);

} // namespace drx
