#pragma once

#include <Poco/Types.h>

#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMElement;
class DOMXPathResult;
XERCES_CPP_NAMESPACE_END

namespace Tivor::XMLCatalog {
class XMLCatalogStorage;
}

namespace Tivor::PDC {

struct ModuleVersion {
    std::string id;
    Poco::UInt32 value = 0;
    Poco::UInt32 weight = 0;
};

class Module {
public:
    Module() = default;
    Module(std::string id, std::string cfg, std::vector<ModuleVersion> versions)
        : _id(std::move(id)), _cfg(std::move(cfg)), _versions(std::move(versions))
    {
    }

    const std::string& id() const { return _id; }
    // The configuration key that stands for the module.
    const std::string& cfg() const { return _cfg; }
    const std::vector<ModuleVersion>& versions() const { return _versions; }
    // The first version of that type, or null.
    const ModuleVersion* findVersion(const std::string& versionType) const;

private:
    std::string _id;
    std::string _cfg;
    std::vector<ModuleVersion> _versions;
};

using ModulesVector = std::vector<Module>;

struct Service {
    std::string id;
    std::string name;
    // Module id → version type (may be empty); the first entry of an id stays.
    std::map<std::string, std::string> modules;
};

struct ProductModule {
    std::string id;
    std::string versionType;
    bool managed = false;
};

struct Product {
    std::string id;
    std::string name;
    std::list<ProductModule> modules;
};

// The product's modules, services and products, read from the product definition catalog
// (catalog 3 of the XML catalog database). Loads append to the lists; they are meant to
// happen before readers start.
class ProductDefinitionCatalogPrivate {
public:
    ProductDefinitionCatalogPrivate();
    ~ProductDefinitionCatalogPrivate();
    ProductDefinitionCatalogPrivate(const ProductDefinitionCatalogPrivate&) = delete;
    ProductDefinitionCatalogPrivate& operator=(const ProductDefinitionCatalogPrivate&) = delete;

    void loadFromInternalDB(XMLCatalog::XMLCatalogStorage& catalogs);
    void loadFromFile(const std::string& path);
    void loadFromMem(const std::string& document);
    void clear();

    ModulesVector getModules() const;
    ModulesVector getModulesForService(const std::string& serviceId) const;
    ModulesVector getModulesForProduct(const std::string& productId, bool managedOnly) const;
    std::string getProductName(const std::string& productId) const;
    bool getModuleById(Module& out, const std::string& moduleId, const std::string& versionType) const;

    // The process's one catalog.
    static ProductDefinitionCatalogPrivate& theCatalog();

private:
    bool parseCatalogFromFile(const std::string& path);
    bool parseCatalogFromMem(const std::string& document);
    bool parseDocument(xercesc::DOMDocument* document);
    // Runs read on every element at path, in document order; false when the path cannot be evaluated.
    bool parseSection(xercesc::DOMDocument* document, const std::string& path,
                      const std::function<void(const xercesc::DOMElement*)>& read);
    bool parseModules(xercesc::DOMDocument* document);
    bool parseServices(xercesc::DOMDocument* document);
    bool parseProducts(xercesc::DOMDocument* document);
    bool evaluate(xercesc::DOMDocument* document, xercesc::DOMXPathResult*& result,
                  const std::string& path) const;

    ModulesVector _modules;
    std::list<Service> _services;
    std::list<Product> _products;
};

// A handle on the process's one catalog: every facade sees the same lists, and making,
// copying or dropping one changes nothing.
class ProductDefinitionCatalog {
public:
    ProductDefinitionCatalog();

    void loadFromInternalDB(XMLCatalog::XMLCatalogStorage& catalogs);
    void loadFromFile(const std::string& path);
    void loadFromMem(const std::string& document);
    void clear();

    ModulesVector getModules() const;
    ModulesVector getModulesForService(const std::string& serviceId) const;
    ModulesVector getModulesForProduct(const std::string& productId, bool managedOnly) const;
    std::string getProductName(const std::string& productId) const;

private:
    ProductDefinitionCatalogPrivate* _d;
};

} // namespace Tivor::PDC
