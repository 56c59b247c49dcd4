// URI references (the generic syntax, with backslash separators and a lenient mode).
#include <cstdlib>
#include <cstring>

#include "zetalloc.h"
#include "zetutil.h"

namespace {

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isAlnum(char c)
{
    return isAlpha(c) || isDigit(c);
}
bool isHex(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isMark(char c)
{
    return c != '\0' && std::strchr("-_.!~*'()", c) != nullptr;
}
bool isUnreserved(char c)
{
    return isAlnum(c) || isMark(c);
}
bool isReserved(char c)
{
    return c != '\0' && std::strchr(";/?:@&=+$,", c) != nullptr;
}
bool isLenient(char c)
{
    return c != '\0' && std::strchr("[\\]^`{|}", c) != nullptr;
}
bool isEscaped(const char* p)
{
    return p[0] == '%' && isHex(p[1]) && isHex(p[2]);
}

// Length of the character at p when it belongs to the class, else 0.
using CharClass = bool (*)(char);
size_t accept(const URI* uri, const char* p, CharClass ok)
{
    if (isEscaped(p))
        return 3;
    if (*p != '\0' && (ok(*p) || (uri->cleanup && isLenient(*p))))
        return 1;
    return 0;
}

bool uricChar(char c)
{
    return isReserved(c) || isUnreserved(c);
}
bool pcharChar(char c)
{
    return isUnreserved(c) || (c != '\0' && std::strchr(":@&=+$,;", c) != nullptr);
}
bool userChar(char c)
{
    return isUnreserved(c) || (c != '\0' && std::strchr(";:&=+$,", c) != nullptr);
}
bool registryChar(char c)
{
    return isUnreserved(c) || (c != '\0' && std::strchr("$,;:@&=+", c) != nullptr);
}

const char* scan(const URI* uri, const char* p, CharClass ok)
{
    for (size_t n; (n = accept(uri, p, ok)) != 0;)
        p += n;
    return p;
}

char* unescapeRange(const char* begin, const char* end)
{
    return URI_UnescapeString(begin, static_cast<int>(end - begin), nullptr);
}

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Host name: dot-separated labels of letters, digits and '-', the last one starting with a letter.
bool validHostName(const char* begin, const char* end)
{
    if (begin != end && *(end - 1) == '.')
        --end; // a fully qualified name may end in a dot
    if (begin == end)
        return false;
    const char* lastLabel = begin;
    const char* labelStart = begin;
    for (const char* p = begin; p < end; ++p) {
        if (*p == '.') {
            if (p == labelStart)
                return false;
            labelStart = p + 1;
            lastLabel = labelStart;
        } else if (!isAlnum(*p) && *p != '-') {
            return false;
        }
    }
    return labelStart != end && isAlpha(*lastLabel);
}

bool validIPv4(const char* begin, const char* end)
{
    int groups = 0;
    const char* p = begin;
    while (p < end) {
        const char* start = p;
        while (p < end && isDigit(*p))
            ++p;
        if (p == start)
            return false;
        ++groups;
        if (p == end)
            break;
        if (*p != '.')
            return false;
        ++p;
        if (p == end)
            return false;
    }
    return groups == 4;
}

void freeText(char*& text)
{
    Pfree(text);
    text = nullptr;
}

bool dotInside(const char* text)
{
    if (text == nullptr)
        return false;
    const size_t length = std::strlen(text);
    for (size_t i = 0; i + 1 < length; ++i)
        if (text[i] == '.')
            return true;
    return false;
}

char* withHttp(const char* text)
{
    const size_t length = std::strlen(text);
    char* joined = static_cast<char*>(Pmalloc(length + 8));
    if (joined == nullptr)
        return nullptr;
    std::memcpy(joined, "http://", 7);
    std::memcpy(joined + 7, text, length + 1);
    return joined;
}

int parseOne(URI* uri, const char* text)
{
    const char* p = text;
    return URI_ParseReference(uri, &p);
}

int parseHierarchy(URI* uri, const char** text)
{
    const char* p = *text;
    if (isSeparator(p[0]) && p[1] == p[0]) {
        p += 2;
        if (URI_ParseAuthority(uri, &p) != 0)
            return 1;
        if (isSeparator(*p)) {
            ++p;
            if (URI_ParsePathSegments(uri, &p, 1) != 0)
                return 1;
        }
    } else if (*p == '/') {
        ++p;
        if (URI_ParsePathSegments(uri, &p, 1) != 0)
            return 1;
    } else {
        return 1;
    }
    if (*p == '?' && URI_ParseQuery(uri, &p) != 0)
        return 1;
    *text = p;
    return 0;
}

int parseRelative(URI* uri, const char** text)
{
    const char* p = *text;
    if (isSeparator(p[0]) && p[1] == p[0])
        return parseHierarchy(uri, text);
    if (isSeparator(*p)) {
        ++p;
        if (URI_ParsePathSegments(uri, &p, 1) != 0)
            return 1;
    } else if (*p != '\0' && *p != '?' && *p != '#') {
        if (URI_ParsePathSegments(uri, &p, 0) != 0)
            return 1;
    }
    if (*p == '?' && URI_ParseQuery(uri, &p) != 0)
        return 1;
    *text = p;
    return 0;
}

// White space and no-break spaces may follow a reference; nothing else.
bool onlyTrailingSpace(const char* p)
{
    while (*p != '\0') {
        if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') {
            ++p;
        } else if (Is_NO_BREAK_SPACE(p)) {
            p += static_cast<unsigned char>(*p) == 0xC2 ? 2 : 3;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" {

URI* URI_Create(void)
{
    return static_cast<URI*>(Pcalloc(1, sizeof(URI), 0));
}

void URI_Clean(URI* uri)
{
    if (uri == nullptr)
        return;
    const int lenient = uri->cleanup;
    freeText(uri->scheme);
    freeText(uri->opaque);
    freeText(uri->authority);
    freeText(uri->server);
    freeText(uri->user);
    freeText(uri->path);
    freeText(uri->query);
    freeText(uri->fragment);
    uri->port = 0;
    uri->cleanup = lenient;
}

void URI_Free(URI* uri)
{
    URI_Clean(uri);
    Pfree(uri);
}

char* URI_UnescapeString(const char* text, int length, char* target)
{
    if (text == nullptr)
        return nullptr;
    const size_t n = length <= 0 ? std::strlen(text) : static_cast<size_t>(length);
    char* out = target != nullptr ? target : static_cast<char*>(Pmalloc(n + 1));
    if (out == nullptr)
        return nullptr;
    size_t o = 0;
    for (size_t i = 0; i < n; ++i) {
        if (text[i] == '%' && i + 2 < n && isHex(text[i + 1]) && isHex(text[i + 2])) {
            const char digits[3] = {text[i + 1], text[i + 2], '\0'};
            out[o++] = static_cast<char>(std::strtoul(digits, nullptr, 16));
            i += 2;
        } else {
            out[o++] = text[i];
        }
    }
    out[o] = '\0';
    return out;
}

int Is_NO_BREAK_SPACE(const char* text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    if (p == nullptr)
        return 0;
    if (p[0] == 0xC2 && p[1] == 0xA0)
        return 1; // U+00A0
    if (p[0] == 0xE2 && p[1] == 0x80 && p[2] == 0xAF)
        return 1; // U+202F
    if (p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return 1; // U+FEFF
    return 0;
}

int URI_ParseScheme(URI* uri, const char** text)
{
    const char* p = *text;
    if (!isAlpha(*p))
        return 2;
    ++p;
    while (isAlnum(*p) || *p == '+' || *p == '-' || *p == '.')
        ++p;
    freeText(uri->scheme);
    uri->scheme = unescapeRange(*text, p);
    if (uri->scheme == nullptr)
        return 1;
    *text = p;
    return 0;
}

int URI_ParseAuthority(URI* uri, const char** text)
{
    const char* start = *text;
    const char* p = start;
    // Server-based authority: [user "@"] host [":" port].
    const char* userEnd = scan(uri, p, userChar);
    const char* host = p;
    if (*userEnd == '@')
        host = userEnd + 1;
    const char* hostEnd = host;
    while (isAlnum(*hostEnd) || *hostEnd == '-' || *hostEnd == '.')
        ++hostEnd;
    bool valid = validIPv4(host, hostEnd) || validHostName(host, hostEnd);
    int port = 0;
    const char* q = hostEnd;
    if (valid && *q == ':') {
        ++q;
        for (;;) {
            if (isDigit(*q)) {
                port = port * 10 + (*q - '0');
                ++q;
            } else if (q[0] == '%' && q[1] == '3' && isDigit(q[2])) {
                port = port * 10 + (q[2] - '0'); // an escaped digit counts as that digit
                q += 3;
            } else {
                break;
            }
        }
    }
    if (valid && (*q == '\0' || *q == '/' || *q == '?')) {
        if (host != p) {
            uri->user = unescapeRange(p, userEnd);
            if (uri->user == nullptr)
                return 1;
        }
        uri->server = unescapeRange(host, hostEnd);
        if (uri->server == nullptr)
            return 1;
        uri->port = port;
        *text = q;
        return 0;
    }
    // Otherwise the whole authority is registry-based.
    const char* end = scan(uri, start, registryChar);
    if (end == start)
        return 1;
    uri->authority = unescapeRange(start, end);
    if (uri->authority == nullptr)
        return 1;
    *text = end;
    return 0;
}

int URI_ParsePathSegments(URI* uri, const char** text, int slash)
{
    const char* p = *text;
    for (;;) {
        p = scan(uri, p, pcharChar);
        if (!isSeparator(*p))
            break;
        ++p;
    }
    char* segments = unescapeRange(*text, p);
    if (segments == nullptr)
        return 1;
    const size_t oldLength = uri->path != nullptr ? std::strlen(uri->path) : 0;
    const size_t addLength = std::strlen(segments);
    char* path = static_cast<char*>(Pmalloc(oldLength + addLength + 2));
    if (path == nullptr) {
        Pfree(segments);
        return 1;
    }
    size_t used = 0;
    if (oldLength > 0) {
        std::memcpy(path, uri->path, oldLength);
        used = oldLength;
    }
    if (slash)
        path[used++] = '/';
    std::memcpy(path + used, segments, addLength + 1);
    Pfree(segments);
    Pfree(uri->path);
    uri->path = path;
    *text = p;
    return 0;
}

int URI_ParseQuery(URI* uri, const char** text)
{
    const char* p = *text;
    if (*p != '?')
        return 1;
    ++p;
    const char* end = scan(uri, p, uricChar);
    freeText(uri->query);
    uri->query = unescapeRange(p, end);
    if (uri->query == nullptr)
        return 1;
    *text = end;
    return 0;
}

int URI_ParseReference(URI* uri, const char** text)
{
    if (uri == nullptr || text == nullptr || *text == nullptr)
        return 1;
    URI_Clean(uri);
    const char* p = *text;
    bool absolute = false;
    if (URI_ParseScheme(uri, &p) == 0 && *p == ':') {
        ++p;
        if (isSeparator(*p)) {
            absolute = parseHierarchy(uri, &p) == 0;
        } else if (accept(uri, p, uricChar) != 0) {
            const char* end = scan(uri, p, uricChar);
            uri->opaque = unescapeRange(p, end);
            absolute = uri->opaque != nullptr;
            p = end;
        }
    }
    if (!absolute) {
        URI_Clean(uri);
        p = *text;
        if (parseRelative(uri, &p) != 0) {
            URI_Clean(uri);
            return 1;
        }
    }
    if (*p == '#') {
        const char* end = scan(uri, p + 1, uricChar);
        uri->fragment = unescapeRange(p + 1, end);
        if (uri->fragment == nullptr) {
            URI_Clean(uri);
            return 1;
        }
        p = end;
    }
    if (!onlyTrailingSpace(p)) {
        URI_Clean(uri);
        return 1;
    }
    *text = p;
    return 0;
}

URI* URI_Parse(const char* text)
{
    if (text == nullptr)
        return nullptr;
    URI* uri = URI_Create();
    if (uri == nullptr || *text == '\0')
        return uri;
    if (parseOne(uri, text) != 0) {
        URI_Free(uri);
        return nullptr;
    }
    if (uri->scheme != nullptr)
        return uri;
    URI_Clean(uri);
    char* prefixed = withHttp(text);
    const bool parsed = prefixed != nullptr && parseOne(uri, prefixed) == 0;
    Pfree(prefixed);
    // The added scheme stands only for what looks like a host name with a domain.
    if (parsed && (uri->server == nullptr || dotInside(uri->server)))
        return uri;
    URI_Free(uri);
    return nullptr;
}

URI* URI_GetServer(const char* text)
{
    if (text == nullptr)
        return nullptr;
    URI* uri = URI_Create();
    if (uri == nullptr || *text == '\0')
        return uri;
    if (!isAlpha(*text)) {
        URI_Free(uri);
        return nullptr;
    }
    const char* p = text;
    bool added = false;
    char* prefixed = nullptr;
    if (!(URI_ParseScheme(uri, &p) == 0 && *p == ':')) {
        URI_Clean(uri);
        prefixed = withHttp(text);
        if (prefixed == nullptr) {
            URI_Free(uri);
            return nullptr;
        }
        p = prefixed;
        added = true;
        if (URI_ParseScheme(uri, &p) != 0)
            p = "";
    }
    bool ok = false;
    if (*p == ':') {
        ++p;
        if (isSeparator(p[0]) && p[1] == p[0]) {
            p += 2;
            ok = URI_ParseAuthority(uri, &p) == 0;
        }
    }
    Pfree(prefixed);
    if (ok && added) {
        const char* name = uri->server != nullptr ? uri->server : uri->authority;
        ok = name == nullptr || dotInside(name);
    }
    if (!ok) {
        URI_Free(uri);
        return nullptr;
    }
    return uri;
}

} // extern "C"
