#include "Tivor/Notify/Notifications.h"

#include "Tivor/Base/TimeTicks.h"

namespace Tivor {

Poco::AtomicCounter NtfEvent::nextId(0);
Poco::AtomicCounter NtfAskUser::nextId(0);

namespace {

// Fills the event message shared by NtfEvent and NtfAskUser.
void fillEvent(ServiceAPI::NtfEvent& event, int32_t id, const std::string& name, const Poco::DateTime& time)
{
    event.set_id(id);
    event.set_date(utcTicks(time));
    event.set_name(name);
    event.set_sampleid(-1);
}

void addEventProperty(ServiceAPI::NtfEvent& event, int32_t key, const std::string& value)
{
    auto* entry = event.add_properties();
    entry->set_key(key);
    entry->set_value(value);
}

} // namespace

std::string NtfBase::getTypeName() const
{
    return getMessage().GetTypeName();
}

NtfEvent::NtfEvent(const std::string& eventName)
    : id(static_cast<int32_t>(nextId++))
    , name(eventName)
{
    fillEvent(message, id, name, time);
}

bool NtfEvent::addProperty(int32_t key, const std::string& value)
{
    addEventProperty(message, key, value);
    return true;
}

void NtfEvent::setScanId(int32_t value)
{
    scanId = value;
    addEventProperty(message, ServiceAPI::SCAN_ID, std::to_string(value));
}

NtfAskUser::NtfAskUser(const std::string& eventName)
    : id(static_cast<int32_t>(nextId++))
    , name(eventName)
{
    fillEvent(*message.mutable_event(), id, name, time);
}

bool NtfAskUser::addProperty(int32_t key, const std::string& value)
{
    addEventProperty(*message.mutable_event(), key, value);
    return true;
}

NtfShutdownProcess::NtfShutdownProcess(const std::string& text)
    : info(text)
{
    message.set_info(info);
}

NtfConnectionEvent::NtfConnectionEvent(ServiceAPI::DiagnosticNetworkStatus networkStatus)
    : status(networkStatus)
{
    message.set_networkstatus(networkStatus);
}

NtfModuleStatusEvent::NtfModuleStatusEvent(bool state, const std::string& errorMsg, const std::string& moduleName,
                                           int32_t statusCode)
{
    auto* status = message.mutable_modulestatus();
    status->set_state(state);
    status->set_modulename(moduleName);
    status->set_errormsg(errorMsg);
    status->set_statuscode(statusCode);
}

void NtfProductConfigurationChangedEvent::addConfigurationName(const std::string& configurationName)
{
    message.add_configurationname(configurationName);
}

void NtfUIChangedEvent::addConfigurationName(const std::string& configurationName)
{
    message.add_configurationname(configurationName);
}

NtfScanProgress::NtfScanProgress(int32_t scan, int32_t done, int32_t all, int32_t threats)
    : scanId(scan)
    , progress(done)
    , total(all)
    , treats(threats)
{
    message.set_scanid(scanId);
    message.set_progress(progress);
    message.set_total(total);
    message.set_treats(treats);
}

NtfUpdate::NtfUpdate(ServiceAPI::UpdateEventType type, bool succeeded)
    : updateType(type)
    , result(succeeded)
{
    message.set_updatetype(type);
    message.set_result(succeeded);
}

NtfUpdate::NtfUpdate(ServiceAPI::UpdateEventType type)
    : updateType(type)
{
    message.set_updatetype(type);
}

NtfUpdate::NtfUpdate(ServiceAPI::UpdateFailure failure)
    : NtfUpdate(ServiceAPI::UPDATE_EVENT_FINISHED, false)
{
    message.set_failure(failure);
}

NtfScanStateChanged::NtfScanStateChanged(int32_t scan, const std::string& scanName, ServiceAPI::ScanState scanState)
    : scanId(scan)
    , state(scanState)
{
    message.set_scanid(scan);
    message.set_scanstate(scanState);
    message.set_scannameid(scanName);
}

NtfScanComplete::NtfScanComplete(int32_t scan)
    : scanId(scan)
{
    message.set_scanid(scan);
}

NtfSTSRequestComplete::NtfSTSRequestComplete(uint64_t returnCode)
{
    message.set_returncode(returnCode);
}

NtfVPNStateChanged::NtfVPNStateChanged(uint32_t realState)
{
    message.set_newrealstate(realState);
}

NtfVPNStateChanged::NtfVPNStateChanged(uint32_t realState, uint32_t userState)
{
    message.set_newrealstate(realState);
    message.set_newuserstate(userState);
}

NtfVPNConnectionError::NtfVPNConnectionError(ServiceAPI::NtfVPNConnectionError_VPNError error)
{
    message.set_error(error);
}

NtfVPNTrafficStatsUpdated::NtfVPNTrafficStatsUpdated(ServiceAPI::NtfVPNTrafficStatsUpdated_EventType eventType,
                                                     int64_t trafficBytes, int64_t limitBytes)
{
    message.set_eventtype(eventType);
    message.set_trafficbytes(trafficBytes);
    message.set_limitbytes(limitBytes);
}

NtfVPNCountriesListUpdated::NtfVPNCountriesListUpdated(const std::vector<std::string>& countries)
{
    for (const auto& country : countries)
        message.add_country(country);
}

bool NtfLoggerModulesStateChanged::addItem(const std::string& module, int32_t level)
{
    auto* item = message.add_loggers();
    item->set_loggermodule(module);
    item->set_loggerlevel(level);
    return true;
}

} // namespace Tivor
