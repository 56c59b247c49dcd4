#pragma once

#include "service_api/service_api.pb.h"

#include <Poco/AtomicCounter.h>
#include <Poco/DateTime.h>
#include <Poco/Notification.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Tivor {

// An event inside the service that managers post on Poco's default notification centre.
// Each one wraps exactly one service-API notification message; the notification proxy
// forwards it to the clients named in receivers (every client when it is empty).
class NtfBase : public Poco::Notification {
public:
    std::set<std::string> receivers;

    // The full type name of the wrapped message, such as "Tivor.ServiceAPI.NtfEvent".
    virtual std::string getTypeName() const;
    virtual const google::protobuf::MessageLite& getMessage() const = 0;

protected:
    ~NtfBase() override = default;
};

// A notification whose wrapped message is of type Message.
template <class Message>
class NtfMessage : public NtfBase {
public:
    Message message;
    const google::protobuf::MessageLite& getMessage() const override { return message; }

protected:
    ~NtfMessage() override = default;
};

// A named event (one made from an analysed sample comes from the interception side). Ids count up from 0 per run,
// shared with NtfReport and NtfGUI.
class NtfEvent : public NtfMessage<ServiceAPI::NtfEvent> {
public:
    explicit NtfEvent(const std::string& name);

    bool addProperty(int32_t key, const std::string& value);
    // Sets scanId and records it as the scan-id property.
    void setScanId(int32_t value);

    int32_t id;
    int32_t scanId = -1;
    std::string name;
    Poco::DateTime time;

    static Poco::AtomicCounter nextId;

protected:
    ~NtfEvent() override = default;
};

// Stored by the report manager only, never shown to clients.
class NtfReport : public NtfEvent {
public:
    using NtfEvent::NtfEvent;

protected:
    ~NtfReport() override = default;
};

// Shown to clients only, never stored.
class NtfGUI : public NtfEvent {
public:
    using NtfEvent::NtfEvent;

protected:
    ~NtfGUI() override = default;
};

// A question to the user about an event; ids count separately from NtfEvent.
class NtfAskUser : public NtfMessage<ServiceAPI::NtfAskUser> {
public:
    explicit NtfAskUser(const std::string& name);

    bool addProperty(int32_t key, const std::string& value);

    int32_t id;
    int32_t scanId = -1;
    std::string name;
    Poco::DateTime time;

    static Poco::AtomicCounter nextId;

protected:
    ~NtfAskUser() override = default;
};

class NtfShutdownProcess : public NtfMessage<ServiceAPI::NtfShutdownProcess> {
public:
    explicit NtfShutdownProcess(const std::string& info);
    std::string info;
};

class NtfConnectionEvent : public NtfMessage<ServiceAPI::NtfConnectionEvent> {
public:
    explicit NtfConnectionEvent(ServiceAPI::DiagnosticNetworkStatus status);
    int32_t status;
};

class NtfModuleStatusEvent : public NtfMessage<ServiceAPI::NtfModuleStatusEvent> {
public:
    NtfModuleStatusEvent(bool state, const std::string& errorMsg, const std::string& moduleName, int32_t statusCode);
};

class NtfProductConfigurationChangedEvent : public NtfMessage<ServiceAPI::NtfProductConfigurationChangedEvent> {
public:
    NtfProductConfigurationChangedEvent() = default;
    void addConfigurationName(const std::string& name);
};

class NtfUIChangedEvent : public NtfMessage<ServiceAPI::NtfUIChangedEvent> {
public:
    NtfUIChangedEvent() = default;
    void addConfigurationName(const std::string& name);
};

class NtfScanProgress : public NtfMessage<ServiceAPI::NtfScanProgress> {
public:
    NtfScanProgress(int32_t scanId, int32_t progress, int32_t total, int32_t treats);
    int32_t scanId, progress, total, treats;
};

class NtfUpdate : public NtfMessage<ServiceAPI::NtfUpdate> {
public:
    NtfUpdate(ServiceAPI::UpdateEventType updateType, bool result);
    explicit NtfUpdate(ServiceAPI::UpdateEventType updateType);
    // A finished update that failed, and why.
    explicit NtfUpdate(ServiceAPI::UpdateFailure failure);
    int32_t updateType;
    bool result = false;
};

class NtfScanStateChanged : public NtfMessage<ServiceAPI::NtfScanStateChanged> {
public:
    NtfScanStateChanged(int32_t scanId, const std::string& scanName, ServiceAPI::ScanState state);
    int32_t scanId;
    int32_t state;
};

class NtfScanComplete : public NtfMessage<ServiceAPI::NtfScanComplete> {
public:
    explicit NtfScanComplete(int32_t scanId);
    int32_t scanId;
};

class NtfSTSRequestComplete : public NtfMessage<ServiceAPI::NtfSTSRequestComplete> {
public:
    explicit NtfSTSRequestComplete(uint64_t returnCode);
};

class NtfVPNStateChanged : public NtfMessage<ServiceAPI::NtfVPNStateChanged> {
public:
    explicit NtfVPNStateChanged(uint32_t realState);
    NtfVPNStateChanged(uint32_t realState, uint32_t userState);
};

class NtfVPNConnectionError : public NtfMessage<ServiceAPI::NtfVPNConnectionError> {
public:
    explicit NtfVPNConnectionError(ServiceAPI::NtfVPNConnectionError_VPNError error);
};

class NtfVPNTrafficStatsUpdated : public NtfMessage<ServiceAPI::NtfVPNTrafficStatsUpdated> {
public:
    NtfVPNTrafficStatsUpdated(ServiceAPI::NtfVPNTrafficStatsUpdated_EventType eventType, int64_t trafficBytes,
                              int64_t limitBytes);
};

class NtfVPNCountriesListUpdated : public NtfMessage<ServiceAPI::NtfVPNCountriesListUpdated> {
public:
    explicit NtfVPNCountriesListUpdated(const std::vector<std::string>& countries);
};

class NtfLoggerModulesStateChanged : public NtfMessage<ServiceAPI::NtfLoggerModulesStateChanged> {
public:
    NtfLoggerModulesStateChanged() = default;
    bool addItem(const std::string& module, int32_t level);
};

} // namespace Tivor
