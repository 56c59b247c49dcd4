#pragma once

#include "RAVOSDK/ravostring.h"

#include <cstdint>

namespace RAVOSDK {

// A failure the classification library reported (or the loading of it), typed by the
// library's error kind. Thrown by value, caught by reference.
class CException {
public:
    CException(int32_t code, const char* description) : _description(description), _code(code) {}
    virtual ~CException() = default;

    const char* description() const { return _description.isNull() ? "" : _description.c_str(); }
    int32_t code() const { return _code; }

private:
    ravostring _description;
    int32_t _code;
};

// Kind 1, and every kind without a class of its own.
class CGeneralError : public CException {
public:
    using CException::CException;
};
class CLogicError : public CException {
public:
    using CException::CException;
};
// A resolver centre out of reach, or a request to it that failed or timed out.
class CCommError : public CException {
public:
    using CException::CException;
};
class CAuthError : public CException {
public:
    using CException::CException;
};
class CMessageError : public CException {
public:
    using CException::CException;
};

} // namespace RAVOSDK
