#pragma once

// How an exported entry turns an exception into its failure value and the
// calling thread's error record. No exception may cross the boundary: kinds
// an entry does not expect are recorded the same way, and anything else as
// a general error.

#include "ErrorRecord.h"
#include "ProtocolStream.h"
#include "RAVOException.h"
#include "drx/Thread.h"

#include <exception>
#include <string>

#define RAVO_EXPORT extern "C" __attribute__((visibility("default")))

namespace RAVOSDK {

inline void RecordCurrentException()
{
    try {
        throw;
    } catch (const CException& e) {
        SetErrorParams(e.Type(), e.code, e.description);
    } catch (const reqio_exception& e) {
        SetErrorParams(CGeneralError::kType, static_cast<int32_t>(e.m_nCode),
                       ravostring("reqio exception: " + std::to_string(e.m_nCode) + "-" + e.m_sMessage));
    } catch (const std::exception& e) {
        SetErrorParams(CGeneralError::kType, -1, ravostring(e.what()));
    } catch (...) {
        SetErrorParams(CGeneralError::kType, -1, ravostring("Unknown error"));
    }
}

template <class R, class F>
R Guarded(R failure, F&& body)
{
    try {
        return body();
    } catch (...) {
        RecordCurrentException();
    }
    return failure;
}

template <class F>
void GuardedVoid(F&& body)
{
    try {
        body();
    } catch (...) {
        RecordCurrentException();
    }
}

// The caller receives one heap string.
inline char* HandOut(ravostring text)
{
    if (!text.text)
        return DuplicateString("");
    return text.detach();
}

inline char* HandOut(const std::string& text)
{
    return DuplicateString(text.c_str());
}

} // namespace RAVOSDK
