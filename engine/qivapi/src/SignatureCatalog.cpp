// The catalog service's document, read by position: the solution of this product and
// version, its body, the file list and each file's patch list. A document that does
// not reach the file list leaves the catalog of the last run in place.
#include "SignatureCatalog.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Turns the catalog document into fixed-size records and offers the name helpers that go with
// them. XML_ParseCatalog finds the solution, steps to its file list and lets readFiles fill the
// slots through readFile, readPatches and readPatch. Each reader writes straight into the next
// free slot, and the count moves on only when the element was complete, so a rejected one is
// overwritten by its successor. Only entries below Count and PatchCount are therefore valid. The
// process-wide record is shared by everyone who calls processCatalog.
QIVSIG_CATALOG g_catalog;

bool isElement(const xmlNode* node, const char* name)
{
    return node != nullptr && node->type == XML_ELEMENT_NODE && node->name != nullptr
        && zetxml().XML_Strcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

bool hasText(const xmlNode* node, const char* name, const std::string& wanted)
{
    if (!isElement(node, name))
        return false;
    xmlChar* content = zetxml().XML_NodeGetContent(node);
    if (content == nullptr)
        return false;
    // The comparison is exact, so for product 7 neither "07" nor " 7" matches.
    const bool same = wanted == reinterpret_cast<const char*>(content);
    zetxml().XML_Free(content);
    return same;
}

const xmlNode* childAt(const xmlNode* node, int index)
{
    const xmlNode* child = node != nullptr ? node->children : nullptr;
    // Every node counts, not just elements: if blanks between elements arrive as text nodes, they
    // shift the positions. An index past the end gives null.
    for (int i = 0; i < index && child != nullptr; ++i)
        child = child->next;
    return child;
}

const xmlNode* solutionOf(const xmlNode* list)
{
    const QIVAPI_CONFIG* config = CONFIG_Get();
    const std::string product = std::to_string(config->productId);
    const std::string version = std::to_string(config->versionId);
    // list is the element that holds the solutions; the first one matching both ids wins.
    for (const xmlNode* node = list != nullptr ? list->children : nullptr; node != nullptr; node = node->next) {
        if (isElement(node, "SOLUTION") && hasText(childAt(node, 0), "SOLUTIONID", product)
            && hasText(childAt(node, 1), "SOLUTIONVERSION", version))
            return node;
    }
    return nullptr;
}

// A PATCH element fills the slot when it gives all three texts.
bool readPatch(const XmlTable* t, const xmlNode* patch, QIVSIG_CATALOG_PATCH* slot)
{
    const xmlNode* first = patch->children;
    if (GetStrNodeValue(t, first, "PatchName", slot->PatchName, kCatalogText, nullptr) != ZET_OK
        || GetStrNodeValue(t, first, "PatchMD5", slot->PatchMd5, kMd5Text, nullptr) != ZET_OK
        || GetStrNodeValue(t, first, "PatchURL", slot->PatchUrl, kCatalogText, nullptr) != ZET_OK)
        return false;
    // A patch name without a stamp does not reject the patch; its date and hour are then all
    // zeros.
    GetDateTime(slot->PatchName, slot->Date, slot->Hour);
    return true;
}

// The patches of a file; false when the last node the walk looked at was a PATCH
// element lacking one of its texts, which passes the whole file over.
bool readPatches(const XmlTable* t, const xmlNode* list, QIVSIG_CATALOG_FILE* file)
{
    file->PatchCount = 0;
    bool lastBad = false;
    for (const xmlNode* node = list != nullptr ? list->children : nullptr;
         node != nullptr && file->PatchCount < kCatalogPatches; node = node->next) {
        // Any later node clears the mark. Good, bad, good gives two patches and true; good, bad
        // gives false.
        lastBad = false;
        if (!isElement(node, "PATCH"))
            continue;
        if (readPatch(t, node, &file->Patches[file->PatchCount]))
            ++file->PatchCount;
        else
            lastBad = true;
    }
    return !lastBad;
}

bool readFile(const XmlTable* t, const xmlNode* element, QIVSIG_CATALOG_FILE* file)
{
    const xmlNode* first = element->children;
    if (first == nullptr)
        return false;
    const xmlNode* md5 = nullptr;
    if (GetIntNodeValue(t, first, "FILEID", &file->CatalogId) != ZET_OK
        || GetIntNodeValue(t, first, "SubType", &file->SubType) != ZET_OK
        || GetStrNodeValue(t, first, "FILENAME", file->FileName, kCatalogText, nullptr) != ZET_OK
        || GetStrNodeValue(t, first, "URL", file->Url, kCatalogText, nullptr) != ZET_OK
        || GetStrNodeValue(t, first, "DATE", file->Date, kDateText, nullptr) != ZET_OK
        || GetStrNodeValue(t, first, "HOUR", file->Hour, kHourText, nullptr) != ZET_OK
        || GetStrNodeValue(t, first, "MD5", file->Md5, kMd5Text, &md5) != ZET_OK)
        return false;
    GetFileNameWithoutExt(file->FileName, file->BaseName);
    // The patch list is taken by position, as the node right after the MD5 one, and its name is
    // not checked. With no such node the file is accepted with 0 patches.
    return readPatches(t, md5->next, file);
}

void readFiles(const XmlTable* t, const xmlNode* list, QIVSIG_CATALOG* catalog)
{
    // From here the previous files are gone: a list whose entries are all rejected leaves Count at
    // 0.
    catalog->Count = 0;
    for (const xmlNode* node = list->children; node != nullptr && catalog->Count < kCatalogFiles;
         node = node->next) {
        if (isElement(node, "FILE") && readFile(t, node, &catalog->Files[catalog->Count]))
            ++catalog->Count;
    }
}

} // namespace

// The record takes about 8.3 MB (30 files of 32 patches each), too much for a usual stack, so it
// has static storage. It starts zeroed, with Count 0.
QIVSIG_CATALOG* processCatalog()
{
    return &g_catalog;
}

ZETRESULT XML_ParseCatalog(QIVAPI_CLID clid, const char* text, std::uint32_t length, QIVSIG_CATALOG* catalog)
{
    const QivapiInstance* instance = instanceOf(clid);
    // An unknown clid and a null catalog give the same code as a missing module.
    if (instance == nullptr || instance->xml == nullptr || catalog == nullptr)
        return ZET_E_NO_MEMORY;
    const ZetxmlTable& x = zetxml();
    xmlDoc* doc = text != nullptr ? x.XML_ParseMemory(text, static_cast<int>(length)) : nullptr;
    if (doc != nullptr) {
        const xmlNode* root = x.XML_DocGetRootElement(doc);
        // Index 2 is the body, after SOLUTIONID at 0 and SOLUTIONVERSION at 1.
        const xmlNode* body = childAt(solutionOf(root != nullptr ? root->children : nullptr), 2);
        if (body != nullptr) {
            GetIntNodeValue(instance->xml, body->children, "TYPE", &catalog->Type);
            // The list is the second child of the body's first child, not of the body itself.
            const xmlNode* list = childAt(body->children, 1);
            // An empty list does not reach readFiles, so it leaves the earlier files in place.
            if (list != nullptr && list->children != nullptr)
                readFiles(instance->xml, list, catalog);
        }
        x.XML_FreeDoc(doc);
    }
    // This judges the catalog and not the document: if 5 files were held and the new text does not
    // parse, Count is still 5 and the result is ZET_OK.
    return catalog->Count >= 1 ? ZET_OK : ZET_E_FAIL;
}

int GetDateTime(const char* name, char* date, char* hour)
{
    // The zeros are the answer for a name without a stamp, and they also set the terminators,
    // which the copies of 8 and 6 characters below leave alone.
    std::snprintf(date, kDateText + 1, "00000000");
    std::snprintf(hour, kHourText + 1, "000000");
    if (name == nullptr)
        return 0;
    const char* dot = std::strrchr(name, '.');
    // The stamp is 15 characters; a dot at the very start is no extension.
    if (dot == nullptr || dot == name || dot - name < 15 || dot[-7] != '_')
        return 0;
    // In "pe_20240131_235959.sig" the dot is at 18, so the date starts at 3, the "_" is at 11 and
    // the hour starts at 12. The characters are not checked to be digits.
    std::memcpy(date, dot - 15, kDateText);
    std::memcpy(hour, dot - 6, kHourText);
    return 1;
}

std::uint32_t FindSubType(const char* name)
{
    static const struct {
        const char* text;
        std::uint32_t type;
    } kTypes[] = {
        {"exeid_", 0x10000001}, {"cookies_", 0x1000000C}, {"dcrc_", 0x10000005}, {"dcrcpe_", 0x10000006},
        {"djid_", 0x10000012}, {"plug_", 0x1000000D}, {"f2k_", 0x10000007}, {"f2kpd_", 0x10000008},
        {"macro_", 0x1000000B}, {"pe_", 0x10000009}, {"string_", 0x1000000A}, {"phishing_", 0x1D00000B},
        {"firmdig_", 0x10000034},
    };
    if (name == nullptr)
        return 0;
    // The text may stand anywhere in the name and the first row that matches wins, so the order
    // counts: "dcrcpe_1.bin" also contains "pe_" and gets 0x10000006 only because its row comes
    // first.
    for (const auto& row : kTypes) {
        if (std::strstr(name, row.text) != nullptr)
            return row.type;
    }
    return 0;
}

int IsSafeUpdateName(const char* name)
{
    if (name == nullptr || name[0] == '\0' || name[0] == '.' || std::strstr(name, "..") != nullptr)
        return 0;
    for (const char* c = name; *c != '\0'; ++c) {
        // Written as plain ranges, the test does not depend on the locale and refuses separators,
        // spaces and bytes above 0x7F.
        const bool allowed = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')
            || *c == '.' || *c == '_' || *c == '-';
        if (!allowed)
            return 0;
    }
    return 1;
}
