#pragma once

// A data folder with the shipped secrets, a configuration manager over its
// etc/hx_service.conf and a catalog store connected to a fresh catalog database in it.

#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Storage/Storage.h"
#include "Tivor/XMLCatalog/XMLCatalogStorage.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace hx::test {

using Tivor::Configuration::ConfigurationManager;
using Tivor::Configuration::IConfigurationManager;
constexpr auto P0 = IConfigurationManager::PROFILE_DEFAULT;

class RulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        makeDataFolder(dir.path());
        secrets = std::make_unique<Tivor::SecretStore>(dir / "etc/hx_secrets.json");
        configuration = std::make_unique<ConfigurationManager>(*secrets);
        configuration->setConfigPath(dir / "etc/hx_service.conf");
        storage = std::make_unique<Tivor::Storage>("test-key-1");
        catalogs = std::make_unique<Tivor::XMLCatalog::XMLCatalogStorage>(*storage);
    }

    // Creates the catalog database and connects the store to it.
    void connectCatalogs()
    {
        const std::string db = dir / "etc/xml_catalog.db";
        ASSERT_TRUE(catalogs->createEmptyDb(db.c_str()));
        ASSERT_TRUE(catalogs->connectDb(db.c_str()));
    }

    void storeCatalog(int id, const std::string& xml)
    {
        ASSERT_TRUE(catalogs->addXMLCatalogFromBuffer(id, reinterpret_cast<const unsigned char*>(xml.data()),
                                                      static_cast<int>(xml.size())));
    }

    TempDir dir;
    std::unique_ptr<Tivor::SecretStore> secrets;
    std::unique_ptr<ConfigurationManager> configuration;
    std::unique_ptr<Tivor::Storage> storage;
    std::unique_ptr<Tivor::XMLCatalog::XMLCatalogStorage> catalogs;
};

} // namespace hx::test
