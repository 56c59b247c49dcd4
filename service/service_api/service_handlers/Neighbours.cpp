#include "Neighbours.h"

#include <Tivor/AutoDiagnostics.h>
#include <Tivor/Configuration/ConfigurationManager.h>

#include <atomic>

namespace Tivor::ServiceAPI::Neighbours {

namespace {

std::atomic<Configuration::IConfigurationManager*> configurationInUse{nullptr};
std::atomic<AutoDiagnostics*> autoDiagnosticsInUse{nullptr};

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

AutoDiagnostics& autoDiagnostics()
{
    AutoDiagnostics* diagnostics = autoDiagnosticsInUse.load();
    return diagnostics != nullptr ? *diagnostics : AutoDiagnostics::instance();
}

void setAutoDiagnostics(AutoDiagnostics* diagnostics)
{
    autoDiagnosticsInUse.store(diagnostics);
}

} // namespace Tivor::ServiceAPI::Neighbours
