// The detection report ("info.xml") that goes with a sample: what the engine knows of the
// product, the system, the detection and the file, built through the XML module from the
// item's virtual file.
#include "Internal.h"

#include <cstdio>
#include <string>

namespace {

// Builds the report as an XML tree and dumps it to text. CreateXML owns the document: it hangs the
// root in it, lets addHead write the identifiers and product, asks PopulateSignatureFiles whether
// a report is wanted, and lets addTail write system, detection and file. The small _XML_ functions
// check their arguments and turn a missing node into an error code, and the first result other
// than ZET_OK stops the building. The Packet_ getters read the item's facts by number from the
// virtual file system. The text belongs to the XML module, so it goes back through DestroyXML and
// not through Pfree.
constexpr std::uint32_t kInfoMd5 = 18;
constexpr std::uint32_t kInfoPath = 28;
constexpr std::uint32_t kInfoName = 2;

const xmlChar* xc(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

// The module takes content as markup, in which "&" starts an entity: values are escaped
// so that a file named "a&b<c>.exe" reads back whole instead of breaking the document.
std::string escaped(const char* value)
{
    std::string out;
    // Each source character is looked at once, so the "&" that an escape itself brings in is not
    // escaped again. Quotes stay as they are, since the values become element content and not
    // attributes.
    for (const char* c = value; *c != '\0'; ++c) {
        switch (*c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += *c; break;
        }
    }
    return out;
}

std::string number(unsigned long value)
{
    // The largest 64-bit value has 20 digits, so 24 bytes hold any result with its terminator.
    char text[24];
    std::snprintf(text, sizeof text, "%lu", value);
    return text;
}

} // namespace

QIVAPI_EXPORT ZETRESULT _XML_AddChild(xmlNodePtr parent, const char* name, xmlNodePtr* child)
{
    if (parent == nullptr || name == nullptr || *name == '\0')
        return ZET_E_INVALID_PARAMETER;
    xmlNodePtr created = zetxml().XML_NewChild(parent, nullptr, xc(name), nullptr);
    if (created == nullptr)
        return ZET_E_XML_BUILD;
    // The output is written on success only, and callers that need no handle on the new node pass
    // null.
    if (child != nullptr)
        *child = created;
    return ZET_OK;
}

QIVAPI_EXPORT ZETRESULT _XML_AddValueString(xmlNodePtr parent, const char* name, const char* value)
{
    // An empty value is an error and not an empty element. Since callers stop at the first error,
    // one empty setting, such as the client id or the MUID, means that no report is made at all.
    // Elements meant to be empty go through _XML_AddChild.
    if (parent == nullptr || name == nullptr || *name == '\0' || value == nullptr || *value == '\0')
        return ZET_E_INVALID_PARAMETER;
    std::string text;
    try {
        text = escaped(value);
    } catch (...) {
        return ZET_E_XML_BUILD;
    }
    return zetxml().XML_NewChild(parent, nullptr, xc(name), xc(text.c_str())) != nullptr ? ZET_OK : ZET_E_XML_BUILD;
}

QIVAPI_EXPORT ZETRESULT _XML_AddValueNumber(xmlNodePtr parent, const char* name, unsigned long value)
{
    return _XML_AddValueString(parent, name, number(value).c_str());
}

QIVAPI_EXPORT ZETRESULT Packet_GetMD5(QivapiInstance* instance, QivapiItem* item, char* out, std::uint32_t size)
{
    // The file system gives the digest as 16 raw bytes; the text form needs 32 digits and a
    // terminator, hence the minimum of 33.
    unsigned char digest[16] = {};
    if (out == nullptr || size < 33
        || zetas().VFS_GetInfoString(instance->analysisSystem, item->file, kInfoMd5, reinterpret_cast<char*>(digest),
                                     sizeof digest)
            != 0)
        return ZET_E_FAIL;
    // Each round writes two digits and a terminator that the next round overwrites: bytes 0x0A
    // 0xFF give "0A" and then "0AFF". The last terminator lands at out[32].
    for (int i = 0; i < 16; ++i)
        std::snprintf(out + 2 * i, 3, "%02X", digest[i]);
    return ZET_OK;
}

QIVAPI_EXPORT ZETRESULT Packet_GetPathFileName(QivapiInstance* instance, QivapiItem* item, char* out,
                                               std::uint32_t size)
{
    return zetas().VFS_GetInfoString(instance->analysisSystem, item->file, kInfoPath, out, size) == 0 ? ZET_OK
                                                                                                      : ZET_E_FAIL;
}

QIVAPI_EXPORT ZETRESULT Packet_GetFileName(QivapiInstance* instance, QivapiItem* item, char* out, std::uint32_t size)
{
    return zetas().VFS_GetInfoString(instance->analysisSystem, item->file, kInfoName, out, size) == 0 ? ZET_OK
                                                                                                      : ZET_E_FAIL;
}

QIVAPI_EXPORT ZETRESULT PopulateID(xmlNodePtr root)
{
    char id[kMachineIdLength + 1];
    CreateGUID(id);
    return _XML_AddValueString(root, "Id", id);
}

QIVAPI_EXPORT ZETRESULT PopulateMUID(xmlNodePtr root)
{
    return _XML_AddValueString(root, "MUID", CONFIG_Get()->muid);
}

// A signature folder set through the system configuration means the signatures are
// managed elsewhere; no report is made then.
QIVAPI_EXPORT ZETRESULT PopulateSignatureFiles(void)
{
    return CONFIG_Get()->sigsPathConfigured != 0 ? ZET_W_NOT_SUPPORTED : ZET_OK;
}

namespace {

ZETRESULT addProduct(xmlNodePtr root, const QIVAPI_DETECTION_INFO* info)
{
    const QIVAPI_CONFIG* c = CONFIG_Get();
    xmlNodePtr product = nullptr;
    // From here on r carries the first failure: once it is not ZET_OK, the remaining steps are
    // skipped and that code is returned. This also keeps the node pointers valid, because a parent
    // is used only after the step that created it succeeded. A new step must keep the pattern and
    // stand after its parent's.
    ZETRESULT r = _XML_AddChild(root, "Product", &product);
    r = r != ZET_OK ? r : _XML_AddValueNumber(product, "Ref", static_cast<unsigned long>(c->productId));
    r = r != ZET_OK ? r : _XML_AddValueString(product, "Version", c->productVersion);
    r = r != ZET_OK ? r : _XML_AddValueString(product, "LicenceID", c->clientId);
    r = r != ZET_OK ? r : _XML_AddValueString(product, "Resident", info->resident_type);
    return r != ZET_OK ? r : _XML_AddValueNumber(product, "Type", c->productType);
}

ZETRESULT addHead(xmlNodePtr root, const QIVAPI_DETECTION_INFO* info)
{
    xmlNodePtr inner = nullptr;
    xmlNodePtr sig = nullptr;
    xmlNodePtr qivsig = nullptr;
    ZETRESULT r = PopulateID(root);
    r = r != ZET_OK ? r : PopulateMUID(root);
    // This is a second element named "QEInfo", a child of the root of the same name; the later
    // sections hang from the root and not from it.
    r = r != ZET_OK ? r : _XML_AddChild(root, "QEInfo", &inner);
    r = r != ZET_OK ? r : _XML_AddChild(inner, "Repeticion", nullptr);
    r = r != ZET_OK ? r : addProduct(root, info);
    r = r != ZET_OK ? r : _XML_AddChild(root, "Sig", &sig);
    r = r != ZET_OK ? r : _XML_AddChild(sig, "Qivsig", &qivsig);
    return r != ZET_OK ? r : _XML_AddValueString(qivsig, "Date", "0001-01-01");
}

struct FileFacts {
    char md5[33];
    char path[256];
    char name[256];
};

ZETRESULT addFile(xmlNodePtr root, const FileFacts& facts)
{
    xmlNodePtr file = nullptr;
    xmlNodePtr disk = nullptr;
    xmlNodePtr state = nullptr;
    xmlNodePtr hidden = nullptr;
    ZETRESULT r = _XML_AddChild(root, "File", &file);
    r = r != ZET_OK ? r : _XML_AddValueString(file, "ID", facts.md5);
    r = r != ZET_OK ? r : _XML_AddValueString(file, "Name", facts.name);
    r = r != ZET_OK ? r : _XML_AddChild(file, "Disk", &disk);
    r = r != ZET_OK ? r : _XML_AddValueString(disk, "Path", facts.path);
    r = r != ZET_OK ? r : _XML_AddChild(disk, "State", &state);
    // The loops keep to the same chain: after a failure they still run through their names but add
    // nothing.
    for (const char* name : {"Process", "Encrypted", "Blocked"})
        r = r != ZET_OK ? r : _XML_AddValueString(state, name, "0");
    r = r != ZET_OK ? r : _XML_AddChild(disk, "Hidden", &hidden);
    for (const char* name : {"Scan", "Open", "Redirected", "Process"})
        r = r != ZET_OK ? r : _XML_AddValueString(hidden, name, "0");
    return r;
}

ZETRESULT addTail(QivapiInstance* instance, QivapiItem* item, xmlNodePtr root, const QIVAPI_DETECTION_INFO* info)
{
    const QIVAPI_CONFIG* c = CONFIG_Get();
    xmlNodePtr os = nullptr;
    xmlNodePtr osName = nullptr;
    xmlNodePtr detection = nullptr;
    ZETRESULT r = _XML_AddChild(root, "OS", &os);
    r = r != ZET_OK ? r : _XML_AddChild(os, "Name", &osName);
    r = r != ZET_OK ? r : _XML_AddValueNumber(osName, "Version", c->systemVersion);
    r = r != ZET_OK ? r : _XML_AddValueNumber(os, "Spack", c->servicePack);
    r = r != ZET_OK ? r : _XML_AddChild(root, "Detection", &detection);
    r = r != ZET_OK ? r : _XML_AddValueNumber(detection, "Engine", info->engine);
    r = r != ZET_OK ? r : _XML_AddValueString(detection, "Version", info->engine_version);
    if (r != ZET_OK)
        return r;
    FileFacts facts{};
    // The three facts are read before the "File" element is begun, and a failure of one ends the
    // report with ZET_E_FAIL. The item must have a digest, a path and a name.
    if (Packet_GetMD5(instance, item, facts.md5, sizeof facts.md5) != ZET_OK
        || Packet_GetPathFileName(instance, item, facts.path, sizeof facts.path) != ZET_OK
        || Packet_GetFileName(instance, item, facts.name, sizeof facts.name) != ZET_OK)
        return ZET_E_FAIL;
    r = addFile(root, facts);
    xmlNodePtr regs = nullptr;
    xmlNodePtr registry = nullptr;
    xmlNodePtr dirs = nullptr;
    xmlNodePtr directory = nullptr;
    r = r != ZET_OK ? r : _XML_AddChild(root, "RelatedRegs", &regs);
    r = r != ZET_OK ? r : _XML_AddChild(regs, "Registry", &registry);
    // These elements and the two under "Directory" are written without content, so the sections
    // are present with their full structure although nothing fills them.
    for (const char* name : {"Type", "Content", "Path", "Value"})
        r = r != ZET_OK ? r : _XML_AddChild(registry, name, nullptr);
    r = r != ZET_OK ? r : _XML_AddChild(root, "RelatedDirs", &dirs);
    r = r != ZET_OK ? r : _XML_AddChild(dirs, "Directory", &directory);
    for (const char* name : {"Path", "Secdes"})
        r = r != ZET_OK ? r : _XML_AddChild(directory, name, nullptr);
    return r;
}

} // namespace

QIVAPI_EXPORT ZETRESULT CreateXML(QivapiInstance* instance, QivapiItem* item, const QIVAPI_DETECTION_INFO* info,
                                  xmlChar** text, int* length)
{
    if (instance == nullptr || item == nullptr || info == nullptr || text == nullptr || length == nullptr)
        return ZET_E_INVALID_PARAMETER;
    *text = nullptr;
    *length = 0;
    const ZetxmlTable& x = zetxml();
    xmlDocPtr doc = x.XML_NewDoc(xc("1.0"));
    if (doc == nullptr)
        return ZET_E_XML_BUILD;
    ZETRESULT r = ZET_OK;
    xmlNodePtr root = x.XML_NewNode(nullptr, xc("QEInfo"));
    if (root == nullptr)
        r = ZET_E_XML_BUILD;
    else
        x.XML_DocSetRootElement(doc, root);
    r = r != ZET_OK ? r : addHead(root, info);
    // The warning for a configured signature folder is not ZET_OK, so it stops the chain like an
    // error: addTail and the dump are skipped, and the caller gets ZET_W_NOT_SUPPORTED with a null
    // text.
    r = r != ZET_OK ? r : PopulateSignatureFiles();
    r = r != ZET_OK ? r : addTail(instance, item, root, info);
    if (r == ZET_OK) {
        x.XML_DocDumpMemory(doc, text, length);
        // A dump counts only with both a text and a length. A text of length 0 is released here,
        // so that a failure never leaves the caller something to free.
        if (*text == nullptr || *length == 0) {
            if (*text != nullptr)
                x.XML_Free(*text);
            *text = nullptr;
            *length = 0;
            r = ZET_E_XML_BUILD;
        }
    }
    x.XML_FreeDoc(doc);
    return r;
}

QIVAPI_EXPORT void DestroyXML(xmlChar** text)
{
    // The pointer is cleared after the release, so a second call, or one after a failed CreateXML,
    // does nothing.
    if (text != nullptr && *text != nullptr) {
        zetxml().XML_Free(*text);
        *text = nullptr;
    }
}
