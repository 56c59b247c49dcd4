#pragma once

#include <string>

namespace hx::cmd {

// Thrown by value, caught as CException& by the entry point, which turns it into one line.
class CException {
public:
    explicit CException(std::string text) : message(std::move(text)) {}
    std::string message;
};

// A failure of the service API; requestName is "<Service>.<operation>" or empty when the
// failure is not tied to one request (connecting).
class CApiException : public CException {
public:
    CApiException(std::string text, std::string name) : CException(std::move(text)), requestName(std::move(name)) {}
    std::string requestName;
};

} // namespace hx::cmd
