// The value readers of the parameters the MIME parser needs (file names, boundaries), the
// content-type test and the name of a UU "begin" line. Mailers get these wrong in many ways, so
// each reader takes the common mistakes and marks them through the malformed flag.
#include "MimeText.h"
#include "zetfss_mime.h"

#include <cstring>

using zetfss::BoundedText;
using zetfss::isControl;

namespace {

// Reads parameter values and type names on top of the token readers, and takes apart "begin" lines
// by itself. ParseName and ParseBoundary share the malformed flag, which they set but do not
// clear, so the caller sets it to 0 beforehand. parse_ctype builds on parse_type, which finds
// where the subtype starts.
bool isWsp(char c)
{
    return c == ' ' || c == '\t';
}

bool lineEnd(char c)
{
    return c == '\0' || c == '\r' || c == '\n';
}

} // namespace

extern "C" const char* ParseName(const char* text, char* output, size_t maximum, int* malformed)
{
    BoundedText out(output, maximum);
    const char* p = SkipCommentWSP(text);
    bool quoted = false;
    while (*p != '\0') {
        if (*p == '"') {
            // A quote after other characters starts the value again: 'x"a.txt"' names a.txt.
            out.reset();
            p = zetfss::readQuoted(p, out, malformed);
            quoted = true;
            continue;
        }
        if (*p == '(') {
            p = ParseComment(p, malformed);
            continue;
        }
        if (*p == ';' || isWsp(*p) || isControl(*p))
            break;
        // Characters right after a closing quote are still added but mark the value: '"a.txt"b'
        // gives a.txtb and sets the flag.
        if (quoted && malformed != nullptr)
            *malformed = 1;
        out.put(*p++);
    }
    out.end();
    return p;
}

extern "C" const char* ParseBoundary(const char* text, char* output, size_t maximum, int* malformed)
{
    const char* p = SkipCommentWSP(text);
    if (*p == '"')
        return ParseQuote(output, p, maximum, malformed);
    // An unquoted boundary runs to the semicolon, so spaces and special characters inside it are
    // kept; ParseVariable trims those at the end.
    return ParseVariable(";", p, output, maximum);
}

extern "C" const char* parse_type(const char* type, const char* text, size_t length)
{
    // The strnlen test comes before text + length is used, so a text shorter than the type is
    // turned down without reading past its NUL.
    if (type == nullptr || text == nullptr || strnlen(text, length) < length || _MM_strnicmp(text, type, length) != 0)
        return nullptr;
    const char* p = text + length;
    while (isWsp(*p))
        ++p;
    // Blanks around the slash are accepted: "multipart / mixed" with length 9 returns a pointer to
    // "mixed".
    if (*p != '/')
        return nullptr;
    ++p;
    while (isWsp(*p))
        ++p;
    return p;
}

extern "C" int parse_ctype(const char* text, const char* type, size_t typeLength, const char* subtype,
    size_t subtypeLength)
{
    const char* sub = parse_type(type, text, typeLength);
    if (sub == nullptr)
        return 0;
    // A star at the end of subtype asks for a prefix: "rfc*" with length 4 compares three
    // characters and lets anything follow.
    if (subtypeLength > 0 && subtype[subtypeLength - 1] == '*')
        return _MM_strnicmp(sub, subtype, subtypeLength - 1) == 0 && strnlen(sub, subtypeLength - 1) == subtypeLength - 1;
    if (strnlen(sub, subtypeLength) < subtypeLength || _MM_strnicmp(sub, subtype, subtypeLength) != 0)
        return 0;
    // Without a star the subtype must end here, so "mixed" does not match "mixedx".
    const char after = sub[subtypeLength];
    return after == '\0' || BoundedText::isSpace(after);
}

extern "C" int Parse_begin_mode_filename(char* name, const char* line, int32_t* offset)
{
    // The name buffer comes without a size, so callers must provide at least this many bytes.
    constexpr size_t kNameRoom = 256;
    const char* p = line;
    if (_MM_strnicmp(p, "<pre>", 5) == 0)
        p += 5;
    if (_MM_strnicmp(p, "begin", 5) != 0 || !isWsp(p[5]))
        return 0;
    p += 5;
    while (isWsp(*p))
        ++p;
    // The mode may be missing, but digits must be followed by a blank: "begin 644" and "begin
    // 1a.txt" are both refused.
    if (*p >= '0' && *p <= '9') {
        while (*p >= '0' && *p <= '9')
            ++p;
        if (!isWsp(*p))
            return 0;
        while (isWsp(*p))
            ++p;
    }
    const char* end = p;
    while (!lineEnd(*end))
        ++end;
    while (end > p && isWsp(end[-1]))
        --end;
    if (end == p)
        return 0;
    BoundedText out(name, kNameRoom);
    for (const char* q = p; q < end; ++q)
        out.put(*q);
    out.end();
    if (offset != nullptr)
        *offset = static_cast<int32_t>(p - line);
    return 1;
}
