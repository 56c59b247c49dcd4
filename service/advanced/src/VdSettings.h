#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Tivor::Configuration {
class ConfigurationManager;
}

namespace Tivor::Verdane {

// The seven settings the module reads on interception paths, cached for the whole process.
// Each is read and written whole, without a lock; the product version is swapped atomically.
struct VdSettings {
    std::atomic<bool> moduleEnabled{true};
    std::atomic<bool> md5Enabled{false};
    std::atomic<bool> sendFileEnabled{false};
    std::atomic<uint64_t> md5MaxSize{0};
    std::atomic<uint64_t> sendMaxSizeKb{51200};
    std::atomic<std::shared_ptr<const std::string>> productVersion{std::make_shared<const std::string>()};
    std::atomic<bool> advancedEnabled{false};

    // The process's cache, loaded by whoever holds the configuration: the task processor, at
    // its start and on every change of one of the cached keys. Until then it holds the defaults.
    static VdSettings& instance();
    static bool isCachedKey(const std::string& key);
    void load(const Configuration::ConfigurationManager& store);
};

} // namespace Tivor::Verdane
