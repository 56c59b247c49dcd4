// The lexical readers of RFC 822 header values: field names, comments, quoted strings, tokens and
// plain values. Each returns where it stopped so that callers can go on from there, and writes
// into a caller's buffer of stated size.
#include "MimeText.h"
#include "zetfss_mime.h"

#include <cstring>

using zetfss::BoundedText;
using zetfss::isControl;

namespace {

// Reads header text by moving a pointer forward and storing the kept characters through
// BoundedText. ParseValue skips spaces and comments, then picks ParseQuote or ParseToken by the
// first character it meets. SkipCommentWSP, ParseToken and ParseVariable step over parentheses
// with ParseComment. The text must end in NUL, because no reader is told its length.
void flag(int* malformed, int value)
{
    if (malformed != nullptr)
        *malformed = value;
}

bool isWsp(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

// The text must point at the opening quote, which is skipped unseen. Characters are appended to
// out without a reset, so a caller that wants a fresh value resets it first.
const char* zetfss::readQuoted(const char* text, BoundedText& out, int* malformed)
{
    const char* p = text + 1;
    while (*p != '\0' && *p != '"') {
        // A backslash is dropped and the next character kept as it is, so \" does not end the
        // string. A backslash just before the NUL is stored itself.
        if (*p == '\\' && p[1] != '\0')
            ++p;
        out.put(*p++);
    }
    out.end();
    // Without a closing quote the result points at the NUL, not past it, so callers can go on
    // reading from there.
    if (*p != '"') {
        flag(malformed, 1);
        return p;
    }
    return p + 1;
}

extern "C" const char* ParseField(const char* line)
{
    if (line == nullptr || *line == ':' || isWsp(*line) || isControl(*line))
        return nullptr;
    const char* p = line;
    while (*p != ':' && !isWsp(*p) && !isControl(*p))
        ++p;
    return p;
}

extern "C" const char* ParseEntityName(const char* name, const char* line, size_t length)
{
    const char* p = nullptr;
    if (name != nullptr) {
        // The length test keeps line + length inside the text when the line is shorter than the
        // name.
        if (_MM_strnicmp(line, name, length) != 0 || std::strlen(line) < length)
            return nullptr;
        p = line + length;
    } else {
        p = ParseField(line);
        if (p == nullptr)
            return nullptr;
    }
    while (isWsp(*p))
        ++p;
    // For the name "Subject" and length 7, "Subject : x" gives " x", while "Subjects: x" gives
    // null because an s stands where the colon must be.
    return *p == ':' ? p + 1 : nullptr;
}

extern "C" const char* ParseComment(const char* text, int* /*malformed*/)
{
    // Depth counts open parentheses, so "(a(b)c)d" ends at the d and not after the inner pair. An
    // unclosed comment ends at the NUL.
    int depth = 0;
    const char* p = text;
    for (; *p != '\0'; ++p) {
        if (*p == '(') {
            ++depth;
        } else if (*p == ')' && --depth == 0) {
            return p + 1;
        }
    }
    return p;
}

extern "C" const char* SkipCommentWSP(const char* text)
{
    const char* p = text;
    for (;;) {
        while (BoundedText::isSpace(*p))
            ++p;
        if (*p != '(')
            return p;
        p = ParseComment(p, nullptr);
    }
}

extern "C" const char* ParseQuote(char* output, const char* text, size_t maximum, int* malformed)
{
    BoundedText out(output, maximum);
    return zetfss::readQuoted(text, out, malformed);
}

extern "C" const char* ParseToken(const char* specials, const char* text, char* output, size_t maximum)
{
    BoundedText out(output, maximum);
    const char* p = text;
    while (*p != '\0') {
        if (*p == '(') {
            p = ParseComment(p, nullptr);
            continue;
        }
        if (isWsp(*p) || isControl(*p) || (specials != nullptr && std::strchr(specials, *p) != nullptr))
            break;
        if (*p == '\\') {
            // The pair is left out of the token. The step is one at the end of the text so that
            // the NUL is not jumped over.
            p += p[1] != '\0' ? 2 : 1;
            continue;
        }
        out.put(*p++);
    }
    out.end();
    return p;
}

extern "C" const char* ParseVariable(const char* stops, const char* text, char* output, size_t maximum)
{
    BoundedText out(output, maximum);
    const char* p = text;
    while (isWsp(*p))
        ++p;
    while (*p != '\0') {
        // With null stops the rest of the text is taken whole, parentheses included.
        if (stops != nullptr) {
            if (*p == '(') {
                p = ParseComment(p, nullptr);
                continue;
            }
            if (std::strchr(stops, *p) != nullptr)
                break;
        }
        out.put(*p++);
    }
    out.trimTrailingSpace();
    out.end();
    return p;
}

extern "C" const char* ParseValue(char* output, const char* text, size_t maximum)
{
    const char* p = SkipCommentWSP(text);
    if (*p == '"')
        return ParseQuote(output, p, maximum, nullptr);
    return ParseToken(MM_SPECIALS, p, output, maximum);
}

extern "C" const char* ParseValueDefault(const char* text, char* output, size_t maximum, int* /*malformed*/)
{
    return ParseValue(output, text, maximum);
}
