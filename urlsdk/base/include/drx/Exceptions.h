/*
 * Library errors share one base that keeps its own copy of the message, and the API and
 * application variants add a numeric code, so a handler for the base catches both.
 */
#pragma once

#include <stdexcept>
#include <string>

namespace drx {

class DRXExcep : public std::runtime_error {
public:
    // trace: report "DRXExcep: Error: <message>" through DrxTrace first.
    DRXExcep(const std::string& message, bool trace);
    // The reference is valid only while the exception object lives.
    const std::string& GetMessage() const { return m_message; }

private:
    std::string m_message;
};

class DRXApiExcep : public DRXExcep {
public:
    DRXApiExcep(long code, bool trace);
    static std::string BuildErrorString(long code);
    long GetCode() const { return m_code; }

private:
    long m_code;
};

class DRXAppExcep : public DRXExcep {
public:
    DRXAppExcep(const std::string& message, long code);
    long GetCode() const { return m_code; }

private:
    long m_code;
};

} // namespace drx
