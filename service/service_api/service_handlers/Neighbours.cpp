#include "Neighbours.h"

#include <Tivor/Configuration/ConfigurationManager.h>

#include <atomic>

namespace Tivor::ServiceAPI::Neighbours {

namespace {

std::atomic<Configuration::IConfigurationManager*> configurationInUse{nullptr};

} // namespace

Configuration::IConfigurationManager& configuration()
{
    Configuration::IConfigurationManager* manager = configurationInUse.load();
    return manager != nullptr ? *manager : Configuration::ConfigurationManager::instance();
}

void setConfiguration(Configuration::IConfigurationManager* manager)
{
    configurationInUse.store(manager);
}

} // namespace Tivor::ServiceAPI::Neighbours
