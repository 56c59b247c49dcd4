#pragma once

// An update manager for tests that only need one to exist, for what listens to its
// signature-update event (the verdict cache, the quarantine): the installation's settings over
// the process's secrets, never initialized, so no store is opened and no timer runs.

#include "Tivor/Base/SecretStore.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Storage/Storage.h"
#include "Tivor/UpdateManager/UpdateManager.h"

#include <memory>

namespace Tivor::Testing {

inline std::unique_ptr<UpdateManager::UpdateManager> unstartedUpdateManager(
    Configuration::ConfigurationManager& configuration)
{
    static Storage storage(SecretStore::instance());
    return std::make_unique<UpdateManager::UpdateManager>(configuration, storage, SecretStore::instance(),
                                                          UpdateManager::UpdateManager::Settings::installed());
}

} // namespace Tivor::Testing
