#pragma once

// The library's exceptions. Each kind has the type number that the exported
// interface records for it in the calling thread's error record.

#include "RAVOString.h"

#include <cstdint>
#include <string>

namespace RAVOSDK {

class CException {
public:
    CException(const std::string& text, int32_t errorCode) : description(text), code(errorCode) {}
    virtual ~CException() = default;

    virtual int32_t Type() const = 0;

    ravostring description;
    int32_t code;
};

template <int32_t TypeNumber>
class CExceptionKind : public CException {
public:
    using CException::CException;
    static constexpr int32_t kType = TypeNumber;
    int32_t Type() const override { return TypeNumber; }
};

class CGeneralError : public CExceptionKind<1> {
public:
    using CExceptionKind::CExceptionKind;
};
class CLogicError : public CExceptionKind<2> {
public:
    using CExceptionKind::CExceptionKind;
};
class CCommError : public CExceptionKind<3> {
public:
    using CExceptionKind::CExceptionKind;
};
class CAuthError : public CExceptionKind<4> {
public:
    using CExceptionKind::CExceptionKind;
};
class CMessageError : public CExceptionKind<5> {
public:
    using CExceptionKind::CExceptionKind;
};

} // namespace RAVOSDK
