/*
 * Settles at construction what a scan covers and leaves out, and afterwards only reads it. The
 * constructor takes over the lists, strips the leading dot from the excluded extensions and,
 * unless the option scan_network_drives is on, asks the system for the network mounts and keeps
 * them as further exclusions. Options are looked up by name, and print writes the settled values
 * to the log at debug level.
 */
#include "Tivor/Scan/ScanConfig.h"

#include "Tivor/Base/LogText.h"
#include "Tivor/Util/SystemInfo.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <sstream>

namespace Tivor {

namespace {

log4cplus::Logger logger()
{
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("scan"));
}

// Each entry is followed by ", ", the last one too, so "a" and "b" give "a, b, "; an empty list
// gives an empty text.
std::string joined(const ScanConfig::StringList& list)
{
    std::string text;
    for (const auto& entry : list) {
        text += logSafe(entry) + ", ";
    }
    return text;
}

} // namespace

ScanConfig::ScanConfig(StringList paths, StringList excludedPaths, StringList excludedInternalPaths,
                       StringList excludedExtensions, int32_t scanOrigin, int32_t scanType, std::string scanName,
                       Options options, const std::string& mountInfoPath)
    : _paths(std::move(paths)), _excludedPaths(std::move(excludedPaths)),
      _excludedInternalPaths(std::move(excludedInternalPaths)), _excludedExtensions(std::move(excludedExtensions)),
      _scanOrigin(scanOrigin), _scanType(scanType), _scanName(std::move(scanName)), _options(std::move(options))
{
    // Only one dot goes: ".txt" becomes "txt" and "..txt" becomes ".txt". The empty check comes
    // first because front() on an empty string is undefined.
    for (auto& extension : _excludedExtensions) {
        if (!extension.empty() && extension.front() == '.') {
            extension.erase(0, 1);
        }
    }
    // The lookup needs _options, which the initialiser list has filled by now.
    if (!option("scan_network_drives")) {
        loadExcludedNetworkMountsList(mountInfoPath);
    }
}

// A name that was not given counts as false, just like one given as false.
bool ScanConfig::option(const std::string& name) const
{
    const auto found = _options.find(name);
    return found != _options.end() && found->second;
}

void ScanConfig::loadExcludedNetworkMountsList(const std::string& mountInfoPath)
{
    // An empty path means the default mount table; another path lets a caller supply its own.
    _excludedNetworkMounts = mountInfoPath.empty() ? Util::SystemInfo::networkMountsList()
                                                   : Util::SystemInfo::networkMountsList(mountInfoPath);
    for (auto& mount : _excludedNetworkMounts) {
        if (!mount.empty() && mount.back() == '/') {
            mount.pop_back();
        }
        LOG4CPLUS_TRACE(logger(), "Excluding network-mounted path: \"" << logSafe(mount) << "\"");
    }
}

void ScanConfig::print() const
{
    const auto log = logger();
    // Returning early spares the work of building the options text, which happens outside the log
    // macros.
    if (!log.isEnabledFor(log4cplus::DEBUG_LOG_LEVEL)) {
        return;
    }
    LOG4CPLUS_DEBUG(log, "StartScan with CONFIG:");
    LOG4CPLUS_DEBUG(log, "    PATHs: " << joined(_paths));
    LOG4CPLUS_DEBUG(log, "    ExcludedPaths: " << joined(_excludedPaths));
    LOG4CPLUS_DEBUG(log, "    ExcludedInternalPaths:" << joined(_excludedInternalPaths));
    LOG4CPLUS_DEBUG(log, "    ExcludedExtensions: " << joined(_excludedExtensions));
    LOG4CPLUS_DEBUG(log, "    ExcludedNetworkMounts: " << joined(_excludedNetworkMounts));
    LOG4CPLUS_DEBUG(log, "    ScanOrigin: " << _scanOrigin);
    LOG4CPLUS_DEBUG(log, "    ScanType:   " << _scanType);
    LOG4CPLUS_DEBUG(log, "    ScanName:   " << logSafe(_scanName));
    std::ostringstream options;
    for (const auto& [name, value] : _options) {
        options << name << " = " << (value ? 1 : 0) << "; ";
    }
    LOG4CPLUS_DEBUG(log, "    Options:    " << options.str());
}

} // namespace Tivor
