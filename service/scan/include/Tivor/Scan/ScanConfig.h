#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Tivor {

// What one on-demand scan walks, what it leaves out, where it came from and its options.
// A value: the job and each of its walks hold their own copy.
class ScanConfig {
public:
    using StringList = std::vector<std::string>;
    using Options = std::map<std::string, bool>;

    // Who started a scan.
    static constexpr int32_t OriginScheduler = 1;
    static constexpr int32_t OriginClient = 2;
    static constexpr int32_t OriginQuarantine = 3;

    ScanConfig() = default;
    // mountInfoPath: where the network mounts are read from when "scan_network_drives" is not
    // set; empty for the system's.
    ScanConfig(StringList paths, StringList excludedPaths, StringList excludedInternalPaths,
               StringList excludedExtensions, int32_t scanOrigin, int32_t scanType, std::string scanName,
               Options options, const std::string& mountInfoPath = {});

    const StringList& getPaths() const { return _paths; }
    const StringList& getExcludedPaths() const { return _excludedPaths; }
    const StringList& getExcludedInternalPaths() const { return _excludedInternalPaths; }
    const StringList& getExcludedNetworkMounts() const { return _excludedNetworkMounts; }
    const StringList& getExcludedExtensions() const { return _excludedExtensions; }
    const Options& getOptions() const { return _options; }
    int32_t getScanOrigin() const { return _scanOrigin; }
    int32_t getScanType() const { return _scanType; }
    const std::string& getScanName() const { return _scanName; }
    bool getPendingShutdown() const { return _pendingShutdown; }
    bool setPendingShutdown(bool value)
    {
        _pendingShutdown = value;
        return true;
    }

    // A missing option reads false.
    bool option(const std::string& name) const;

    void loadExcludedNetworkMountsList(const std::string& mountInfoPath = {});
    void print() const;

private:
    StringList _paths;
    StringList _excludedPaths;
    StringList _excludedInternalPaths;
    StringList _excludedNetworkMounts;
    StringList _excludedExtensions;
    bool _pendingShutdown = false;
    int32_t _scanOrigin = 0;
    int32_t _scanType = 0;
    std::string _scanName;
    Options _options;
};

} // namespace Tivor
