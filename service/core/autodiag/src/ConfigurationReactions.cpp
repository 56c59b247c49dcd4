// The notifications the clients need on a few configuration changes.
#include "Tivor/AutoDiag/AutoDiagnostics.h"

#include "AutoDiagnosticsSupport.h"
#include "Tivor/Base/AppDataPath.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/Logger.h"

#include <log4cplus/loggingmacros.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tivor {

using namespace AutoDiagnosticsSupport;

// Turns changes of configuration keys into notifications for the clients. A changed key is looked
// up in _handlers, and a key without an entry is ignored. The methods after it each build one
// event, fill it from the configuration or the logger and hand it to post(); if the allocation
// fails they log an error and return without posting. A change of the brand id also repoints a
// symbolic link before its notification goes out.
void AutoDiagnostics::onConfigChanged(const void*, const std::string& key)
{
    const auto handler = _handlers.find(key);
    if (handler != _handlers.end())
        handler->second(*this);
}

void AutoDiagnostics::postEnabledEvent(const std::string& name, const std::string& key)
{
    auto* event = new (std::nothrow) NtfEvent(name);
    if (event == nullptr) {
        LOG4CPLUS_ERROR(logger(), "Failed allocate memory for NtfEvent");
        return;
    }
    // The value is read here from the default profile, not passed in with the change, so after two
    // quick changes both events may carry the later value.
    event->addProperty(EventKeyEnabled, _configuration.getBool(DefaultProfile, key, false) ? "true" : "false");
    post(event);
}

void AutoDiagnostics::postLoggerModulesState()
{
    auto* notification = new (std::nothrow) NtfLoggerModulesStateChanged;
    if (notification == nullptr) {
        LOG4CPLUS_ERROR(logger(), "Failed allocate memory for NtfLoggerModulesStateChanged");
        return;
    }
    for (const char* name : {"hx_gui", "ma_adapter_helper"})
        notification->addItem(name, _logger.getModuleLogLevel(name));
    post(notification);
}

void AutoDiagnostics::onProductKeyChanged(const std::string& key)
{
    auto* notification = new (std::nothrow) NtfProductConfigurationChangedEvent;
    if (notification == nullptr) {
        LOG4CPLUS_ERROR(logger(), "Failed allocate memory for NtfProductConfigurationChangedEvent");
        return;
    }
    notification->addConfigurationName(key);
    if (key == Configuration::product_brand_id) {
        const auto brand = static_cast<uint32_t>(_configuration.getUInt64(DefaultProfile, key, false));
        const std::string share = AppDataPath::GetAppDataPath().toString() + "share";
        const std::string link = share + "/resources.dat";
        const std::string target =
            AppDataPath::GetGeneralAppPath().toString() + "share/resources." + std::to_string(brand) + ".dat";
        // Made under a private name, then renamed over the old link: whatever stood there is
        // replaced and never followed.
        ::mkdir(share.c_str(), 0755);
        // With process id 4321 and brand 7 the name ends in resources.dat.tmp.4321.7. It lies in
        // the same directory as the link because rename() works only within one file system. A
        // leftover of that name is removed first, since symlink() fails on an existing one.
        const std::string temporary = link + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(brand);
        ::unlink(temporary.c_str());
        // The temporary link is removed only if it was made but could not be renamed. A failure of
        // either call leaves the old link as it was, and the notification is still posted.
        if (::symlink(target.c_str(), temporary.c_str()) == 0 && ::rename(temporary.c_str(), link.c_str()) != 0)
            ::unlink(temporary.c_str());
    }
    post(notification);
}

} // namespace Tivor
