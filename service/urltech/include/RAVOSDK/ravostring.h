#pragma once

namespace RAVOSDK {

// An owned copy of a NUL-terminated text; a null source stays null.
class ravostring {
public:
    ravostring() = default;
    explicit ravostring(const char* text);
    ravostring(const ravostring& other);
    ravostring(ravostring&& other) noexcept;
    ravostring& operator=(ravostring other) noexcept;
    virtual ~ravostring();

    const char* c_str() const { return _text; }
    bool isNull() const { return _text == nullptr; }

private:
    char* _text = nullptr;
};

} // namespace RAVOSDK
