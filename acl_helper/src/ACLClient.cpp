/*
 * Answers access requests that the proxy writes as lines on an input descriptor, asking a service
 * over a ZeroMQ DEALER socket where the local rules do not decide. run() is the single loop: it
 * polls the socket, the connection monitor and the input, then expires old requests. A line ends
 * in a local answer, in the default action, or as an entry of _pending, which waits for
 * handleResponse() or checkTimeouts(); whichever comes first writes the answer and erases it.
 * _connected, changed only by monitor events, decides whether messages are sent and where log
 * lines go.
 */
#include "Tivor/ACLHelperClient/ACLClient.h"

#include "Tivor/ACLChannel/IPCSerializer.h"
#include "Tivor/ACLHelperClient/ACLWorkerMonitor.h"
#include "Tivor/ACLHelperClient/LocalRules.h"
#include "Tivor/Base/LogText.h"

#include <czmq.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include <sys/random.h>
#include <unistd.h>

namespace Tivor::ACLHelper {

namespace {

constexpr const char* ProgramName = "hx_acl_helper";

std::string settingsText(const ACLWorkerSettings& settings)
{
    std::ostringstream text;
    text << "timeout: " << settings.timeout << ", default action: " << settings.defaultAction
         << ", UID whitelist: " << settings.uidWhitelist << ", PID whitelist: " << settings.pidWhitelist
         << ", redirect URI: " << logSafeUri(settings.redirectURI);
    return text.str();
}

// Helpers the proxy starts in the same instant must not draw the same ids: each seed mixes
// the kernel's randomness with the pid.
uint32_t exchangeIdSeed()
{
    uint32_t seed = 0;
    // GRND_NONBLOCK makes the call fail rather than wait while the kernel's pool is not ready.
    // Multiplying by an odd constant modulo 2^32 keeps different pids apart, so two helpers that
    // fall back to the clock in the same microsecond still get different seeds.
    if (::getrandom(&seed, sizeof(seed), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(seed)))
        seed = static_cast<uint32_t>(Poco::Timestamp().epochMicroseconds());
    return seed ^ (static_cast<uint32_t>(::getpid()) * 2654435761u);
}

} // namespace

std::string drawIdentity()
{
    std::ostringstream text;
    // The scaling maps random()'s 31 bits to 0 to 65535: 1073741824 becomes 32768, printed as
    // 8000. setw() holds for one insertion and is therefore repeated; the fill and the base
    // persist.
    text << std::uppercase << std::hex << std::setfill('0') << std::setw(4)
         << static_cast<unsigned>(static_cast<double>(::random()) * 65536.0 / 2147483648.0) << '-' << std::setw(4)
         << static_cast<unsigned>(static_cast<double>(::random()) * 65536.0 / 2147483648.0);
    return text.str();
}

ACLClient::ACLClient(Options options) : _options(std::move(options)), _exchangeIds(exchangeIdSeed())
{
    if (_options.output == nullptr)
        _options.output = &std::cout;
    if (_options.errors == nullptr)
        _options.errors = &std::cerr;
    if (!_options.now)
        _options.now = [] { return Poco::Timestamp(); };
    _service = zsock_new(ZMQ_DEALER);
    if (_service == nullptr)
        throw std::runtime_error("cannot create the service socket");
    _identity = drawIdentity();
    // Attached before run() connects, so that the first CONNECTED event is not missed; without it
    // _connected would stay false and nothing would be sent to the service.
    _monitor = std::make_unique<ACLWorkerMonitor>(_service);
}

ACLClient::~ACLClient()
{
    // The monitor goes first: it watches the socket.
    _monitor.reset();
    zsock_destroy(&_service);
}

void ACLClient::run()
{
    // A ZeroMQ identity counts only for connections made after it is set, so it comes before the
    // connect. The send time-out bounds how long a send may hold up the loop; applySettings()
    // renews it.
    zsock_set_identity(_service, _identity.c_str());
    zsock_set_sndtimeo(_service, static_cast<int>(_settings.timeout));
    // Nothing queued for a service that is gone is worth waiting for at the end.
    zsock_set_linger(_service, 0);
    // Success does not mean that a service is there: ZeroMQ connects in the background, and the
    // monitor tells when it has. The %s keeps a percent sign in the endpoint from being read as a
    // format.
    if (zsock_connect(_service, "%s", _options.endpoint.c_str()) != 0) {
        log(zmq_strerror(zmq_errno()));
        return;
    }
    writeLogFile("ACLClient:[" + _identity + "] is initialized");
    for (;;) {
        // A line already read waits in the buffer, which the descriptor no longer reports.
        const bool lineReady = inputLineReady();
        zmq_pollitem_t items[3] = {
            {zsock_resolve(_service), 0, ZMQ_POLLIN, 0},
            {_monitor->pollHandle(), 0, ZMQ_POLLIN, 0},
            {nullptr, _options.inputFd, ZMQ_POLLIN | ZMQ_POLLERR, 0},
        };
        // With a line buffered or the input ended, the descriptor is left out and the poll does
        // not wait: buffered lines are worked off one per round, with service messages handled in
        // between.
        const int watched = lineReady || _inputEnded ? 2 : 3;
        if (zmq_poll(items, watched, lineReady || _inputEnded ? 0 : nextTimeout()) < 0) {
            log(zmq_strerror(zmq_errno()));
            break;
        }
        // A hang-up comes with the last data: only an error without data ends the loop here.
        if (watched == 3 && (items[2].revents & ZMQ_POLLERR) != 0 && (items[2].revents & ZMQ_POLLIN) == 0) {
            // No complete line was waiting when the poll began, so an unfinished one is all that
            // can be left; it falls through to handleSquidRequest() as the last line.
            _inputEnded = true;
            if (!inputLineReady() && _inputBuffer.empty())
                break;
        }
        if ((items[0].revents & ZMQ_POLLIN) != 0)
            handleIPCMessage();
        if ((items[1].revents & ZMQ_POLLIN) != 0) {
            // One event is taken per round while the input waits, so the next line is handled with
            // the connection state that the queued events lead to.
            handleMonitorEvent();
            continue;
        }
        if (lineReady || _inputEnded || (items[2].revents & ZMQ_POLLIN) != 0) {
            if (handleSquidRequest() == 1)
                break;
        }
        checkTimeouts();
    }
}

bool ACLClient::inputLineReady() const
{
    return _inputBuffer.find('\n') != std::string::npos;
}

// Reads at most once per call, and not while a complete line is buffered. False with _inputEnded
// unset means that the line is still incomplete and the caller should poll again.
bool ACLClient::nextLine(std::string& line)
{
    if (!inputLineReady() && !_inputEnded) {
        char buffer[4096];
        ssize_t got = 0;
        do {
            got = ::read(_options.inputFd, buffer, sizeof(buffer));
        } while (got < 0 && errno == EINTR);
        if (got <= 0)
            _inputEnded = true;
        else
            _inputBuffer.append(buffer, static_cast<size_t>(got));
    }
    const size_t end = _inputBuffer.find('\n');
    if (end != std::string::npos) {
        line = _inputBuffer.substr(0, end);
        _inputBuffer.erase(0, end + 1);
        return true;
    }
    if (_inputEnded && !_inputBuffer.empty()) {
        // The last line may lack its newline. The swap puts the caller's old text into the buffer,
        // hence the clear: it would otherwise come back as another line.
        line.swap(_inputBuffer);
        _inputBuffer.clear();
        return true;
    }
    return false;
}

// True when log() would put a line somewhere; without a connection that is the error stream.
// Callers ask first to spare building text that would be dropped.
bool ACLClient::logging() const
{
    return !_connected || _settings.logToService || (_options.logFile != nullptr && _options.logFile->good());
}

void ACLClient::log(const std::string& text)
{
    writeLogFile(text);
    if (_connected) {
        if (_settings.logToService)
            sendMessage(IPCLog(text), true);
        return;
    }
    *_options.errors << ProgramName << ' ' << _identity << ": " << text << std::endl;
}

void ACLClient::writeLogFile(const std::string& text)
{
    if (_options.logFile != nullptr && _options.logFile->good())
        *_options.logFile << text << std::endl;
}

bool ACLClient::sendIPCMessage(const IPCMessage& message)
{
    return sendMessage(message, false);
}

// log() calls this with isLog set; reporting such a failure through log() would lead back here and
// could recurse without end.
bool ACLClient::sendMessage(const IPCMessage& message, bool isLog)
{
    // A failure while sending a log line is not sent itself.
    const auto report = [&](const std::string& text) {
        if (!isLog) {
            log(text);
            return;
        }
        writeLogFile(text);
        *_options.errors << ProgramName << ' ' << _identity << ": " << text << std::endl;
    };
    if (!_connected) {
        report("No connection to HX Service, IPC message not sent.");
        return false;
    }
    std::string payload;
    if (!IPCSerializer::encode(message, payload)) {
        report("Caught exception during send: message not encoded");
        return false;
    }
    void* handle = zsock_resolve(_service);
    if (zmq_send(handle, "", 0, ZMQ_SNDMORE) < 0 || zmq_send(handle, payload.data(), payload.size(), 0) < 0) {
        // EAGAIN means that the send time-out ran out. Only the false result tells of it; for a
        // request, handleSquidRequest() then logs the failure and applies the default action.
        if (zmq_errno() != EAGAIN)
            report(std::string("Caught exception during send: ") + zmq_strerror(zmq_errno()));
        return false;
    }
    return true;
}

// Both branches log while _connected is false, so their lines go to the error stream and not to a
// service that is just arriving or gone. Settings and pending requests survive a disconnect: the
// last default keeps answering, and what was posted can still time out.
void ACLClient::handleMonitorEvent()
{
    const std::string event = _monitor->nextEvent();
    if (event == "CONNECTED") {
        log("Connected to hx_service");
        _connected = true;
        sendIPCMessage(IPCInit());
    } else if (event == "DISCONNECTED") {
        _connected = false;
        log("Disconnected from hx_service");
    }
}

void ACLClient::handleIPCMessage()
{
    zmsg_t* message = zmsg_recv(_service);
    if (message == nullptr)
        return;
    std::unique_ptr<IPCMessage> decoded;
    // Only an empty delimiter plus a payload, the shape sendMessage() writes, is taken; other
    // messages are dropped. zmsg_pop() hands over the frame, so each is destroyed here, the
    // payload after decoding.
    if (zmsg_size(message) == 2) {
        zframe_t* delimiter = zmsg_pop(message);
        zframe_destroy(&delimiter);
        zframe_t* payload = zmsg_pop(message);
        decoded = IPCSerializer::deserialize(payload);
        zframe_destroy(&payload);
    }
    zmsg_destroy(&message);
    if (!decoded)
        return;
    if (decoded->type() == IPCMessage::RESPONSE)
        handleResponse(static_cast<const IPCResponse&>(*decoded));
    else if (decoded->type() == IPCMessage::SETTINGS)
        applySettings(static_cast<const IPCSettings&>(*decoded).settings());
}

void ACLClient::applySettings(const ACLWorkerSettings& settings)
{
    const int64_t previousTimeout = _settings.timeout;
    _settings = settings;
    log("Settings received: " + settingsText(_settings));
    if (_settings.timeout == previousTimeout)
        return;
    const int timeout = static_cast<int>(_settings.timeout);
    if (zmq_setsockopt(zsock_resolve(_service), ZMQ_SNDTIMEO, &timeout, sizeof(timeout)) != 0)
        log("Failed to apply new timeout value");
    // A shorter time-out may have made waiting requests overdue, and the new default action
    // applies to them.
    checkTimeouts();
}

// Takes at most one line. A result of 1 makes run() stop, as at the end of the input; 0 goes on,
// also when the read brought just part of a line.
int ACLClient::handleSquidRequest()
{
    std::string line;
    if (!nextLine(line))
        return _inputEnded ? 1 : 0;
    ++_queueStatus;
    // The increment stands first in the condition, so it happens with logging off too. The counts
    // logged are 1, 11, 21 and so on.
    if (_requestsRead++ % 10 == 0 && logging())
        log("Squid request: " + std::to_string(_requestsRead) + " queueStatus " + std::to_string(_queueStatus));
    ACLRequest request;
    // Cleared first, so that a line without a readable channel is not answered on the channel of
    // the line before.
    _lastChannel.reset();
    if (const int parsed = parseRequest(line, request); parsed != 0) {
        log("Failed to parse request " + logSafeLine(line));
        // The proxy waits for an answer on every channel it sent; one it can act on.
        if (_lastChannel)
            sendSquidResponse({ERROR, "", *_lastChannel, false});
        return parsed;
    }
    // Built only for a log that keeps it: these lines come with every request.
    const std::string description = logging() ? describe(request) : std::string();
    if (logging())
        log("New request " + description);
    if ((request.uid == -1 || request.pid == -1) && logging())
        log("Can not get UID/PID for URI " + logSafeUri(request.uri) + ". RUID: " + std::to_string(::getuid()) +
            ", EUID: " + std::to_string(::geteuid()) + ", looks like client closed a connection");
    SquidReply reply;
    if (processLocally(request, reply)) {
        if (logging())
            log("Request processed locally: " + description);
        sendSquidResponse(reply);
        return 0;
    }
    if (!postRequest(request)) {
        log("Failed to post request:" + describe(request) + " to backend. Responsing with defaultAction");
        sendSquidResponse({_settings.defaultAction, "", channelOf(request), judgedByServerName(request)});
    }
    return 0;
}

// _lastChannel belongs to the line in hand. postRequest() therefore copies the channel into the
// pending entry, as later lines overwrite it.
uint64_t ACLClient::channelOf(const ACLRequest& request) const
{
    return _lastChannel.value_or(static_cast<uint64_t>(request.channel));
}

int ACLClient::parseRequest(const std::string& line, ACLRequest& request)
{
    ParsedLine parsed;
    std::function<void(const std::string&)> note;
    if (logging())
        note = [this](const std::string& text) { log(text); };
    const int result = parseRequestLine(line, parsed, note);
    // Taken over before the result is checked: the caller needs the channel to answer a line that
    // failed to parse.
    if (parsed.haveChannel)
        _lastChannel = parsed.channel;
    if (result != 0)
        return result;
    request = parsed.request;
    const ProcessInfo owner =
        lookupProcess({parsed.clientAddress, parsed.sourcePort, parsed.localAddress, parsed.localPort});
    request.pid = owner.pid;
    request.uid = owner.uid;
    request.parentPids = owner.parentPids;
    request.processName = owner.processName;
    return 0;
}

ProcessInfo ACLClient::lookupProcess(const ClientConnection& connection)
{
    const timespec start = monotonicNow();
    int32_t socketOwner = -1;
    ProcessInfo info;
    readProcessInfo(findPidByConnection(connection, socketOwner, _options.lookupRoots, &_socketOwners), info,
                    _options.lookupRoots);
    // A client the helper may not inspect still has the socket's owner.
    if (info.pid == -1)
        info.uid = socketOwner;
    if (!logging())
        return info;
    const timespec end = monotonicNow();
    // The nanosecond part may be negative and still add up: from 1.9 s to 2.1 s gives 1000 - 800 =
    // 200 ms.
    const double milliseconds =
        static_cast<double>(end.tv_sec - start.tv_sec) * 1e3 + static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e6;
    std::ostringstream text;
    text << "PROFILE: src port " << connection.clientPort << " processed in " << milliseconds << "ms";
    log(text.str());
    return info;
}

bool ACLClient::processLocally(const ACLRequest& request, SquidReply& reply)
{
    const std::optional<std::string> decided = localDecision(request, _settings);
    if (!decided)
        return false;
    if (logging())
        log(*decided);
    reply = {ALLOW, "", channelOf(request), judgedByServerName(request)};
    return true;
}

int32_t ACLClient::drawExchangeId()
{
    // An id still pending would hand one request's verdict to the other.
    for (;;) {
        // Masking the top bit keeps the id non-negative as an int32_t: 0x80000005 becomes 5.
        const auto id = static_cast<int32_t>(_exchangeIds() & 0x7fffffffu);
        if (_pending.count(id) == 0)
            return id;
    }
}

bool ACLClient::postRequest(const ACLRequest& request)
{
    const int32_t id = drawExchangeId();
    Pending pending{IPCRequest(id, request), channelOf(request), _options.now()};
    // Sent before it is stored: a failed send leaves no entry, and the caller answers with the
    // default. Were it stored first, checkTimeouts() would answer the same channel again.
    if (!sendIPCMessage(pending.request))
        return false;
    if (logging())
        log("Request #" + std::to_string(id) + " , pid: " + std::to_string(request.pid) +
            " posted to backend: " + describe(request));
    if (_earliest == Poco::Timestamp::TIMEVAL_MAX)
        _earliest = pending.created;
    _pending.emplace(id, std::move(pending));
    return true;
}

void ACLClient::handleResponse(const IPCResponse& response)
{
    const auto found = _pending.find(response.exchangeID());
    if (found == _pending.end()) {
        log("Received reply to request " + std::to_string(response.exchangeID()) +
            " too late; default action had been applied.");
        return;
    }
    const SquidReply reply{response.action(), response.redirectURI(), found->second.channel,
                           judgedByServerName(found->second.request.requestData()), response.blockingCategory(),
                           response.blockingCategoryName()};
    if (logging()) {
        std::ostringstream text;
        text << "Received reply to request " << response.exchangeID() << " , pid: "
             << found->second.request.requestData().pid << ": " << response.action() << " (took "
             << (_options.now() - found->second.created) / 1000 << "ms)";
        log(text.str());
    }
    sendSquidResponse(reply);
    _pending.erase(found);
    refreshEarliest();
}

void ACLClient::sendSquidResponse(const SquidReply& reply)
{
    --_queueStatus;
    if (_answersWritten++ % 10 == 0 && logging())
        log("Squid response: " + std::to_string(_answersWritten) + " queueStatus " + std::to_string(_queueStatus));
    *_options.output << answerLine(reply) << '\n' << std::flush;
}

// Milliseconds until the oldest pending request is due, as zmq_poll() takes them. For one created
// at 0, a time-out of 1000 and a clock at 400 ms, (0 + 1000000 - 400000) / 1000 gives 600.
int ACLClient::nextTimeout() const
{
    if (_earliest == Poco::Timestamp::TIMEVAL_MAX)
        return -1;
    const Poco::Timestamp::TimeDiff left = (_earliest + _settings.timeout * 1000 - _options.now()) / 1000;
    // An overdue request must give 0: zmq_poll() takes a negative number as a wait without limit,
    // which is right only when nothing is pending.
    return left < 0 ? 0 : static_cast<int>(left);
}

void ACLClient::checkTimeouts()
{
    const Poco::Timestamp now = _options.now();
    for (auto entry = _pending.begin(); entry != _pending.end();) {
        const Pending& pending = entry->second;
        const Poco::Timestamp::TimeDiff elapsed = (now - pending.created) / 1000;
        // Whole milliseconds are compared and the limit itself is still in time: with 1000, the
        // default is applied from 1001 ms on.
        if (elapsed <= _settings.timeout) {
            ++entry;
            continue;
        }
        const ACLRequest& request = pending.request.requestData();
        std::ostringstream text;
        text << "Request " << entry->first << " , pid: " << request.pid << " (" << logSafeUri(request.uri) << ", "
             << logSafe(request.sni) << ") timed out after " << elapsed << "ms, applying default action ("
             << _settings.defaultAction << ")";
        log(text.str());
        sendSquidResponse({_settings.defaultAction, "", pending.channel, judgedByServerName(request)});
        // pending and request refer into this entry, so it goes only after the answer is written;
        // erase() returns the next one because the old iterator is then invalid.
        entry = _pending.erase(entry);
    }
    refreshEarliest();
}

void ACLClient::refreshEarliest()
{
    _earliest = Poco::Timestamp::TIMEVAL_MAX;
    // The ids are drawn at random and say nothing about age, so finding the oldest takes a full
    // pass.
    for (const auto& [id, pending] : _pending) {
        if (pending.created < _earliest)
            _earliest = pending.created;
    }
}

} // namespace Tivor::ACLHelper
