// Header records: one header line read into its name, its value and the parameters after it, for
// callers that want a field whole rather than one parameter of it. Also the address list joiner
// and the Ctext buffer pair's reset.
#include "zetfss_mime.h"

#include "zetalloc.h"
#include "zetfcmp.h"

#include <cstring>

namespace {

constexpr size_t kRoom = 256;
// A parameter name ends at white space, a control character or one of these.
constexpr const char kNameSpecials[] = "()<>@,;:\\\"/[]?=";

char* copyOf(const char* text)
{
    const size_t n = std::strlen(text);
    auto* copy = static_cast<char*>(Pmalloc(static_cast<uint32_t>(n + 1)));
    if (copy != nullptr)
        std::memcpy(copy, text, n + 1);
    return copy;
}

void releaseParameter(void* element)
{
    FreeParameter(static_cast<MMParameter*>(element));
}

bool isNameEnd(char c)
{
    return c == '\0' || c == ':' || c == ' ' || c == '\t';
}

// The parameters after the value; false when memory runs out.
bool readParameters(const char* p, MMHeaderRecord* record)
{
    char name[kRoom];
    char value[kRoom];
    while (*p == ';') {
        p = SkipCommentWSP(p + 1);
        const char* afterName = ParseToken(kNameSpecials, p, name, sizeof name);
        if (afterName == p || name[0] == '\0')
            break;
        p = SkipCommentWSP(afterName);
        bool valued = false;
        if (*p == '=') {
            p = ParseValue(value, p + 1, sizeof value);
            valued = true;
        }
        if (record->parameters == nullptr) {
            record->parameters = Array_New(4, sizeof(MMParameter), releaseParameter);
            if (record->parameters == nullptr)
                return false;
        }
        MMParameter pair {copyOf(name), valued ? copyOf(value) : nullptr};
        if (pair.name == nullptr || (valued && pair.value == nullptr)
            || Array_Push(record->parameters, &pair) == nullptr) {
            FreeParameter(&pair);
            return false;
        }
        // Text up to the next separator was no parameter.
        while (*p != '\0' && *p != ';')
            ++p;
    }
    return true;
}

} // namespace

extern "C" {

MMHeaderRecord* ParseHeaderMIME(const char* line)
{
    auto* record = static_cast<MMHeaderRecord*>(Pmalloc(sizeof(MMHeaderRecord)));
    if (record == nullptr)
        return nullptr;
    *record = MMHeaderRecord {nullptr, nullptr, nullptr};
    if (line == nullptr)
        return record;
    const char* p = line;
    char name[kRoom];
    size_t n = 0;
    for (; !isNameEnd(*p); ++p)
        if (n < kRoom - 1)
            name[n++] = *p;
    name[n] = '\0';
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p != ':')
        return record;
    char value[kRoom];
    p = ParseVariable(";", p + 1, value, sizeof value);
    record->name = copyOf(name);
    record->value = copyOf(value);
    if (record->name == nullptr || record->value == nullptr || !readParameters(p, record)) {
        FreeHeaderMIME(record);
        return nullptr;
    }
    return record;
}

void FreeParameter(MMParameter* pair)
{
    if (pair == nullptr)
        return;
    Pfree(pair->name);
    Pfree(pair->value);
    pair->name = pair->value = nullptr;
}

void FreeHeaderMIME(MMHeaderRecord* record)
{
    if (record == nullptr)
        return;
    Pfree(record->name);
    Pfree(record->value);
    if (record->parameters != nullptr)
        Array_Delete(record->parameters);
    Pfree(record);
}

char* ConcatAddrList(char* list, const char* value)
{
    if (value == nullptr)
        return list;
    if (list == nullptr)
        return copyOf(value);
    const size_t had = std::strlen(list);
    const size_t add = std::strlen(value);
    auto* joined = static_cast<char*>(Pmalloc(static_cast<uint32_t>(had + 2 + add + 1)));
    if (joined == nullptr)
        return nullptr;
    std::memcpy(joined, list, had);
    std::memcpy(joined + had, "; ", 2);
    std::memcpy(joined + had + 2, value, add + 1);
    Pfree(list);
    return joined;
}

void XtextReset(const char** text, int32_t* length)
{
    if (text != nullptr)
        *text = nullptr;
    if (length != nullptr)
        *length = 0;
}

} // extern "C"
