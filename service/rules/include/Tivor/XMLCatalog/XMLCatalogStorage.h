#pragma once

#include <Poco/Mutex.h>

#include <string>

struct sqlite3;

namespace Tivor {
class Storage;
}

namespace Tivor::XMLCatalog {

// Catalog numbers of the documents kept in the catalog database.
enum CatalogId : int {
    CATALOG_DECISION_TREE = 1,
    CATALOG_BEHAVIOR_RULES = 2,
    CATALOG_PRODUCT_DEFINITION = 3,
};

// The XML catalogs of the product (decision tree, behaviour rules, product definition),
// kept as blobs in the encrypted database etc/xml_catalog.db. The service only reads it:
// the database comes from provisioning. Reads and writes share the one connection, which
// SQLite serializes (Storage opens it in full-mutex mode).
class XMLCatalogStorage {
public:
    // The service's store, over the process's database helper; built by the service's wiring.
    static XMLCatalogStorage& instance();

    explicit XMLCatalogStorage(Storage& storage);
    ~XMLCatalogStorage();
    XMLCatalogStorage(const XMLCatalogStorage&) = delete;
    XMLCatalogStorage& operator=(const XMLCatalogStorage&) = delete;

    // The path given, or <data>/etc/xml_catalog.db when null.
    std::string generatePath(const char* path) const;
    // Creates the database file with its table (0600); leaves the connection alone.
    bool createEmptyDb(const char* path);
    // Opens the existing database once; later calls keep the first connection.
    bool connectDb(const char* path);

    // The newest stored document of the catalog. True with xml unchanged when there is none.
    bool getXMLCatalog(int id, std::string& xml) const;
    // Appends a row holding size bytes at data as catalog id.
    bool addXMLCatalogFromBuffer(int id, const unsigned char* data, int size) const;
    // Appends a row holding the whole file; false without a message when it cannot be read.
    bool addXMLCatalogFromFile(int id, const char* filePath) const;
    // Writes the catalog to the log at DEBUG.
    void printXMLCatalog(int id) const;

    static const std::string& initialTable();

private:
    Storage& _storage;
    Poco::Mutex _mutex;
    bool _connected = false;
    sqlite3* _db = nullptr;
};

} // namespace Tivor::XMLCatalog
