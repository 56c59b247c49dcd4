/*
 * Makes blocking HTTPS requests on one worker thread and turns each outcome, transport faults
 * included, into a ProviderReply. call() puts a closure into the queue, run() takes closures out
 * in order, and perform() does the request and leaves the body to readProviderReply(). The queue
 * and the stop flag are shared between threads under one mutex, which is released while a request
 * runs, so queuing a call does not wait for the network.
 */
#include "ProviderClient.h"

#include "Tivor/Tls/TlsClientContext.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/NetException.h>
#include <Poco/URI.h>

#include <cerrno>
#include <istream>
#include <ostream>

namespace Tivor::VpnClient {

namespace {

const char* pathOf(ProviderCall call)
{
    switch (call) {
    case ProviderCall::Login:
        return "login";
    case ProviderCall::Logout:
        return "logout";
    case ProviderCall::Locations:
        return "locations";
    case ProviderCall::Traffic:
        return "traffic";
    }
    return "";
}

ProviderReply failure(int64_t code, const std::string& description)
{
    ProviderReply reply;
    reply.error = Error{code, description};
    return reply;
}

bool unreachable(int code)
{
    return code == ENETUNREACH || code == EHOSTUNREACH || code == ENETDOWN;
}

} // namespace

// Members are built in the order of their declaration, and the thread is declared last, so run()
// finds the mutex, the condition and the queue ready.
ProviderClient::ProviderClient(Settings settings) : _settings(std::move(settings)), _thread([this] { run(); }) {}

// Waits for the request in progress, if there is one, and its callback; calls still queued are
// dropped without running theirs. It must not run on the client's own thread, which cannot join
// itself.
ProviderClient::~ProviderClient()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    _thread.join();
}

void ProviderClient::call(const std::string& baseUrl, ProviderCall call, const std::string& session,
                          const std::string& body, std::function<void(ProviderReply)> done)
{
    {
        std::lock_guard lock(_mutex);
        _queue.push_back([this, baseUrl, call, session, body, done = std::move(done)] {
            done(perform(baseUrl, call, session, body));
        });
    }
    _wake.notify_one();
}

void ProviderClient::run()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_queue.empty(); });
            if (_stopping)
                return;
            // Moved out so that the task runs without the lock: done may then queue a further call
            // from this thread without a deadlock.
            task = std::move(_queue.front());
            _queue.pop_front();
        }
        task();
    }
}

ProviderReply ProviderClient::perform(const std::string& baseUrl, ProviderCall call, const std::string& session,
                                      const std::string& body) const
{
    try {
        Poco::URI uri(baseUrl);
        // The access token and the session travel in these requests: never in clear.
        if (uri.getScheme() != "https" || uri.getHost().empty())
            return failure(OtherError, "the VPN provider's URL is not an https URL");
        // Resolved as a relative reference, so the base URL needs its closing slash: a base path
        // of /api/ gives /api/login, while /api would give /login.
        uri.resolve(pathOf(call));
        Poco::Net::HTTPSClientSession session_(uri.getHost(), uri.getPort(),
                                               Tivor::Tls::createClientContext(_settings.caFolder));
        session_.setTimeout(Poco::Timespan(std::chrono::duration_cast<std::chrono::microseconds>(_settings.timeout).count()));
        const bool posts = call == ProviderCall::Login || call == ProviderCall::Logout;
        Poco::Net::HTTPRequest request(posts ? Poco::Net::HTTPRequest::HTTP_POST : Poco::Net::HTTPRequest::HTTP_GET,
                                       uri.getPathEtc(), Poco::Net::HTTPMessage::HTTP_1_1);
        request.set("Accept", "application/json");
        if (!session.empty())
            request.set("Authorization", "Bearer " + session);
        if (posts) {
            request.setContentType("application/json");
            request.setContentLength(static_cast<std::streamsize>(body.size()));
        }
        session_.sendRequest(request) << body;
        Poco::Net::HTTPResponse response;
        std::istream& in = session_.receiveResponse(response);
        if (response.hasContentLength() && response.getContentLength64() > static_cast<int64_t>(MaxProviderBody))
            return failure(OtherError, "reply of the VPN provider too large");
        std::string reply;
        char buffer[8192];
        // The last read usually comes up short and sets the fail state, so gcount() decides
        // whether there are bytes left to keep. The limit is tested after each piece, which also
        // covers replies without a Content-Length and lets the string grow past the limit by one
        // buffer at most.
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
            reply.append(buffer, static_cast<size_t>(in.gcount()));
            if (reply.size() > MaxProviderBody)
                return failure(OtherError, "reply of the VPN provider too large");
        }
        return readProviderReply(call, static_cast<int>(response.getStatus()), reply);
    } catch (const Poco::TimeoutException& e) {
        return failure(TimedOut, "the VPN provider did not answer in time");
    } catch (const Poco::Net::HostNotFoundException& e) {
        return failure(NotConnectedToInternet, "cannot resolve the VPN provider's host: " + e.message());
    } catch (const Poco::Net::NoAddressFoundException& e) {
        return failure(NotConnectedToInternet, "cannot resolve the VPN provider's host: " + e.message());
    } catch (const Poco::Net::DNSException& e) {
        return failure(NotConnectedToInternet, "cannot resolve the VPN provider's host: " + e.message());
    } catch (const Poco::Net::ConnectionRefusedException& e) {
        return failure(OtherError, "the VPN provider refused the connection");
    } catch (const Poco::Exception& e) {
        // This handler stands after those for the subclasses of Poco::Exception, since the first
        // match wins. What reaches it is sorted by the errno in code(): ENETUNREACH becomes
        // NotConnectedToInternet, a reset connection OtherError.
        if (unreachable(e.code()))
            return failure(NotConnectedToInternet, "no network to the VPN provider: " + e.displayText());
        return failure(OtherError, e.displayText());
    } catch (const std::exception& e) {
        return failure(OtherError, e.what());
    }
}

} // namespace Tivor::VpnClient
