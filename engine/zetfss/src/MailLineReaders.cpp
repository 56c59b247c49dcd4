// The line readers a walk switches to for special containers: a Pegasus folder, where byte 0x1A
// separates messages inside a line, and an HTML page, read as its text with the tags removed so
// that encoded files inside it are found like those of a plain message.
#include "zetfss_mime.h"
#include "zetfss_streams.h"

#include "HexDigit.h"

#include <cctype>
#include <cstring>

namespace {

constexpr int32_t kCapped = 256;

struct Reference {
    const char* name;
    char value;
};
constexpr Reference kNamed[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"nbsp", ' '}};

bool lowerIs(const char* p, const char* word)
{
    for (size_t i = 0; word[i] != '\0'; ++i)
        if (p[i] == '\0' || std::tolower(static_cast<unsigned char>(p[i])) != word[i])
            return false;
    return true;
}

// A numeric reference after "&#": its byte ("#" for values beyond a byte) and where it ends.
const char* numericReference(const char* p, char* value)
{
    const bool hex = *p == 'x' || *p == 'X';
    if (hex)
        ++p;
    int32_t number = 0;
    for (;; ++p) {
        const int digit = hex ? engine::hexDigitValue(*p) : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
        if (digit < 0)
            break;
        // Capped so that a long run of digits cannot overflow.
        number = number >= kCapped ? kCapped : number * (hex ? 16 : 10) + digit;
    }
    *value = number >= kCapped ? '#' : static_cast<char>(number);
    return p;
}

} // namespace

extern "C" char* MMHtmlDecodeReferences(char* line)
{
    char* out = line;
    for (const char* p = line; *p != '\0';) {
        if (*p != '&') {
            *out++ = *p++;
            continue;
        }
        char value = 0;
        const char* after = nullptr;
        if (p[1] == '#') {
            after = numericReference(p + 2, &value);
        } else {
            for (const Reference& named : kNamed) {
                const size_t length = std::strlen(named.name);
                if (std::strncmp(p + 1, named.name, length) == 0) {
                    after = p + 1 + length;
                    value = named.value;
                    break;
                }
            }
        }
        if (after == nullptr) {
            *out++ = *p++;
            continue;
        }
        *out++ = value;
        p = *after == ';' ? after + 1 : after;
    }
    *out = '\0';
    return out;
}

extern "C" int MMHtmlWatch(MMHtmlWatchState* state, const char* line)
{
    if (state->done != 0)
        return 0;
    for (const char* p = line; *p != '\0'; ++p) {
        if (state->inTag != 0) {
            if (*p == '>')
                state->inTag = 0;
            continue;
        }
        if (*p != '<')
            continue;
        state->inTag = 1;
        if (lowerIs(p + 1, "html") || (p[1] == '!' && std::strncmp(p + 2, "DOCTYPE", 7) != 0)) {
            state->done = 1;
            return 1;
        }
    }
    return 0;
}

extern "C" char* Pegasus_gets(COORD_CLID* engine, char* buffer, int32_t size, CMP_StreamI* stream)
{
    char* end = CMP_Stream_I_Gets(engine, buffer, size, stream);
    if (end == nullptr)
        return nullptr;
    char* mark = static_cast<char*>(std::memchr(buffer, 0x1A, static_cast<size_t>(end - buffer)));
    if (mark == nullptr)
        return end;
    // The text after the mark starts the next line.
    CMP_Stream_I_Seek(engine, stream, -(end - (mark + 1)), 1);
    *mark = '\0';
    return mark;
}

extern "C" char* html_gets(COORD_CLID* engine, char* buffer, int32_t size, CMP_StreamI* stream)
{
    char* end = CMP_Stream_I_Gets(engine, buffer, size, stream);
    if (end == nullptr)
        return nullptr;
    char* from = buffer;
    for (;;) {
        char* open = std::strchr(from, '<');
        if (open == nullptr)
            break;
        char* close = std::strchr(open + 1, '>');
        while (close == nullptr) {
            // The tag goes on in the next line, read over what is left of the tag.
            const int32_t room = size - static_cast<int32_t>(open - buffer);
            if (room < 2 || CMP_Stream_I_Gets(engine, open, room, stream) == nullptr)
                return nullptr;
            close = std::strchr(open, '>');
        }
        std::memmove(open, close + 1, std::strlen(close + 1) + 1);
        from = open;
    }
    return MMHtmlDecodeReferences(buffer);
}
