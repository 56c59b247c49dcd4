// The environment table lookup and navigation over parsed XML trees.
#include <cstring>
#include <libxml/tree.h>

#include "ResultCodes.h"
#include "zetutil.h"
#include "zetxml.h"

namespace {

// Finds values in a packed table of fixed-size entries and walks libxml2 trees by element name.
// The table lookup copies a value into the caller's buffer, while the tree searches return
// pointers into the caller's own tree, valid only while it lives. FindFinalNodeXML chains the
// child and sibling searches, and GetXmlNode is its variadic front.
constexpr size_t kFieldSize = 256;
constexpr size_t kEntrySize = 2 * kFieldSize;

bool isNamedElement(const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && XML_Strcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// The given node is tested too, so callers pass the first candidate, not its predecessor.
xmlNode* nextNamed(xmlNode* node, const char* name)
{
    for (; node != nullptr; node = node->next)
        if (isNamedElement(node, name))
            return node;
    return nullptr;
}

} // namespace

extern "C" {

ZETRESULT WIN32_EnvGetVarName(const void* table, char* buffer, const char* name, uint32_t* size)
{
    if (table == nullptr || buffer == nullptr || size == nullptr || name == nullptr)
        return ZET_E_INVALID_PARAMETER;
    const auto* bytes = static_cast<const unsigned char*>(table);
    const unsigned count = bytes[0];
    for (unsigned i = 0; i < count; ++i) {
        // Byte 0 is the count, and in an entry the value precedes the name: entry 1 has its value
        // at 513 and its name at 769.
        const char* value = reinterpret_cast<const char*>(bytes + 1 + i * kEntrySize);
        const char* entryName = value + kFieldSize;
        if (utf8icmp(entryName, name, 0) != 0)
            continue;
        const size_t length = strnlen(value, kFieldSize - 1);
        // The reported length excludes the terminator: a 5-character value reports 5 but needs a
        // size of 6.
        const uint32_t given = *size;
        *size = static_cast<uint32_t>(length);
        if (given < length + 1)
            return ZET_E_NO_MEMORY;
        std::memcpy(buffer, value, length);
        buffer[length] = '\0';
        return ZET_OK;
    }
    return ZET_E_NOT_FOUND;
}

ZETRESULT ENV_EnvGetVarName(const void* table, char* buffer, const char* name, uint32_t* size)
{
    return WIN32_EnvGetVarName(table, buffer, name, size);
}

ZETRESULT ENV_LoadVariableEnvironment(void)
{
    return ZET_W_NOT_SUPPORTED;
}

void* FindChildrenNodeXml(void* element, const char* name)
{
    if (element == nullptr || name == nullptr)
        return nullptr;
    return nextNamed(static_cast<xmlNode*>(element)->children, name);
}

void* FindNextNode(void* element, const char* name)
{
    if (element == nullptr || name == nullptr)
        return nullptr;
    return nextNamed(static_cast<xmlNode*>(element)->next, name);
}

// Descends one level per name, taking the first match without backtracking. Only the last name
// uses n, counted from 1. The list must end with a null pointer; an empty one returns element
// itself.
void* FindFinalNodeXML(void* element, int n, va_list names)
{
    void* node = element;
    const char* name = va_arg(names, const char*);
    while (node != nullptr && name != nullptr) {
        const char* following = va_arg(names, const char*);
        node = FindChildrenNodeXml(node, name);
        if (following == nullptr) // the last name may ask for a later sibling
            for (int k = 1; k < n && node != nullptr; ++k)
                node = FindNextNode(node, name);
        name = following;
    }
    return node;
}

void* GetXmlNode(void* element, int n, ...)
{
    va_list names;
    va_start(names, n);
    void* node = FindFinalNodeXML(element, n, names);
    va_end(names);
    return node;
}

} // extern "C"
