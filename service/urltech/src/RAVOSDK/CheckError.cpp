/*
 * Turns a failed library call into a C++ exception: it reads the text, code and type of the
 * library's error record through the module, frees the text and throws the class the type selects.
 */
#include "RAVOSDK/CheckError.h"

#include "RAVOSDK/CException.h"
#include "RAVOSDK/CModule.h"

namespace RAVOSDK {

void CheckError(const CModule& module, int64_t result)
{
    // Cut to 32 bits first, so a 64-bit 0xFFFFFFFF counts as -1 too.
    if (static_cast<int32_t>(result) != -1)
        return;
    char* handle = module.entry<char* (*)()>(Entry::CSDKException_GetErrorDescription)();
    const int32_t code = module.entry<int32_t (*)()>(Entry::CSDKException_GetErrorCode)();
    const char* text =
        handle != nullptr ? module.entry<const char* (*)(const char*)>(Entry::csdkstring_getstring)(handle) : nullptr;
    // Made before the close below, which frees the text.
    const ravostring description(text);
    const int32_t type = module.entry<int32_t (*)()>(Entry::CSDKException_GetType)();
    if (handle != nullptr)
        module.entry<int32_t (*)(char*)>(Entry::csdkstring_close)(handle);
    switch (type) {
    case 2:
        throw CLogicError(code, description.c_str());
    case 3:
        throw CCommError(code, description.c_str());
    case 4:
        throw CAuthError(code, description.c_str());
    case 5:
        throw CMessageError(code, description.c_str());
    // Types outside 2 to 5, such as 1 or 7, end here.
    default:
        throw CGeneralError(code, description.c_str());
    }
}

} // namespace RAVOSDK
