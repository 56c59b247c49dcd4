/*
 * Keeps a block of header lines as one string and does its work directly on that text, without
 * building a table of fields. Iterators are offsets into the string, so an edit shifts the meaning
 * of those behind it, and the editing methods return a fresh one. Searching and stepping share the
 * rule that an empty line, or the end of the text, ends the headers. Anything behind that point is
 * not seen by find or by iteration.
 */
#include "drx/MimeHeaderParser.h"

#include <cstring>

namespace drx {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

// When complete is set, the text is cut after the first empty line, or given the missing line ends
// if there is none. The states are: 0 inside a line, 1 a carriage return inside a line, 2 at the
// start of a line, 3 a carriage return at the start, 4 empty line finished. Starting in 2 makes a
// leading empty line end the headers at once.
void CMimeHeaderParser::Assign(const char* bytes, uint32_t length, bool complete)
{
    int state = 2;
    if (!complete) {
        m_text.assign(bytes, length);
    } else {
        uint32_t i = 0;
        for (; i < length && state != 4; ++i) {
            char c = bytes[i];
            switch (state) {
            case 0:
                state = c == '\r' ? 1 : (c == '\n' ? 2 : 0);
                break;
            case 1:
                state = c == '\r' ? 1 : (c == '\n' ? 2 : 0);
                break;
            case 2:
                state = c == '\r' ? 3 : (c == '\n' ? 4 : 0);
                break;
            case 3:
                state = c == '\r' ? 3 : (c == '\n' ? 4 : 0);
                break;
            default:
                break;
            }
        }
        m_text.assign(bytes, i);
    }
    if (m_bDetect) {
        size_t lf = m_text.find('\n');
        // The first line feed decides for the whole text; without one, CRLF is assumed.
        m_bCRLF = lf == std::string::npos || (lf > 0 && m_text[lf - 1] == '\r');
    }
    if (!complete)
        return;
    // Indexed by the final state, this adds just what is missing. "A: 1\r\nB: 2\r" ends in state 1
    // and gets "\n\r\n".
    static const char* const crlfTail[] = {"\r\n\r\n", "\n\r\n", "\r\n", "\n", ""};
    static const char* const lfTail[] = {"\n\n", "\n\n", "\n", "\n", ""};
    m_text += (m_bCRLF ? crlfTail : lfTail)[state];
}

bool CMimeHeaderParser::EmptyLineAt(size_t pos) const
{
    if (pos >= m_text.size())
        return true;
    if (m_text[pos] == '\n')
        return true;
    return m_text[pos] == '\r' && (pos + 1 >= m_text.size() || m_text[pos + 1] == '\n');
}

// Returns the start of the next header. A line that begins with a blank continues the one before
// it and is skipped along with it.
size_t CMimeHeaderParser::HeaderEnd(size_t pos) const
{
    size_t n = m_text.size();
    while (pos < n) {
        size_t lf = m_text.find('\n', pos);
        if (lf == std::string::npos)
            return n;
        if (lf + 1 < n && isBlank(m_text[lf + 1])) {
            pos = lf + 1;
            continue;
        }
        return lf + 1;
    }
    return n;
}

// Stepping onto the empty line yields the text's size, the same position begin() gives when there
// are no headers.
size_t CMimeHeaderParser::Next(size_t pos) const
{
    if (EmptyLineAt(pos))
        return m_text.size();
    size_t next = HeaderEnd(pos);
    return EmptyLineAt(next) ? m_text.size() : next;
}

CMimeHeaderParser::iterator CMimeHeaderParser::begin() const
{
    return iterator(EmptyLineAt(0) ? m_text.size() : 0, this);
}

CMimeHeaderParser::iterator& CMimeHeaderParser::iterator::operator++()
{
    m_pos = m_parser->Next(m_pos);
    return *this;
}

// A line without a colon, such as a status line, gives its whole text as the name.
std::string CMimeHeaderParser::iterator::GetName() const
{
    const std::string& t = m_parser->m_text;
    size_t end = m_pos;
    while (end < t.size() && t[end] != '\n' && t[end] != '\r' && t[end] != ':')
        ++end;
    while (end > m_pos && isBlank(t[end - 1]))
        --end;
    return t.substr(m_pos, end - m_pos);
}

// Joins continuation lines with one space, dropping their indentation and carriage returns. Blanks
// at the end of a line stay in the value.
std::string CMimeHeaderParser::iterator::GetValue() const
{
    const std::string& t = m_parser->m_text;
    size_t n = t.size();
    size_t p = m_pos;
    while (p < n && t[p] != '\n' && t[p] != ':')
        ++p;
    if (p >= n || t[p] != ':')
        return std::string();
    ++p;
    std::string value;
    for (;;) {
        while (p < n && isBlank(t[p]))
            ++p;
        char last = 0;
        while (p < n && t[p] != '\n') {
            char c = t[p++];
            if (c != '\r')
                value += c;
            if (!isBlank(c) && c != '\r')
                last = c;
        }
        if (p >= n)
            break;
        size_t next = p + 1;
        if (next >= n || m_parser->EmptyLineAt(next))
            break;
        // An unindented line still belongs to the value if the last non-blank character was ";".
        // "X: v;" followed by "charset=x" gives "v; charset=x", although iteration counts the
        // second line as a header of its own.
        if (!isBlank(t[next]) && last != ';')
            break;
        value += ' ';
        p = next;
    }
    return value;
}

bool CMimeHeaderParser::NameMatches(size_t pos, const char* name) const
{
    size_t n = m_text.size();
    for (; *name; ++name, ++pos) {
        if (pos >= n || lower(m_text[pos]) != lower(*name))
            return false;
    }
    while (pos < n && isBlank(m_text[pos]))
        ++pos;
    // Requiring the colon keeps "Content" from matching "Content-Type"; blanks before it are
    // allowed.
    return pos < n && m_text[pos] == ':';
}

CMimeHeaderParser::iterator CMimeHeaderParser::find(iterator start, const char* name) const
{
    for (size_t pos = start.m_pos; !EmptyLineAt(pos); pos = Next(pos)) {
        if (NameMatches(pos, name))
            return iterator(pos, this);
    }
    return end();
}

CMimeHeaderParser::iterator CMimeHeaderParser::find_last() const
{
    iterator last = end();
    for (iterator it = begin(); it != end(); ++it)
        last = it;
    return last;
}

bool CMimeHeaderParser::get(const char* name, std::string& value) const
{
    iterator it = find(begin(), name);
    if (it == end())
        return false;
    value = it.GetValue();
    return true;
}

CMimeHeaderParser::iterator CMimeHeaderParser::insert(iterator position, const char* name, const char* value,
                                                      bool before)
{
    std::string line = std::string(name) + ": " + value;
    return insert(position, line.c_str(), static_cast<int>(line.size()), before);
}

CMimeHeaderParser::iterator CMimeHeaderParser::insert(iterator position, const char* line, int length, bool before)
{
    size_t at = position.m_pos;
    if (!before)
        at = Next(at);
    size_t n = m_text.size();
    // At the end of the text the new line has to go in front of the closing empty line, or it
    // would fall outside the headers.
    if (at >= n) {
        at = n;
        if (n >= 4 && m_text.compare(n - 4, 4, "\r\n\r\n") == 0)
            at = n - 2;
        else if (n >= 2 && m_text.compare(n - 2, 2, "\n\n") == 0)
            at = n - 1;
    }
    // A negative length means that line is null-terminated.
    std::string inserted(line, length < 0 ? std::strlen(line) : static_cast<size_t>(length));
    inserted += m_bCRLF ? "\r\n" : "\n";
    m_text.insert(at, inserted);
    return iterator(at, this);
}

CMimeHeaderParser::iterator CMimeHeaderParser::set(const char* name, const char* value)
{
    iterator found = find(begin(), name);
    // erase returns the offset where the old header stood, so the new one takes its place. Further
    // headers of the same name stay.
    if (found != end())
        return insert(erase(found), name, value, true);
    return insert(find_last(), name, value, false);
}

CMimeHeaderParser::iterator CMimeHeaderParser::erase(iterator position)
{
    size_t pos = position.m_pos;
    if (pos < m_text.size())
        m_text.erase(pos, HeaderEnd(pos) - pos);
    return iterator(pos, this);
}

void CMimeHeaderParser::erase(const char* name, bool all)
{
    iterator it = find(begin(), name);
    while (it != end()) {
        it = erase(it);
        if (!all)
            break;
        // The iterator already points at what followed the erased header, so the search goes on
        // from there.
        it = find(it, name);
    }
}

} // namespace drx
