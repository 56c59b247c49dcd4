#include "HxUpgrader.h"

#include <Tivor/Base/AppDataPath.h>
#include <Tivor/Base/InstanceLock.h>
#include <Tivor/Base/Logger.h>
#include <Tivor/Base/SecretStore.h>
#include <Tivor/Configuration/ConfigurationManager.h>
#include <Tivor/Storage/Storage.h>
#include <Tivor/UpdateManager/UpdateManager.h>

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Util/Option.h>
#include <Poco/Util/OptionCallback.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <exception>
#include <memory>

namespace Tivor {

namespace {

log4cplus::Logger toolLogger()
{
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("hx_upgrader"));
}

// With its trailing slash.
std::string dataFolder()
{
    std::string folder = AppDataPath::GetAppDataPath().toString();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// The service's single-instance lock, held from before the configuration store exists until
// the process ends: the store writes the import from its destructor at exit, so the lock must
// be released after that, never when the job returns. A service started meanwhile finds the
// folder taken and touches nothing.
const InstanceLock& serviceLock()
{
    static const InstanceLock lock(dataFolder());
    return lock;
}

} // namespace

void HxUpgrader::defineOptions(Poco::Util::OptionSet& options)
{
    Poco::Util::Application::defineOptions(options);
    options.addOption(Poco::Util::Option("import", "i", "import configuration from file")
                          .required(false)
                          .repeatable(false)
                          .argument("path", true)
                          .callback(Poco::Util::OptionCallback<HxUpgrader>(this, &HxUpgrader::handleConfig)));
    options.addOption(Poco::Util::Option("reset-sigs-db", "S", "reset all signature files in the db to pending for update")
                          .required(false)
                          .repeatable(false)
                          .callback(Poco::Util::OptionCallback<HxUpgrader>(this, &HxUpgrader::handleSigs)));
}

void HxUpgrader::handleConfig(const std::string&, const std::string& value)
{
    _importRequested = true;
    _importPath = value;
    stopOptionsProcessing();
}

void HxUpgrader::handleSigs(const std::string&, const std::string&)
{
    _resetRequested = true;
    stopOptionsProcessing();
}

int HxUpgrader::main(const std::vector<std::string>&)
{
    try {
        Logger& logger = Logger::instance();
        logger.init(0, nullptr);
        logger.setFileThreshold(60000);
        logger.setConsoleThreshold(40000);
        // init leaves every module logger off, which would hide the errors of the job.
        logger.setModulesLogLevel("config:4,storage:4,upd_strg:4,upd_mngr:4");
        if (_importRequested)
            importConfiguration();
        else if (_resetRequested)
            resetSignatures();
    } catch (const Poco::Exception& error) {
        // what() of a Poco exception is only its class's name.
        LOG4CPLUS_ERROR(toolLogger(), "Fatal error: caught unhandled exception - what() = " << error.message());
    } catch (const std::exception& error) {
        LOG4CPLUS_ERROR(toolLogger(), "Fatal error: caught unhandled exception - what() = " << error.what());
    } catch (...) {
        LOG4CPLUS_ERROR(toolLogger(), "Fatal error: caught unhandled exception");
    }
    return EXIT_OK;
}

void HxUpgrader::importConfiguration()
{
    // A running service holds its configuration in memory and saves it on every change, so
    // an import made beside it would be lost at its next save.
    const InstanceLock& lock = serviceLock();
    if (lock.state() == InstanceLock::State::Busy) {
        LOG4CPLUS_ERROR(toolLogger(), "hx_service is running; stop it before importing a configuration");
        return;
    }
    if (lock.state() != InstanceLock::State::Held) {
        LOG4CPLUS_ERROR(toolLogger(), lock.message());
        return;
    }
    const std::string path = config().getString("config.path", dataFolder() + "etc/hx_service.conf");
    auto& configuration = Configuration::ConfigurationManager::instance();
    configuration.setConfigPath(path);
    if (!Poco::File(path).exists())
        LOG4CPLUS_ERROR(toolLogger(), "Configuration file " << path << " does not exist");
    configuration.load();
    if (!configuration.importConfig(_importPath))
        LOG4CPLUS_ERROR(toolLogger(), "The configuration was not imported");
}

void HxUpgrader::resetSignatures()
{
    auto& secrets = SecretStore::instance();
    Storage storage(secrets);
    auto manager = UpdateManager::UpdateManager::storeOnly(storage, secrets, dataFolder());
    manager->initialize();
    manager->setSigsPending();
}

} // namespace Tivor
