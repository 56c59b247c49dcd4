#pragma once

// The decision tree's cache over the process's configuration manager, as the service's roof
// makes one, for the tests, benchmarks and tools that walk trees without the service.

#include "Tivor/BLLibrary/ConfigurationCache.h"
#include "Tivor/Configuration/ConfigurationManager.h"

namespace Tivor::BLLibrary::Testing {

inline ConfigurationCache& processConfigurationCache()
{
    static ConfigurationCache cache(Configuration::ConfigurationManager::instance());
    return cache;
}

} // namespace Tivor::BLLibrary::Testing
