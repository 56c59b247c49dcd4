#pragma once

// A block of RFC 822 style header lines kept as one text and edited in place,
// so that a block goes out byte for byte as stored.

#include <cstdint>
#include <string>

namespace drx {

class CMimeHeaderParser {
public:
    class iterator {
    public:
        iterator() = default;
        std::string GetName() const;
        std::string GetValue() const;
        iterator& operator++();
        bool operator==(const iterator& other) const { return m_pos == other.m_pos; }
        bool operator!=(const iterator& other) const { return m_pos != other.m_pos; }
        // Offset of the header's first character in the text.
        size_t offset() const { return m_pos; }

    private:
        friend class CMimeHeaderParser;
        iterator(size_t pos, const CMimeHeaderParser* parser) : m_pos(pos), m_parser(parser) {}
        size_t m_pos = 0;
        const CMimeHeaderParser* m_parser = nullptr;
    };

    CMimeHeaderParser() = default;

    // complete: keep the bytes up to the first empty line and make sure the
    // text ends with one.
    void Assign(const char* bytes, uint32_t length, bool complete);

    iterator begin() const;
    iterator end() const { return iterator(m_text.size(), this); }
    iterator find(iterator start, const char* name) const;
    iterator find_last() const;
    bool get(const char* name, std::string& value) const;

    iterator insert(iterator position, const char* name, const char* value, bool before);
    // length -1: the line is NUL-terminated.
    iterator insert(iterator position, const char* line, int length, bool before);
    iterator set(const char* name, const char* value);
    iterator erase(iterator position);
    void erase(const char* name, bool all);

    const std::string& GetText() const { return m_text; }
    bool IsCRLF() const { return m_bCRLF; }
    void SetCRLF(bool crlf) { m_bCRLF = crlf; }
    void SetDetectCRLF(bool detect) { m_bDetect = detect; }

private:
    bool EmptyLineAt(size_t pos) const;
    // Start of the line after the header at pos and its continuation lines.
    size_t HeaderEnd(size_t pos) const;
    size_t Next(size_t pos) const;
    bool NameMatches(size_t pos, const char* name) const;

    bool m_bCRLF = true;
    bool m_bDetect = true;
    std::string m_text;
};

} // namespace drx
