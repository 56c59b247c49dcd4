#pragma once

#include "Tivor/ACLChannel/IPCMessage.h"
#include "Tivor/ACLHelperClient/ProcessLookup.h"
#include "Tivor/ACLHelperClient/SquidProtocol.h"

#include <Poco/Timestamp.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <ostream>
#include <random>
#include <string>

typedef struct _zsock_t zsock_t;

namespace Tivor::ACLHelper {

class ACLWorkerMonitor;

// One ACL helper of the web proxy: reads the proxy's request lines, decides what it can by
// itself, asks the service over the ACL channel for the rest and answers every line that
// parsed exactly once: with the service's verdict, or the default action when the service
// is not connected or too slow. Everything runs on the caller's thread.
class ACLClient {
public:
    struct Options {
        std::string endpoint;
        // The proxy's side: request lines in, answer lines out.
        int inputFd = 0;
        std::ostream* output = nullptr;
        std::ostream* errors = nullptr;
        // A log file the caller opened, or null.
        std::ostream* logFile = nullptr;
        // The clock of the pending requests; tests set their own.
        std::function<Poco::Timestamp()> now;
        ProcessLookupRoots lookupRoots;
    };

    // Throws std::runtime_error when a socket or the monitor cannot be made.
    explicit ACLClient(Options options);
    ~ACLClient();
    ACLClient(const ACLClient&) = delete;
    ACLClient& operator=(const ACLClient&) = delete;

    // Serves until the end of the input or a failed poll.
    void run();

    const std::string& identity() const { return _identity; }
    const ACLWorkerSettings& settings() const { return _settings; }

    void log(const std::string& text);
    // Whether a log line reaches anything: the log file, standard error, or a service that
    // keeps them.
    bool logging() const;
    void writeLogFile(const std::string& text);
    bool sendIPCMessage(const IPCMessage& message);

    // 1 at the end of the input; otherwise the parse result (0 success).
    int handleSquidRequest();
    int parseRequest(const std::string& line, ACLRequest& request);
    bool postRequest(const ACLRequest& request);
    void sendSquidResponse(const SquidReply& reply);
    // The poll's time-out in milliseconds, -1 for none.
    int nextTimeout() const;
    // Answers with the default action every pending request older than the time-out.
    void checkTimeouts();
    bool processLocally(const ACLRequest& request, SquidReply& reply);
    ProcessInfo lookupProcess(const ClientConnection& connection);

    void handleIPCMessage();
    void handleMonitorEvent();
    void handleResponse(const IPCResponse& response);
    void applySettings(const ACLWorkerSettings& settings);

private:
    friend class ACLClientPeer;
    struct Pending {
        IPCRequest request;
        uint64_t channel = 0;
        Poco::Timestamp created;
    };

    bool sendMessage(const IPCMessage& message, bool isLog);
    // One line of the input when one is complete, or the last one at its end.
    bool nextLine(std::string& line);
    bool inputLineReady() const;
    int32_t drawExchangeId();
    void refreshEarliest();
    uint64_t channelOf(const ACLRequest& request) const;

    Options _options;
    ACLWorkerSettings _settings;
    bool _connected = false;
    std::string _identity;
    zsock_t* _service = nullptr;
    std::unique_ptr<ACLWorkerMonitor> _monitor;
    SocketOwnerCache _socketOwners;

    std::map<int32_t, Pending> _pending;
    Poco::Timestamp _earliest = Poco::Timestamp::TIMEVAL_MAX;
    int32_t _queueStatus = 0;
    uint64_t _requestsRead = 0;
    uint64_t _answersWritten = 0;
    // The channel of the line being parsed, so that a line that fails can still be answered.
    std::optional<uint64_t> _lastChannel;

    std::string _inputBuffer;
    bool _inputEnded = false;
    std::mt19937 _exchangeIds;
};

// Nine characters, two four-digit upper-case hex numbers from random(): "00A7-F31C".
std::string drawIdentity();

} // namespace Tivor::ACLHelper
