/*
 * Owns a heap copy of a C string, with null input allocating nothing, and frees it on destruction.
 */
#include "RAVOSDK/ravostring.h"

#include <cstring>
#include <utility>

namespace RAVOSDK {

ravostring::ravostring(const char* text)
{
    if (text == nullptr)
        return;
    const size_t length = std::strlen(text);
    _text = new char[length + 1];
    std::memcpy(_text, text, length + 1);
}

ravostring::ravostring(const ravostring& other) : ravostring(other._text) {}

ravostring::ravostring(ravostring&& other) noexcept : _text(std::exchange(other._text, nullptr)) {}

// Taking the argument by value serves copy and move alike; the swapped-out old text is freed with
// the argument.
ravostring& ravostring::operator=(ravostring other) noexcept
{
    std::swap(_text, other._text);
    return *this;
}

ravostring::~ravostring()
{
    delete[] _text;
}

} // namespace RAVOSDK
