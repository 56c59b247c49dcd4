// Each instance's view of the XML module (its reading calls, the node accessors
// and the extended-query answer parser) and of the crypto module.
#include "Internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <dlfcn.h>

// The module's calls as one instance uses them, copied from zetxml() by XML_Init. Text from
// NodeGetContent goes back through Free, a document from ParseMemory through FreeDoc.
struct XmlTable {
    decltype(&::XML_Strcmp) Strcmp;
    decltype(&::XML_NodeGetContent) NodeGetContent;
    decltype(&::XML_ParseMemory) ParseMemory;
    decltype(&::XML_FreeDoc) FreeDoc;
    decltype(&::XML_DocGetRootElement) DocGetRootElement;
    decltype(&::XML_Free) Free;
};

using EncodeBase64Fn = int (*)(const void*, std::uint32_t, char*, std::uint32_t*);
using BlowfishDecryptFn = int (*)(void*, std::uint32_t, std::uint32_t);
using VerifyUpdateSignatureFn = std::int32_t (*)(const void*, std::uint32_t, std::uint32_t*);

// The library must stay open as long as the binding is used, because the function pointers lead
// into it; CRYPT_End gives up both together.
struct CryptBinding {
    void* library;
    EncodeBase64Fn EncodeBase64;
    BlowfishDecryptFn BlowfishDecrypt;
    // Optional for the cloud answers; without it every update file is refused.
    VerifyUpdateSignatureFn VerifyUpdateSignature;
};

namespace {

bool isElement(const XmlTable* t, const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && node->name != nullptr
        && t->Strcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// The decimal number a text starts with after white space and a sign; 0 when no
// digit follows.
std::int32_t decimal(const char* text)
{
    return static_cast<std::int32_t>(std::strtol(text, nullptr, 10));
}

// The first "Name" sibling after node whose content exists; it must be freed.
xmlChar* nameAfter(const XmlTable* t, const xmlNode* node)
{
    // Only later siblings count, so a Name ahead of the IDDetection is not seen. Two IDDetection
    // elements before a single Name both get that Name.
    for (const xmlNode* sibling = node->next; sibling != nullptr; sibling = sibling->next) {
        if (!isElement(t, sibling, "Name"))
            continue;
        if (xmlChar* content = t->NodeGetContent(sibling))
            return content;
    }
    return nullptr;
}

// Calls visit(IDDetection element, its content) for each IDDetection of each
// Malware child of the answer's root; visit returns true to stop.
template <typename Visit>
void walkAnswer(const XmlTable* t, const char* answer, std::uint32_t length, Visit visit)
{
    xmlDoc* doc = t->ParseMemory(answer, static_cast<int>(length));
    if (doc == nullptr)
        return;
    const xmlNode* root = t->DocGetRootElement(doc);
    bool stop = false;
    for (const xmlNode* malware = root != nullptr ? root->children : nullptr; malware != nullptr && !stop;
         malware = malware->next) {
        if (!isElement(t, malware, "Malware"))
            continue;
        for (const xmlNode* child = malware->children; child != nullptr && !stop; child = child->next) {
            if (!isElement(t, child, "IDDetection"))
                continue;
            xmlChar* content = t->NodeGetContent(child);
            if (content == nullptr)
                continue;
            // The content is freed right after the visit, so a visitor must copy what it wants to
            // keep.
            stop = visit(child, reinterpret_cast<const char*>(content));
            t->Free(content);
        }
    }
    t->FreeDoc(doc);
}

} // namespace

ZETRESULT XML_Init(XmlTable** table)
{
    if (table == nullptr)
        return ZET_E_INVALID_STATE;
    *table = nullptr;
    const ZetxmlTable& x = zetxml();
    // The values are matched by position and must follow the order of XmlTable's fields.
    auto* created = new (std::nothrow)
        XmlTable{x.XML_Strcmp, x.XML_NodeGetContent, x.XML_ParseMemory, x.XML_FreeDoc, x.XML_DocGetRootElement, x.XML_Free};
    if (created == nullptr)
        return ZET_E_FAIL;
    *table = created;
    return ZET_OK;
}

// Frees the table alone; the XML module is not closed here. Null is allowed.
void XML_End(XmlTable* table)
{
    delete table;
}

// Searches node and its later siblings without stopping at a match, so the last text wins: two
// matching elements holding 1 and 2 give 2. Text without digits counts as found and gives 0. On
// ZET_E_FAIL *value is untouched.
ZETRESULT GetIntNodeValue(const XmlTable* t, const xmlNode* node, const char* name, std::int32_t* value)
{
    ZETRESULT result = ZET_E_FAIL;
    for (; node != nullptr; node = node->next) {
        if (!isElement(t, node, name))
            continue;
        for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
            if (child->type != XML_TEXT_NODE)
                continue;
            xmlChar* content = t->NodeGetContent(child);
            if (content == nullptr)
                continue;
            *value = decimal(reinterpret_cast<const char*>(content));
            t->Free(content);
            result = ZET_OK;
        }
    }
    return result;
}

// Unlike GetIntNodeValue, this stops at the first match whose content can be had. Longer content
// is cut to size bytes without an error and the terminator comes on top, so text needs size + 1
// bytes: with size 4, "abcdef" becomes "abcd" and a zero in the fifth byte. found may be null;
// otherwise it receives the matching element, or null on failure.
ZETRESULT GetStrNodeValue(const XmlTable* t, const xmlNode* node, const char* name, char* text, std::uint32_t size,
                          const xmlNode** found)
{
    if (found != nullptr)
        *found = nullptr;
    for (; node != nullptr; node = node->next) {
        if (!isElement(t, node, name))
            continue;
        xmlChar* content = t->NodeGetContent(node);
        if (content == nullptr)
            continue;
        const std::size_t length = ::strnlen(reinterpret_cast<const char*>(content), size);
        std::memcpy(text, content, length);
        text[length] = '\0';
        t->Free(content);
        if (found != nullptr)
            *found = node;
        return ZET_OK;
    }
    return ZET_E_FAIL;
}

// Puts the identifiers and names of a whole answer into the name cache; an IDDetection with no
// Name after it is passed over. ZET_OK says only that the instance had its XML table: an answer
// that does not parse, or names nothing, gives it too.
ZETRESULT XML_ParseIEXM(QIVAPI_CLID clid, const char* answer, std::uint32_t length)
{
    const QivapiInstance* instance = instanceOf(clid);
    if (instance == nullptr || instance->xml == nullptr)
        return ZET_E_NO_MEMORY;
    const XmlTable* t = instance->xml;
    walkAnswer(t, answer, length, [t](const xmlNode* id, const char* content) {
        const std::int32_t detection = decimal(content);
        if (xmlChar* name = nameAfter(t, id)) {
            // The cast undoes the sign: where long has 64 bits, 4294967295 comes out of decimal as
            // -1 and is 4294967295 again here.
            cacheName(static_cast<std::uint32_t>(detection), reinterpret_cast<const char*>(name));
            t->Free(name);
        }
        return false;
    });
    return ZET_OK;
}

// Looks up one identifier in the answer without filling the cache. name must hold QIVAPI_PATH_SIZE
// + 1 bytes; a longer name is cut, and on failure the buffer stays as it was.
ZETRESULT XML_ParseIEXM_IdDetection(QIVAPI_CLID clid, const char* answer, std::uint32_t length, std::uint32_t id,
                                    char* name)
{
    const QivapiInstance* instance = instanceOf(clid);
    if (instance == nullptr || instance->xml == nullptr)
        return ZET_E_NO_MEMORY;
    const XmlTable* t = instance->xml;
    const std::string wanted = std::to_string(id);
    ZETRESULT result = ZET_E_FAIL;
    walkAnswer(t, answer, length, [&](const xmlNode* node, const char* content) {
        // Compared as text: for 7, neither 007 nor a 7 with white space before it matches, though
        // XML_ParseIEXM would read both as 7.
        if (wanted != content)
            return false;
        xmlChar* found = nameAfter(t, node);
        // A match without a name does not end the walk, since a later Malware element may repeat
        // the identifier with one.
        if (found == nullptr)
            return false;
        std::snprintf(name, QIVAPI_PATH_SIZE + 1, "%s", reinterpret_cast<const char*>(found));
        t->Free(found);
        result = ZET_OK;
        return true;
    });
    return result;
}

// *binding is set only at the very end, so after a failure it is null and the caller has nothing
// to release.
ZETRESULT CRYPT_Init(CryptBinding** binding)
{
    if (binding == nullptr)
        return ZET_E_INVALID_STATE;
    *binding = nullptr;
    void* library = openBesideSelf("libZetcrypt.so");
    if (library == nullptr)
        return ZET_E_MODULE_NOT_FOUND;
    auto* created = new (std::nothrow) CryptBinding{library, nullptr, nullptr, nullptr};
    if (created == nullptr) {
        ::dlclose(library);
        return ZET_E_FAIL;
    }
    created->EncodeBase64 = reinterpret_cast<EncodeBase64Fn>(::dlsym(library, "EncodeBase64"));
    created->BlowfishDecrypt = reinterpret_cast<BlowfishDecryptFn>(::dlsym(library, "BlowfishDecrypt"));
    created->VerifyUpdateSignature
        = reinterpret_cast<VerifyUpdateSignatureFn>(::dlsym(library, "VerifyUpdateSignature"));
    // Here the library is already owned by the binding, so CRYPT_End closes it and frees the
    // binding in one step.
    if (created->EncodeBase64 == nullptr || created->BlowfishDecrypt == nullptr) {
        CRYPT_End(created);
        return ZET_E_MODULE_INCOMPLETE;
    }
    *binding = created;
    return ZET_OK;
}

void CRYPT_End(CryptBinding* binding)
{
    if (binding == nullptr)
        return;
    // From here on the pointers taken from the library may dangle, so no call through the binding
    // may still be running.
    if (binding->library != nullptr)
        ::dlclose(binding->library);
    delete binding;
}

std::int32_t CRYPT_VerifyUpdateSignature(const CryptBinding* binding, const void* file, std::uint32_t size,
                                         std::uint32_t* payloadSize)
{
    // A missing binding or call answers like a failed check: handOverSignatureFile takes any
    // result but 0 as a refusal.
    if (binding == nullptr || binding->VerifyUpdateSignature == nullptr)
        return -1;
    return binding->VerifyUpdateSignature(file, size, payloadSize);
}

// Deciphers an extended-query answer in place; 0xC0000006 without the crypto
// module, 0xC0000001 when it refuses (no usable key).
ZETRESULT CRYPT_Decrypt(const CryptBinding* binding, void* buffer, std::uint32_t length)
{
    if (binding == nullptr || binding->BlowfishDecrypt == nullptr)
        return ZET_E_NO_MEMORY;
    return binding->BlowfishDecrypt(buffer, length, length) == 0 ? ZET_OK : ZET_E_FAIL;
}
