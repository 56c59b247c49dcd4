// The pieces of mail address headers that the MIME reads ask for (display name, first address,
// every address), the Q-encoder of one RFC 2047 word, and two header queries that answer nothing.
#include "FssInternal.h"

#include <cstring>

namespace {

struct Span {
    const char* begin;
    const char* end;
};

bool endsLocalPart(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"' || c == ',' || c == ';' || c == '<';
}

bool endsDomain(char c)
{
    return c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"' || c == ',' || c == ';'
        || c == '>';
}

// The next address at or after `from`: around its "@", back to a separator (never before
// `floor`) and forward to one.
bool nextAddress(const char* from, const char* floor, Span* address)
{
    const char* at = std::strchr(from, '@');
    if (at == nullptr)
        return false;
    const char* begin = at;
    while (begin > floor && !endsLocalPart(begin[-1]))
        --begin;
    const char* end = at + 1;
    while (!endsDomain(*end))
        ++end;
    *address = {begin, end};
    return true;
}

void append(char* out, const Span& span)
{
    std::strncat(out, span.begin, static_cast<size_t>(span.end - span.begin));
}

void parseDest(const char* value, char* out)
{
    const char* floor = value;
    Span address {};
    while (nextAddress(floor, floor, &address)) {
        if (out[0] != '\0')
            std::strcat(out, ";");
        append(out, address);
        floor = address.end;
    }
}

void parseAddrFrom(const char* value, char* out)
{
    Span address {};
    if (nextAddress(value, value, &address))
        append(out, address);
}

void parseNameFrom(const char* value, char* out)
{
    Span address {};
    const char* limit = nextAddress(value, value, &address) ? address.begin : value + std::strlen(value);
    const char* open = std::strchr(value, '"');
    if (open == nullptr || open >= limit)
        return;
    const char* close = std::strchr(open + 1, '"');
    if (close == nullptr || close >= limit)
        return;
    append(out, {open + 1, close});
}

} // namespace

extern "C" {

char* GetAddrHeaderMIME(const char* value, uint32_t index)
{
    if (value == nullptr)
        return nullptr;
    void (*extract)(const char*, char*) = nullptr;
    switch (index) {
    case 2: extract = parseNameFrom; break;
    case 3:
    case 4:
    case 5: extract = parseDest; break;
    case 9: extract = parseAddrFrom; break;
    case 10: extract = [](const char* v, char* out) { std::strcpy(out, v); }; break;
    default: return nullptr;
    }
    // Addresses do not overlap, but one may start right after the character that ended the one
    // before, so the ";" between them can make the list longer than the value: room for both.
    auto* out = static_cast<char*>(Pcalloc(1, 2 * std::strlen(value) + 1, 0));
    if (out != nullptr)
        extract(value, out);
    return out;
}

uint32_t EscapeQuotedHeader(const char* text, char* output)
{
    if (text == nullptr || output == nullptr)
        return 1;
    static const char digits[] = "0123456789ABCDEF";
    char* out = output;
    std::memcpy(out, "=?utf-8?Q?", 10);
    out += 10;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != '\0'; ++c) {
        if (*c >= 0x80 || *c == '\t' || *c == '_' || *c == ' ' || *c == '=' || *c == '?') {
            *out++ = '=';
            *out++ = digits[*c >> 4];
            *out++ = digits[*c & 15];
        } else {
            *out++ = static_cast<char>(*c);
        }
    }
    std::memcpy(out, "?=", 3);
    return 0;
}

uint32_t HVF_GetHeaderListMIME(void)
{
    return 1;
}

void HVF_GetHeaderMsgMIMEPlain(void) {}

} // extern "C"
