/*
 * Keeps settings in line with a set of XML rules by running the rules again whenever a key they
 * depend on changes. initialize() subscribes to configuration events, loads and parses the rules,
 * collects their trigger keys and runs the first pass. Later, onConfigChanged() starts
 * runTransaction() for a trigger key, and passes repeat until none is pending. _mutex guards the
 * trigger keys and the transaction state but is not held while rules run. Copying settings between
 * profiles and updating the product name work apart from the rules.
 */
#include "Tivor/PBM/ProductBehaviorManager.h"

#include "Tivor/PBM/Expression.h"
#include "Tivor/PBM/ExpressionEvaluator.h"
#include "Tivor/PBM/ExpressionFactory.h"
#include "Tivor/PBM/RulesParser.h"
#include "Tivor/PDC/ProductDefinitionCatalog.h"
#include "Tivor/XMLCatalog/XMLCatalogStorage.h"
#include "Tivor/Configuration/ConcurrentDelegate.h"

#include <Poco/NumberFormatter.h>
#include <Poco/Timestamp.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <sstream>
#include <stdexcept>
#include <typeinfo>

namespace Tivor {

using Configuration::ConfigurationManager;
using Configuration::IConfigurationManager;

namespace {

log4cplus::Logger pbmLogger()
{
    static const log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("PBM"));
    return logger;
}

// The accessor is shared by all managers in the process, so it has a mutex of its own instead of
// using an instance's.
std::mutex g_accessorMutex;
ProductBehaviorManager::CatalogAccessor g_catalogAccessor;

// Settings that onConfigChangedProfile() copies as booleans. A key of another type needs its own
// branch there, as the depth key has.
const std::set<std::string> CopiedBoolKeys = {
    "engine.fs.analyze.archive.content.enable",
    "engine.fs.detect.pup.enable",
    "adm.file.asktouser.enable",
};
const std::string CopiedDepthKey = "engine.fs.analyze.archive.max.depth.level";

using KeyDelegate = ConcurrentDelegate<ProductBehaviorManager, const std::string>;
using ProfileKeyDelegate = ConcurrentDelegate<ProductBehaviorManager, const ConfigurationManager::ProfileKey>;

} // namespace

ProductBehaviorManager::ProductBehaviorManager(ConfigurationManager& configuration,
                                               XMLCatalog::XMLCatalogStorage& storage)
    : _configuration(configuration), _storage(storage)
{
}

ProductBehaviorManager::~ProductBehaviorManager()
{
    // Unsubscribing comes before the rules are deleted, because a notification could start a pass
    // over them. Delegates built from the same object and method stand for the ones added in
    // initialize().
    if (_subscribed) {
        _configuration.configChanged -= KeyDelegate(this, &ProductBehaviorManager::onConfigChanged);
        _configuration.profileKeyChanged -= ProfileKeyDelegate(this, &ProductBehaviorManager::onConfigChangedProfile);
    }
    // The factory handed these over as raw pointers, so the manager has to delete them.
    for (PBM::Expression* rule : _rules)
        delete rule;
    _evaluator.reset();
    _factory.reset();
}

void ProductBehaviorManager::setCatalogAccessor(CatalogAccessor accessor)
{
    std::lock_guard lock(g_accessorMutex);
    g_catalogAccessor = std::move(accessor);
}

bool ProductBehaviorManager::isInitialized() const
{
    std::lock_guard lock(_mutex);
    return _initialized;
}

std::set<std::string> ProductBehaviorManager::triggerKeys() const
{
    std::lock_guard lock(_mutex);
    return _triggerKeys;
}

bool ProductBehaviorManager::initialize()
{
    if (isInitialized()) {
        LOG4CPLUS_WARN(pbmLogger(), "Product Behavior Manager already initialized");
        return false;
    }
    try {
        // The subscription stays in place after a failed attempt; the flag keeps a retry from
        // subscribing a second time.
        if (!_subscribed) {
            _configuration.configChanged += KeyDelegate(this, &ProductBehaviorManager::onConfigChanged);
            _configuration.profileKeyChanged +=
                ProfileKeyDelegate(this, &ProductBehaviorManager::onConfigChangedProfile);
            _subscribed = true;
        }

        std::string rules;
        // These two failures are only logged. If rules is still empty afterwards, the factory
        // constructor throws on the empty text and the catch blocks below end the attempt.
        if (!_storage.connectDb(nullptr))
            LOG4CPLUS_ERROR(pbmLogger(), "XML Catalog DB is not available");
        if (!_storage.getXMLCatalog(XMLCatalog::CATALOG_BEHAVIOR_RULES, rules))
            LOG4CPLUS_ERROR(pbmLogger(), "PBM XML is not available");

        auto evaluator = std::make_unique<PBM::ExpressionEvaluator>(_configuration);
        auto factory = std::make_unique<PBM::ExpressionFactory>(rules);
        std::vector<PBM::Expression*> expressions = factory->getExpresions();
        _rules = expressions;
        _definitions = factory->getDefinitions();
        _evaluator = std::move(evaluator);
        _factory = std::move(factory);

        // A first walk over the tree with a visitor that gathers keys; the evaluator walks the
        // same tree in refreshConfig().
        PBM::RulesParser parser(_configuration);
        for (PBM::Expression* rule : _rules)
            rule->accept(parser);
        const std::set<std::string> keys = parser.getRulesDependentConfigs();
        std::ostringstream line;
        for (const auto& key : keys)
            line << key << ", ";
        LOG4CPLUS_DEBUG(pbmLogger(), "PBM update trigger keys: " << line.str());

        {
            // Both values must be set before runTransaction(): refreshConfig() refuses to run
            // while the flag is false, and changes made by the first pass are noticed only if
            // their keys are already known.
            std::lock_guard lock(_mutex);
            _triggerKeys = keys;
            _initialized = true;
        }
        updateProductName();
        runTransaction();
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(pbmLogger(), "Product Behavior Manager was not initialized exeption: " << e.what());
    } catch (...) {
        // Xerces exceptions do not derive from std::exception, so a document that is not
        // well-formed ends here, without a reason in the log.
        LOG4CPLUS_ERROR(pbmLogger(), "Product Behavior Manager was not initialized");
    }
    return isInitialized();
}

void ProductBehaviorManager::refreshConfig()
{
    if (!isInitialized()) {
        LOG4CPLUS_ERROR(pbmLogger(), "Product Behavior Manager is not initialized");
        return;
    }
    // Tenths of a microsecond since 1582-10-15, as the rules compare times.
    _definitions["CURRENT_TIME"] = Poco::NumberFormatter::format(Poco::Timestamp().utcTime());
    // Handed over again for each pass because the time has moved on; the rules of one pass share
    // one value.
    _evaluator->setDefinitions(_definitions);
    // A rule that throws ends the pass: later rules are skipped and earlier writes stay. The
    // exception stops here, so runTransaction() can still reset its state.
    try {
        for (PBM::Expression* rule : _rules)
            rule->accept(*_evaluator);
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(pbmLogger(), "Error while runing rules: \"" << e.what() << "\" exeption type : "
                                                                   << typeid(e).name());
    } catch (...) {
        LOG4CPLUS_ERROR(pbmLogger(), "Error while runing rules");
    }
}

// Runs passes until one finishes with nothing pending. For example, a change of key A starts pass
// one, a rule there writes trigger key B, onConfigChanged() sets _pending, and pass two follows;
// if that changes no trigger key, the loop ends.
void ProductBehaviorManager::runTransaction()
{
    std::unique_lock lock(_mutex);
    // onConfigChanged() releases the mutex before calling, so another thread may have started a
    // transaction meanwhile. The request is then left for that one to pick up.
    if (_running) {
        _pending = true;
        return;
    }
    _running = true;
    _transactionThread = std::this_thread::get_id();
    while (_pending) {
        _pending = false;
        // Rules write configuration, and the notification comes back into onConfigChanged(), which
        // takes this mutex. Holding it during the pass would block that call and writers on other
        // threads.
        lock.unlock();
        refreshConfig();
        lock.lock();
    }
    _transactionKeys.clear();
    _running = false;
    _transactionThread = {};
    // Left true between transactions so that the next call enters the loop; with false it would
    // return without a pass.
    _pending = true;
}

void ProductBehaviorManager::onConfigChanged(const std::string& key)
{
    std::unique_lock lock(_mutex);
    if (_triggerKeys.count(key) != 0) {
        const bool ownThread = _running && _transactionThread == std::this_thread::get_id();
        // The set lasts through all passes of a transaction, which stops rules that keep changing
        // each other's keys. A second change made by the running thread throws, and the exception
        // travels back through the rule's write to refreshConfig(). A repeat from another thread
        // is no sign of such a loop and only asks for a further pass.
        if (!_transactionKeys.insert(key).second && ownThread)
            throw std::runtime_error("Config key: \"" + key + "\" updated twice during one transaction");
        if (_running) {
            // A nested change, or one from another thread: the running transaction takes it
            // up in a further pass.
            _pending = true;
            return;
        }
        lock.unlock();
        runTransaction();
        return;
    }
    // Released first because updateProductName() writes configuration, which can lead back into
    // this handler.
    lock.unlock();
    if (key == "product.id")
        updateProductName();
}

void ProductBehaviorManager::updateProductName() const
{
    const Poco::UInt64 id = _configuration.getUInt64(IConfigurationManager::PROFILE_DEFAULT, "product.id", false);
    CatalogAccessor accessor;
    {
        // Copied under the lock but called outside it, so an accessor may itself call
        // setCatalogAccessor() without a deadlock.
        std::lock_guard lock(g_accessorMutex);
        accessor = g_catalogAccessor;
    }
    PDC::ProductDefinitionCatalog* catalog = accessor ? accessor() : nullptr;
    PDC::ProductDefinitionCatalog own;
    // The local catalog answers when no accessor is set or when it returns null.
    const std::string name = (catalog != nullptr ? catalog : &own)->getProductName(std::to_string(id));
    _configuration.setString(IConfigurationManager::PROFILE_DEFAULT, "product.name", name, false, false);
    LOG4CPLUS_DEBUG(pbmLogger(), "Updated product name to value " << name);
}

void ProductBehaviorManager::onConfigChangedProfile(const ConfigurationManager::ProfileKey& profileKey)
{
    // This check also ends the recursion: the copies below go to two other profiles, and their
    // notifications return here at once.
    if (profileKey.profile != IConfigurationManager::PROFILE_PERMANENT_PROTECTION)
        return;
    const std::string& key = profileKey.key;
    LOG4CPLUS_INFO(pbmLogger(), "PBM RULE: permanent_protection profile rule: " << key);
    if (CopiedBoolKeys.count(key) != 0) {
        const bool value = _configuration.getBool(IConfigurationManager::PROFILE_PERMANENT_PROTECTION, key, false);
        _configuration.setBool(IConfigurationManager::PROFILE_ON_ACCESS, key, value, false, false);
        _configuration.setBool(IConfigurationManager::PROFILE_ON_EXEC, key, value, false, false);
    } else if (key == CopiedDepthKey) {
        const Poco::UInt64 value =
            _configuration.getUInt64(IConfigurationManager::PROFILE_PERMANENT_PROTECTION, key, false);
        _configuration.setUInt64(IConfigurationManager::PROFILE_ON_ACCESS, key, value, false, false);
        _configuration.setUInt64(IConfigurationManager::PROFILE_ON_EXEC, key, value, false, false);
    }
}

} // namespace Tivor
