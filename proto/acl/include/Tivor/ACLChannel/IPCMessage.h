#pragma once
// The messages of the ACL channel between the service and the web proxy's ACL helpers. Both
// programs build them only from valid values; IPCSerializer turns them into the wire form.

#include "Tivor/ACLChannel/ACLRequest.h"

#include <Poco/Timestamp.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <string>

namespace Tivor::ACLHelper {

// What every helper must know of the service's wishes.
struct ACLWorkerSettings {
    // Processes and users whose requests the helper lets through without asking.
    std::set<int32_t> pidWhitelist;
    std::set<int32_t> uidWhitelist;
    // The block page without its query; empty when none is configured.
    std::string redirectURI;
    // Applied by the helper when no verdict comes in time.
    ACL_RESPONSE_ACTION defaultAction = ALLOW;
    // Milliseconds the helper waits for a verdict.
    int64_t timeout = 1000;
    // Whether the helper sends its log lines: the service keeps them only at its most detailed
    // level, and each is a message of its own on the channel.
    bool logToService = true;

    bool operator==(const ACLWorkerSettings& other) const = default;
};

class IPCMessage {
public:
    enum Type : int { INIT = 0, REQUEST = 1, RESPONSE = 2, SETTINGS = 3, LOG = 4 };

    virtual Type type() const = 0;
    virtual ~IPCMessage() = default;
    virtual std::unique_ptr<IPCMessage> clone() const = 0;

protected:
    IPCMessage() = default;
    IPCMessage(const IPCMessage&) = default;
    IPCMessage& operator=(const IPCMessage&) = default;
};

// A helper's greeting; answered with the current settings.
class IPCInit : public IPCMessage {
public:
    Type type() const override { return INIT; }
    std::unique_ptr<IPCMessage> clone() const override;
};

class IPCRequest : public IPCMessage {
public:
    IPCRequest() = default;
    IPCRequest(int32_t exchangeID, const ACLRequest& request);

    Type type() const override { return REQUEST; }
    std::unique_ptr<IPCMessage> clone() const override;

    // Chosen by the helper; the verdict carries it back.
    int32_t exchangeID() const { return _exchangeID; }
    void setIPCExchangeID(int32_t exchangeID) { _exchangeID = exchangeID; }
    const ACLRequest& requestData() const { return _request; }
    void setRequestData(const ACLRequest& request) { _request = request; }
    // When this object (or the one it copies) was made; never sent.
    const Poco::Timestamp& receivedTime() const { return _received; }

private:
    int32_t _exchangeID = 0;
    ACLRequest _request;
    Poco::Timestamp _received;
};

class IPCResponse : public IPCMessage {
public:
    IPCResponse(int32_t exchangeID, ACL_RESPONSE_ACTION action, std::string redirectURI, uint16_t blockingCategory = 0,
                std::string blockingCategoryName = {});

    Type type() const override { return RESPONSE; }
    std::unique_ptr<IPCMessage> clone() const override;

    int32_t exchangeID() const { return _exchangeID; }
    ACL_RESPONSE_ACTION action() const { return _action; }
    // The block page of a DENY; may be empty.
    const std::string& redirectURI() const { return _redirectURI; }
    // The category that decided a DENY; 0 when none did.
    uint16_t blockingCategory() const { return _blockingCategory; }
    // Its name from the URL library's list; empty when the list has none.
    const std::string& blockingCategoryName() const { return _blockingCategoryName; }

private:
    int32_t _exchangeID;
    ACL_RESPONSE_ACTION _action;
    std::string _redirectURI;
    uint16_t _blockingCategory;
    std::string _blockingCategoryName;
};

class IPCSettings : public IPCMessage {
public:
    IPCSettings() = default;
    explicit IPCSettings(ACLWorkerSettings settings) : _settings(std::move(settings)) {}

    Type type() const override { return SETTINGS; }
    std::unique_ptr<IPCMessage> clone() const override;

    const ACLWorkerSettings& settings() const { return _settings; }
    void setSettings(const ACLWorkerSettings& settings) { _settings = settings; }

private:
    ACLWorkerSettings _settings;
};

// A helper's own log line, written to the service's log.
class IPCLog : public IPCMessage {
public:
    IPCLog() = default;
    explicit IPCLog(std::string message) : _message(std::move(message)) {}

    Type type() const override { return LOG; }
    std::unique_ptr<IPCMessage> clone() const override;

    const std::string& message() const { return _message; }
    void setMessage(const std::string& message) { _message = message; }

private:
    std::string _message;
};

// "ALLOW", "DENY" or "ERROR"; nothing for another value.
std::ostream& operator<<(std::ostream& out, ACL_RESPONSE_ACTION action);
// "[1, 2, 3]", for log lines.
std::ostream& operator<<(std::ostream& out, const std::set<int32_t>& values);

} // namespace Tivor::ACLHelper
