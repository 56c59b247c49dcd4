/*
 * Builds the messages of the exception classes and, if asked, traces them at construction.
 */
#include "drx/Exceptions.h"

#include "drx/Format.h"
#include "drx/Trace.h"

namespace drx {

namespace {

// Hands the message through unchanged, so that tracing can happen inside the base class
// initializer, before the constructor body runs.
const std::string& traced(const std::string& message, bool trace)
{
    if (trace)
        DrxTrace("DRXExcep: Error: %s\n", message.c_str());
    return message;
}

} // namespace

DRXExcep::DRXExcep(const std::string& message, bool trace)
    : std::runtime_error(traced(message, trace)), m_message(message)
{
}

std::string DRXApiExcep::BuildErrorString(long code)
{
    return DRXSPrintf("API Error (%d)", static_cast<int>(code));
}

DRXApiExcep::DRXApiExcep(long code, bool trace) : DRXExcep(BuildErrorString(code), trace), m_code(code) {}

DRXAppExcep::DRXAppExcep(const std::string& message, long code) : DRXExcep(message, true), m_code(code) {}

} // namespace drx
