// What the header readers share: a bounded output that keeps reading when it is full, and the
// character classes of RFC 822 text.
#pragma once

#include <cstddef>

namespace zetfss {

class BoundedText {
public:
    BoundedText(char* buffer, size_t maximum)
        : m_buffer(buffer)
        , m_maximum(maximum)
    {
        end();
    }

    // A byte beyond the room is dropped, so that a long value is cut, never overrun.
    void put(char c)
    {
        if (m_buffer != nullptr && m_length + 1 < m_maximum)
            m_buffer[m_length++] = c;
    }
    void reset()
    {
        m_length = 0;
        end();
    }
    void trimTrailingSpace()
    {
        while (m_length > 0 && isSpace(m_buffer[m_length - 1]))
            --m_length;
    }
    void end()
    {
        if (m_buffer != nullptr && m_maximum > 0)
            m_buffer[m_length] = '\0';
    }
    size_t length() const { return m_length; }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

private:
    char* m_buffer;
    size_t m_maximum;
    size_t m_length = 0;
};

inline bool isControl(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

// Reads the quoted string at `text` (on its opening quote) into `out`; returns the byte after
// the closing quote, or the end of the text with `malformed` set when there is none.
const char* readQuoted(const char* text, BoundedText& out, int* malformed);

} // namespace zetfss
