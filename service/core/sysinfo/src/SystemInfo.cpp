/*
 * Gathers facts about the host: an id, the host name, interface addresses, the system's family and
 * release, and the mount points of network file systems. The id and the host name are kept in
 * process-wide strings once obtained, while the rest is read afresh on each call. The overloads
 * without a path hand the system's own file to those that take one.
 */
#include "Tivor/Util/SystemInfo.h"

#include "Tivor/QivapiClient/QivapiClient.h"
#include "Tivor/Platform/MountInfo.h"
#include "Tivor/Platform/OsRelease.h"

#include <Poco/Net/IPAddress.h>
#include <Poco/Net/NetworkInterface.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cstring>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace Tivor::Util {

namespace {

log4cplus::Logger logger()
{
    return log4cplus::Logger::getInstance("main");
}

// Guards both caches below. It stays locked while a missing value is fetched, so concurrent first
// callers wait instead of fetching it twice. It is not recursive: nothing called under it may call
// getMuid or getHostName.
std::mutex cacheMutex;
std::string muidCache;
std::string hostNameCache;

std::string macText(const Poco::Net::NetworkInterface::MACAddress& mac)
{
    std::string text;
    // Room for a colon, two hex digits and the terminator.
    char part[4];
    for (size_t i = 0; i < mac.size(); ++i) {
        std::snprintf(part, sizeof(part), i == 0 ? "%02x" : ":%02x", static_cast<unsigned>(mac[i]));
        text += part;
    }
    return text;
}

} // namespace

std::string SystemInfo::calculateMuid()
{
    char buffer[40] = {};
    uint32_t size = 36;
    if (Qivapi_GetConfigSystem(QIVAPI_SYSTEM_INFO_MUID, buffer, &size) != 0) {
        LOG4CPLUS_ERROR(logger(), "*** Error *** Getting MUID");
        return MuidFallback;
    }
    std::string muid(buffer, 36);
    LOG4CPLUS_DEBUG(logger(), "MUID = " << muid);
    return muid;
}

std::string SystemInfo::getMuid()
{
    std::lock_guard<std::mutex> lock(cacheMutex);
    // The fallback is cached like a real id, so after one failure the process keeps it and does
    // not ask again.
    if (muidCache.empty())
        muidCache = calculateMuid();
    return muidCache;
}

std::string SystemInfo::getHostName()
{
    std::lock_guard<std::mutex> lock(cacheMutex);
    // Empty means not known yet, so a failed gethostname is tried again on the next call.
    if (hostNameCache.empty()) {
        char name[256] = {};
        // The last byte is kept out of reach and stays zero, so even a name cut to fit is
        // terminated.
        if (::gethostname(name, sizeof(name) - 1) == 0)
            hostNameCache = name;
    }
    return hostNameCache;
}

SystemInfo::stringListPair SystemInfo::getNetworkInterfaces()
{
    using Poco::Net::IPAddress;
    using Poco::Net::NetworkInterface;
    stringListPair result;
    // The map is ordered by interface index.
    for (const auto& [index, interface] : NetworkInterface::map(true, true)) {
        (void)index;
        // An interface without a MAC address adds no IPv4 entry, but its IPv6 address is still
        // taken below.
        if (interface.supportsIPv4() && !interface.macAddress().empty()) {
            try {
                // The lookup that can throw comes before both pushes, so an interface without an
                // address adds to neither list.
                const std::string address = interface.firstAddress(IPAddress::IPv4).toString();
                result.second.push_back(address);
                result.first.push_back(address + "," + macText(interface.macAddress()));
            } catch (const Poco::Exception&) {
                // no IPv4 address after all
            }
        }
        if (interface.supportsIPv6()) {
            try {
                std::string address = interface.firstAddress(IPAddress::IPv6).toString();
                // Cuts off the zone, so "fe80::1%eth0" becomes "fe80::1". Without a '%', find
                // gives npos and the whole text is kept.
                result.second.push_back(address.substr(0, address.find('%')));
            } catch (const Poco::Exception&) {
                // no IPv6 address after all
            }
        }
    }
    return result;
}

SystemInfo::OSDescription SystemInfo::getOSInfo()
{
    return getOSInfo(Platform::OsReleasePath);
}

SystemInfo::OSDescription SystemInfo::getOSInfo(const std::string& osReleasePath)
{
    OSDescription description;
    utsname record{};
    if (::uname(&record) != 0)
        return description;
    description.uname = record;
    if (std::strcmp(record.sysname, "Linux") == 0) {
        const auto field = [&](const char* key) {
            const auto raw = Platform::osReleaseValue(key, osReleasePath);
            return raw ? Platform::unquote(*raw) : std::string();
        };
        const std::string id = field("ID");
        // Debian and what derives from it or from Ubuntu lay out the system as Ubuntu does.
        bool ubuntuLike = id == "ubuntu" || id == "debian";
        // ID_LIKE is a list separated by spaces and is compared word by word, so "ubuntu-ish" does
        // not count as "ubuntu".
        std::istringstream like(field("ID_LIKE"));
        for (std::string word; !ubuntuLike && like >> word;)
            ubuntuLike = word == "ubuntu" || word == "debian";
        // Only the ID itself makes a system family 1: one with ID_LIKE="rhel fedora" keeps the
        // default family, as does any other unmatched Linux.
        if (ubuntuLike)
            description.family = 2;
        else if (id == "fedora")
            description.family = 1;
        // This is the kernel release from uname, not the distribution's version.
        description.version = record.release;
    } else {
        description.family = 3;
    }
    return description;
}

SystemInfo::stringList SystemInfo::networkMountsList()
{
    return networkMountsList("/proc/self/mountinfo");
}

SystemInfo::stringList SystemInfo::networkMountsList(const std::string& mountInfoPath)
{
    stringList mounts;
    std::string text;
    // The caller gets an empty list here too, so only the log tells an unreadable file from a
    // system without network mounts.
    if (!Platform::readMountInfoFile(mountInfoPath, text)) {
        LOG4CPLUS_ERROR(logger(), "Failed to get network mounts list: cannot read " << mountInfoPath);
        return mounts;
    }
    for (const auto& entry : Platform::parseMountInfo(text)) {
        if (Platform::isNetworkFileSystem(entry.fsType))
            mounts.push_back(entry.mountPoint);
    }
    return mounts;
}

} // namespace Tivor::Util
