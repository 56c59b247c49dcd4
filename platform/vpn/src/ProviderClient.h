#pragma once

// HTTPS JSON calls to the VPN provider's service, made one after another on a thread of the
// client's own, so that a slow provider never holds the daemon's loop. The caller hands each
// answer on to its loop.

#include "ProviderReply.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace Tivor::VpnClient {

class ProviderClient {
public:
    struct Settings {
        // Extra authorities beside the system store (<data>/etc/ca).
        std::string caFolder;
        // For connecting, sending and each read of the answer.
        std::chrono::milliseconds timeout{15000};
    };

    explicit ProviderClient(Settings settings);
    ~ProviderClient();
    ProviderClient(const ProviderClient&) = delete;
    ProviderClient& operator=(const ProviderClient&) = delete;

    // Queues one call; `done` runs on the client's thread. The session, when given, goes as
    // a bearer token; the body, when given, is posted as JSON.
    void call(const std::string& baseUrl, ProviderCall call, const std::string& session, const std::string& body,
              std::function<void(ProviderReply)> done);

    // The call itself, blocking; the thread runs these.
    ProviderReply perform(const std::string& baseUrl, ProviderCall call, const std::string& session,
                          const std::string& body) const;

private:
    void run();

    Settings _settings;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _queue;
    bool _stopping = false;
    std::thread _thread;
};

} // namespace Tivor::VpnClient
