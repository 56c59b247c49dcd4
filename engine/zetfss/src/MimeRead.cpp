// Reading one header value of a mail part: the mail technology gives the raw value (a text, a
// list of texts, or an address header that is cut to the piece asked for), copied into the
// caller's buffer and always ended with a NUL inside it.
#include "FssInternal.h"

#include <algorithm>
#include <cstring>

using namespace zetfss;

namespace {

constexpr uint32_t kMailTechnology = 0x20000010;

enum class Reading { Plain, List, Address };

struct Kind {
    uint32_t kind;
    uint32_t information;
    Reading reading;
    uint32_t addressIndex;
};

constexpr Kind kKinds[] = {
    {1, 0x30D0112, Reading::Plain, 0},
    {2, 0x204005D, Reading::Plain, 0},
    {3, 0x30D0115, Reading::List, 0},
    {4, 0x30D0114, Reading::Plain, 0},
    {5, 0x2040057, Reading::Address, 2},
    {6, 0x2040058, Reading::Address, 3},
    {7, 0x2040059, Reading::Address, 4},
    {8, 0x204005A, Reading::Address, 5},
    {9, 0x2040057, Reading::Address, 9},
    {10, 0x2040057, Reading::Plain, 0},
    {11, 0x204005B, Reading::Plain, 0},
    {12, 0x204005C, Reading::Plain, 0},
    {13, 0x30D0113, Reading::Plain, 0},
    {14, 0x204005E, Reading::Plain, 0},
    {28, 0x204005F, Reading::List, 0},
    {29, 0x2040053, Reading::Plain, 0},
    {30, 0x2040054, Reading::Plain, 0},
};

void copyCut(char* buffer, uint32_t length, const char* text)
{
    const size_t size = text != nullptr ? std::min<size_t>(std::strlen(text), length - 1) : 0;
    if (size != 0)
        std::memcpy(buffer, text, size);
    buffer[size] = '\0';
}

const char* textValue(FSSClid* fss, ZETFWDAT_OBJECT* element, uint32_t information)
{
    uint32_t address = 0;
    uint32_t size = sizeof address;
    if (!CalculateInformation(fss, element, kMailTechnology, information, &address, &size) || size != sizeof address)
        return nullptr;
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(address));
}

// The items one after another, each with its NUL, and one more NUL at the end. From the first
// item that does not fit on nothing more is stored, but the enumeration runs to its end.
uint32_t readList(FSSClid* fss, ZETFWDAT_OBJECT* element, uint32_t information, char* buffer, uint32_t length)
{
    TECHNOLOGY_HANDLE* handle = nullptr;
    if (!GetTechnologyHandle(fss, kMailTechnology, &handle))
        return 1;
    void* enumeration = nullptr;
    if (!GetFirstInformation(fss, handle, element, information, &enumeration)) {
        ReleaseTechnologyHandle(fss, handle);
        return 0;
    }
    uint32_t used = 0;
    bool full = false;
    do {
        uint32_t address = 0;
        uint32_t size = sizeof address;
        if (!GetEnumerationInfo(fss, handle, enumeration, &address, &size) || address == 0)
            continue;
        const char* item = reinterpret_cast<const char*>(static_cast<uintptr_t>(address));
        const size_t itemLength = std::strlen(item) + 1;
        if (full || itemLength > length - used) {
            full = true;
            continue;
        }
        std::memcpy(buffer + used, item, itemLength);
        used += static_cast<uint32_t>(itemLength);
    } while (GetNextInformation(fss, handle, enumeration));
    GetCloseInformation(fss, handle, enumeration);
    ReleaseTechnologyHandle(fss, handle);
    if (full || used >= length)
        return 1;
    buffer[used] = '\0';
    return 0;
}

} // namespace

extern "C" {

uint32_t FSSMIMERead(FSSClid* fss, FichComp* part, uint32_t kind, char* buffer, uint32_t length)
{
    if (fss == nullptr || part == nullptr || buffer == nullptr || length == 0)
        return 1;
    buffer[0] = '\0';
    const Kind* row = nullptr;
    for (const Kind& k : kKinds)
        if (k.kind == kind)
            row = &k;
    if (row == nullptr)
        return 1;
    ZETFWDAT_OBJECT* element = part->StreamPadre != nullptr ? part->StreamPadre : part->MEPack;
    if (row->reading == Reading::List)
        return readList(fss, element, row->information, buffer, length);
    const char* value = textValue(fss, element, row->information);
    if (row->reading == Reading::Plain) {
        copyCut(buffer, length, value);
        return 0;
    }
    char* address = value != nullptr ? GetAddrHeaderMIME(value, row->addressIndex) : nullptr;
    copyCut(buffer, length, address);
    Pfree(address);
    return 0;
}

} // extern "C"
