#pragma once

// Text that crosses the exported interface: heap strings made with strdup and
// freed with free, so a host frees them with csdkstring_close whatever
// allocator the library's C++ side uses.

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace RAVOSDK {

inline char* DuplicateString(const char* text)
{
    return text ? ::strdup(text) : nullptr;
}

inline void DeallocString(char* text)
{
    std::free(text);
}

// Owns one heap string, or none.
class ravostring {
public:
    ravostring() = default;
    explicit ravostring(const char* source) : text(DuplicateString(source)) {}
    explicit ravostring(const std::string& source) : text(DuplicateString(source.c_str())) {}
    ravostring(const ravostring& other) : text(DuplicateString(other.text)) {}
    ravostring(ravostring&& other) noexcept : text(std::exchange(other.text, nullptr)) {}
    ravostring& operator=(const ravostring& other)
    {
        if (this != &other)
            assign(other.text);
        return *this;
    }
    ravostring& operator=(ravostring&& other) noexcept
    {
        if (this != &other)
            DeallocString(std::exchange(text, std::exchange(other.text, nullptr)));
        return *this;
    }
    virtual ~ravostring() { DeallocString(text); }

    void assign(const char* source) { DeallocString(std::exchange(text, DuplicateString(source))); }
    // Hands the text to the caller, who frees it.
    char* detach() { return std::exchange(text, nullptr); }
    const char* c_str() const { return text ? text : ""; }

    char* text = nullptr;
};

} // namespace RAVOSDK
