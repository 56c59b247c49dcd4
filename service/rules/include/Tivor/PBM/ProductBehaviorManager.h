#pragma once

#include "Tivor/Configuration/ConfigurationManager.h"

#include <Poco/SingletonHolder.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Tivor {

namespace PBM {
class Expression;
class ExpressionEvaluator;
class ExpressionFactory;
} // namespace PBM

namespace PDC {
class ProductDefinitionCatalog;
}

namespace XMLCatalog {
class XMLCatalogStorage;
}

// Owner of the product behaviour rules (catalog 2): runs them at start-up and again,
// pass after pass, whenever a key that their conditions read changes; keeps "product.name"
// in step with "product.id"; copies four scanning settings of the permanent_protection
// profile to on_access and on_exec.
//
// A transaction runs on the thread whose change started it, and that thread's nested
// changes fold into it. Changes of trigger keys from other threads while it runs fold in as
// well (a further pass is due) and return as soon as their value is stored.
class ProductBehaviorManager {
public:
    // Gives the running application's product definition catalog; unset (or null) means
    // a facade of the manager's own, which sees the same single catalog.
    using CatalogAccessor = std::function<PDC::ProductDefinitionCatalog*()>;

    // The service's one manager, built by its composition root.
    static ProductBehaviorManager& instance();

    // Both must outlive it.
    ProductBehaviorManager(Configuration::ConfigurationManager& configuration,
                           XMLCatalog::XMLCatalogStorage& storage);
    ~ProductBehaviorManager();
    ProductBehaviorManager(const ProductBehaviorManager&) = delete;
    ProductBehaviorManager& operator=(const ProductBehaviorManager&) = delete;

    static void setCatalogAccessor(CatalogAccessor accessor);

    bool initialize();
    // One pass over the rules; run by runTransaction.
    void refreshConfig();
    void updateProductName() const;
    void onConfigChanged(const std::string& key);
    void onConfigChangedProfile(const Configuration::ConfigurationManager::ProfileKey& profileKey);
    // Runs passes while one is due, unless a transaction is already running.
    void runTransaction();

    bool isInitialized() const;
    std::set<std::string> triggerKeys() const;

private:
    Configuration::ConfigurationManager& _configuration;
    XMLCatalog::XMLCatalogStorage& _storage;
    bool _subscribed = false;

    // Guards the four flags and key sets below.
    mutable std::mutex _mutex;
    bool _initialized = false;
    bool _running = false;
    bool _pending = true;
    std::thread::id _transactionThread;
    std::set<std::string> _triggerKeys;
    std::set<std::string> _transactionKeys;

    // Built once by initialize; used only by the thread that runs a transaction.
    std::unique_ptr<PBM::ExpressionEvaluator> _evaluator;
    std::unique_ptr<PBM::ExpressionFactory> _factory;
    std::vector<PBM::Expression*> _rules;
    std::map<std::string, std::string> _definitions;
};

} // namespace Tivor
