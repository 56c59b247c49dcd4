/*
 * Reads an XML catalog of modules, services and products into three lists and answers lookups by
 * id. Facade objects forward to one catalog shared by the whole process, so a load or clear
 * through one shows in the others. A load takes text from a file, memory or the database, parses
 * it into a DOM tree, selects each section by XPath and copies the attributes into plain records.
 * Loads append, so clear must come first when the content is to be replaced. Services and products
 * store only module ids and version types, which are matched against the module list at query
 * time.
 */
#include "Tivor/PDC/ProductDefinitionCatalog.h"

#include "Tivor/Base/AppDataPath.h"
#include "Tivor/XMLCatalog/XMLCatalogStorage.h"
#include "XercesText.h"

#include <Poco/Path.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>

using namespace xercesc;

namespace Tivor::PDC {

namespace {

// The logger is created on the first call, so logging does not depend on the order in which static
// objects are set up.
log4cplus::Logger pdcLogger()
{
    static const log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("PDC"));
    return logger;
}

// These paths start at the document root. A document with another root element matches nothing,
// which counts as a successful load of no records.
const std::string ModulesPath = "/Catalog/Modules/Module";
const std::string ServicesPath = "/Catalog/Services/Service";
const std::string ProductsPath = "/Catalog/Products/Product";

// A missing mandatory attribute is logged but does not reject the record: the caller gets an empty
// string and carries on. An attribute present with an empty value is treated the same way as an
// absent one.
std::string getAttribute(const DOMElement* element, const std::string& name, bool optional)
{
    std::string value = Xml::attribute(element, name);
    if (value.empty() && !optional)
        LOG4CPLUS_ERROR(pdcLogger(), "Error parsing catalog: value is not specified for mandatory attribute " << name);
    return value;
}

// A version's "value" or "weight": leading digits of the text, read as unsigned. Numbers
// that do not fit in 32 bits are refused like text that is no number.
Poco::UInt32 transcode_to_num(const std::string& text)
{
    // Empty text gives 0 without a message here, because getAttribute has already reported the
    // missing value.
    if (text.empty())
        return 0;
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    size_t end = at;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
        ++end;
    // For "12ab" the digits end at index 2 and the result is 12. For "ab" or "-5" no digit follows
    // the optional spaces, so end equals at and the text is logged and read as 0.
    if (end > at) {
        // strtoull reports overflow through errno and does not reset it on success, so a value
        // left by an earlier call would make a good number look refused.
        errno = 0;
        const unsigned long long value = std::strtoull(text.substr(at, end - at).c_str(), nullptr, 10);
        if (errno == 0 && value <= std::numeric_limits<Poco::UInt32>::max())
            return static_cast<Poco::UInt32>(value);
    }
    LOG4CPLUS_ERROR(pdcLogger(), "Error parsing catalog: value is not numeric or out of range: " << text);
    return 0;
}

// Only direct children are returned, in document order. Comments and the whitespace between tags
// are nodes too and are skipped; tag names are not checked.
std::vector<const DOMElement*> elementChildren(const DOMNode* node)
{
    std::vector<const DOMElement*> children;
    for (const DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        if (child->getNodeType() == DOMNode::ELEMENT_NODE)
            children.push_back(static_cast<const DOMElement*>(child));
    }
    return children;
}

// Releases an evaluation result when the section is done with it.
struct ResultGuard {
    DOMXPathResult* result;
    // The result belongs to the DOM document and is given back with release(), not delete. This
    // has to happen while the parser that owns the document is still alive.
    ~ResultGuard()
    {
        if (result != nullptr)
            result->release();
    }
};

// Made before main and gone after it: every facade shares it.
ProductDefinitionCatalogPrivate g_catalog;

} // namespace

// Returns a pointer into this module's own list, valid only while the module exists and is not
// changed. With repeated ids the first version is found.
const ModuleVersion* Module::findVersion(const std::string& versionType) const
{
    for (const auto& version : _versions) {
        if (version.id == versionType)
            return &version;
    }
    return nullptr;
}

// The object is a namespace-level static, so static objects in other source files may take its
// address but must not count on it being constructed yet.
ProductDefinitionCatalogPrivate& ProductDefinitionCatalogPrivate::theCatalog()
{
    return g_catalog;
}

ProductDefinitionCatalogPrivate::ProductDefinitionCatalogPrivate()
{
    // Xerces needs this call before any parser or string conversion is used. Doing it in the
    // constructor of the static catalog covers every later load, and the destructor makes the
    // matching Terminate call.
    XMLPlatformUtils::Initialize();
}

ProductDefinitionCatalogPrivate::~ProductDefinitionCatalogPrivate()
{
    XMLPlatformUtils::Terminate();
}

void ProductDefinitionCatalogPrivate::loadFromInternalDB(XMLCatalog::XMLCatalogStorage& storage)
{
    Poco::Path path = AppDataPath::GetAppDataPath();
    path.pushDirectory("etc");
    path.setFileName("xml_catalog.db");
    const std::string dbPath = path.toString();

    // A store that is already connected returns true without looking at the path, so the catalog
    // is then read from whatever database it has open.
    if (!storage.connectDb(dbPath.c_str())) {
        LOG4CPLUS_ERROR(pdcLogger(), "XML Catalog DB is not available");
        return;
    }
    std::string xml;
    // False means the query itself failed. When the table simply has no row for this catalog, the
    // call succeeds with empty text and the load ends in the parse message below.
    if (!storage.getXMLCatalog(XMLCatalog::CATALOG_PRODUCT_DEFINITION, xml)) {
        LOG4CPLUS_ERROR(pdcLogger(), "PDC XML is not available");
        return;
    }
    if (!parseCatalogFromMem(xml))
        LOG4CPLUS_ERROR(pdcLogger(), "Failed to parse PDC XML.");
}

void ProductDefinitionCatalogPrivate::loadFromFile(const std::string& path)
{
    if (!parseCatalogFromFile(path))
        LOG4CPLUS_ERROR(pdcLogger(), "Failed to parse PDC XML.");
}

void ProductDefinitionCatalogPrivate::loadFromMem(const std::string& document)
{
    if (!parseCatalogFromMem(document))
        LOG4CPLUS_ERROR(pdcLogger(), "Failed to parse PDC XML.");
}

// Without this call before a reload, the old records would stay in front of the new ones and keep
// winning, since lookups by id stop at the first match.
void ProductDefinitionCatalogPrivate::clear()
{
    _modules.clear();
    _services.clear();
    _products.clear();
}

bool ProductDefinitionCatalogPrivate::parseCatalogFromFile(const std::string& path)
{
    XercesDOMParser parser;
    Xml::keepToTheDocument(parser);
    try {
        // The converted path is a temporary that lives until the end of this statement, which is
        // long enough for the whole parse.
        parser.parse(Xml::XmlText(path).get());
    } catch (const XMLException& e) {
        LOG4CPLUS_ERROR(pdcLogger(),
                        "Error during parsing memory stream: Exception message is:\n" << Xml::toText(e.getMessage()));
        return false;
    } catch (const DOMException& e) {
        LOG4CPLUS_ERROR(pdcLogger(),
                        "Error during parsing memory stream: Exception message is:\n" << Xml::toText(e.getMessage()));
        return false;
    }
    // The parser owns the document and frees it on return, so parseDocument has to copy out
    // everything it wants to keep.
    DOMDocument* document = parser.getDocument();
    return document != nullptr && parseDocument(document);
}

bool ProductDefinitionCatalogPrivate::parseCatalogFromMem(const std::string& text)
{
    XercesDOMParser parser;
    Xml::keepToTheDocument(parser);
    // The source reads straight from the string's buffer without copying it, so the text must stay
    // unchanged until parsing ends. "pdc" only names the source.
    MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "pdc");
    try {
        parser.parse(source);
    } catch (const XMLException& e) {
        LOG4CPLUS_ERROR(pdcLogger(), "Error during parsing memory stream:\n" << Xml::toText(e.getMessage()));
        return false;
    } catch (const DOMException& e) {
        LOG4CPLUS_ERROR(pdcLogger(), "Error during parsing memory stream:\n" << Xml::toText(e.getMessage()));
        return false;
    }
    // Text that yields no root element, such as an empty string, may still get this far; evaluate
    // then refuses it and the load reports failure.
    DOMDocument* document = parser.getDocument();
    return document != nullptr && parseDocument(document);
}

bool ProductDefinitionCatalogPrivate::parseDocument(DOMDocument* document)
{
    LOG4CPLUS_DEBUG(pdcLogger(), "Parsing XML document");
    // The first failing section stops the rest, but records already appended by earlier sections
    // are kept. The order of sections does not affect lookups, because module ids are not resolved
    // while parsing.
    const bool parsed = parseModules(document) && parseServices(document) && parseProducts(document);
    LOG4CPLUS_DEBUG(pdcLogger(), "Finished parsing XML document");
    return parsed;
}

// On success the caller owns the result and must release it. On failure the result stays null, the
// path is logged and no exception leaves the method.
bool ProductDefinitionCatalogPrivate::evaluate(DOMDocument* document, DOMXPathResult*& result,
                                               const std::string& path) const
{
    result = nullptr;
    try {
        DOMElement* root = document->getDocumentElement();
        // Thrown to reach the handler below, so that a document without a root is logged like any
        // other failed evaluation.
        if (root == nullptr)
            throw DOMException(DOMException::NOT_FOUND_ERR);
        // Xerces resolvers are freed through release(), hence the custom deleter; it also runs if
        // evaluate throws.
        std::unique_ptr<DOMXPathNSResolver, void (*)(DOMXPathNSResolver*)> resolver(
            document->createNSResolver(root), [](DOMXPathNSResolver* r) { r->release(); });
        result = document->evaluate(Xml::XmlText(path).get(), root, resolver.get(),
                                    DOMXPathResult::ORDERED_NODE_SNAPSHOT_TYPE, nullptr);
        return true;
    } catch (...) {
        LOG4CPLUS_ERROR(pdcLogger(), "Error parsing document for path: " << path);
        return false;
    }
}

// Calls read once for each element matching the path. No match is a success with no calls; only a
// failed evaluation returns false.
bool ProductDefinitionCatalogPrivate::parseSection(DOMDocument* document, const std::string& path,
                                                   const std::function<void(const DOMElement*)>& read)
{
    DOMXPathResult* result = nullptr;
    if (!evaluate(document, result, path))
        return false;
    // Set up before the loop so that the result is released even if read throws.
    ResultGuard guard{result};
    const XMLSize_t count = result->getSnapshotLength();
    for (XMLSize_t i = 0; i < count; ++i) {
        // This moves the result to item i, and getNodeValue then returns the node at that
        // position, so the two calls must stay together.
        result->snapshotItem(i);
        read(static_cast<const DOMElement*>(result->getNodeValue()));
    }
    return true;
}

bool ProductDefinitionCatalogPrivate::parseModules(DOMDocument* document)
{
    return parseSection(document, ModulesPath, [this](const DOMElement* element) {
        const std::string id = getAttribute(element, "id", false);
        const std::string cfg = getAttribute(element, "cfg", false);
        std::vector<ModuleVersion> versions;
        // Each child element counts as a version whatever its tag is called.
        for (const DOMElement* child : elementChildren(element)) {
            ModuleVersion version;
            version.id = getAttribute(child, "id", false);
            version.value = transcode_to_num(getAttribute(child, "value", false));
            version.weight = transcode_to_num(getAttribute(child, "weight", false));
            versions.push_back(version);
        }
        // Ids are not checked for duplicates. A second module with the same id is stored and
        // appears in getModules, but getModuleById stops at the first.
        _modules.emplace_back(id, cfg, std::move(versions));
    });
}

bool ProductDefinitionCatalogPrivate::parseServices(DOMDocument* document)
{
    return parseSection(document, ServicesPath, [this](const DOMElement* element) {
        Service service;
        service.id = getAttribute(element, "id", false);
        service.name = getAttribute(element, "name", false);
        for (const DOMElement* child : elementChildren(element)) {
            const std::string moduleId = getAttribute(child, "id", false);
            const std::string versionType = getAttribute(child, "versionType", true);
            // The first entry for a module id is kept and later ones are ignored. Entries are
            // ordered by id, so a service listing "url", "av" lite and "av" full holds "av" lite,
            // then "url".
            service.modules.emplace(moduleId, versionType);
        }
        _services.push_back(std::move(service));
    });
}

bool ProductDefinitionCatalogPrivate::parseProducts(DOMDocument* document)
{
    return parseSection(document, ProductsPath, [this](const DOMElement* element) {
        Product product;
        product.id = getAttribute(element, "id", false);
        product.name = getAttribute(element, "name", false);
        // The first child element is taken as the module list whatever its tag, and later siblings
        // are not read.
        const std::vector<const DOMElement*> sections = elementChildren(element);
        if (sections.empty()) {
            LOG4CPLUS_WARN(pdcLogger(), "No module inside Modules section of " << product.name);
        } else {
            for (const DOMElement* child : elementChildren(sections.front())) {
                ProductModule module;
                module.id = getAttribute(child, "id", false);
                module.versionType = getAttribute(child, "versionType", true);
                // The comparison is exact: "True", "1" or a missing attribute all leave the module
                // unmanaged.
                module.managed = getAttribute(child, "managed", true) == "true";
                product.modules.push_back(module);
            }
        }
        // A product without modules is stored too, so its name can still be looked up.
        _products.push_back(std::move(product));
    });
}

// The first module with the id decides the outcome, even if a later duplicate has the wanted
// version. An empty version type copies the module with all its versions; otherwise the copy holds
// just the matching one. On false, out is left untouched; a missing version is logged, an unknown
// module id is not.
bool ProductDefinitionCatalogPrivate::getModuleById(Module& out, const std::string& moduleId,
                                                    const std::string& versionType) const
{
    for (const auto& module : _modules) {
        if (module.id() != moduleId)
            continue;
        if (versionType.empty()) {
            out = module;
            return true;
        }
        if (const ModuleVersion* version = module.findVersion(versionType)) {
            out = Module(module.id(), module.cfg(), {*version});
            return true;
        }
        LOG4CPLUS_ERROR(pdcLogger(),
                        "Version type " << versionType << " for module " << moduleId << " not found.");
        return false;
    }
    return false;
}

ModulesVector ProductDefinitionCatalogPrivate::getModules() const
{
    return _modules;
}

// Entries that cannot be resolved are left out, so an empty result may come from a known service;
// only an unknown one gets the "not found in pdc" message.
ModulesVector ProductDefinitionCatalogPrivate::getModulesForService(const std::string& serviceId) const
{
    ModulesVector result;
    for (const auto& service : _services) {
        if (service.id != serviceId)
            continue;
        for (const auto& [moduleId, versionType] : service.modules) {
            Module module;
            if (getModuleById(module, moduleId, versionType))
                result.push_back(std::move(module));
        }
        return result;
    }
    LOG4CPLUS_ERROR(pdcLogger(), "Service " << serviceId << " not found in pdc.");
    return result;
}

ModulesVector ProductDefinitionCatalogPrivate::getModulesForProduct(const std::string& productId,
                                                                    bool managedOnly) const
{
    ModulesVector result;
    for (const auto& product : _products) {
        if (product.id != productId)
            continue;
        for (const auto& entry : product.modules) {
            Module module;
            // The lookup runs before the managed check, so a missing version is logged even for an
            // entry that managedOnly would drop.
            if (getModuleById(module, entry.id, entry.versionType) && (entry.managed || !managedOnly))
                result.push_back(std::move(module));
        }
        return result;
    }
    LOG4CPLUS_ERROR(pdcLogger(), "Product " << productId << " not found in pdc.");
    return result;
}

// Ids are compared as text, so "00" does not match "0". An unknown id gives an empty string and a
// message; a product stored without a name gives an empty string silently.
std::string ProductDefinitionCatalogPrivate::getProductName(const std::string& productId) const
{
    for (const auto& product : _products) {
        if (product.id == productId)
            return product.name;
    }
    LOG4CPLUS_ERROR(pdcLogger(), "Error cannot get product name for product id " << productId);
    return {};
}

// The pointer refers to the shared static catalog, which the facade does not own and must not
// delete. Creating a facade loads nothing.
ProductDefinitionCatalog::ProductDefinitionCatalog() : _d(&ProductDefinitionCatalogPrivate::theCatalog()) {}

void ProductDefinitionCatalog::loadFromInternalDB(XMLCatalog::XMLCatalogStorage& catalogs)
{
    _d->loadFromInternalDB(catalogs);
}

void ProductDefinitionCatalog::loadFromFile(const std::string& path)
{
    _d->loadFromFile(path);
}

void ProductDefinitionCatalog::loadFromMem(const std::string& document)
{
    _d->loadFromMem(document);
}

void ProductDefinitionCatalog::clear()
{
    _d->clear();
}

ModulesVector ProductDefinitionCatalog::getModules() const
{
    return _d->getModules();
}

ModulesVector ProductDefinitionCatalog::getModulesForService(const std::string& serviceId) const
{
    return _d->getModulesForService(serviceId);
}

ModulesVector ProductDefinitionCatalog::getModulesForProduct(const std::string& productId, bool managedOnly) const
{
    return _d->getModulesForProduct(productId, managedOnly);
}

std::string ProductDefinitionCatalog::getProductName(const std::string& productId) const
{
    return _d->getProductName(productId);
}

} // namespace Tivor::PDC
