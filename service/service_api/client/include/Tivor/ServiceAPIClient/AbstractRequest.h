#pragma once

#include <atomic>
#include <string>

namespace Tivor::ServiceAPI {

class ClientContext;
class ServiceAPIClient;

// One request as the client tracks it: its route, its outcome flags and its error text. The
// flags change only under the client's wake-up mutex, so a waiter never misses the change
// that ends its wait.
class AbstractRequest {
public:
    static constexpr int DEFAULT_REQUEST_TIMEOUT_MS = 3000;

    AbstractRequest(ServiceAPIClient* client, const std::string& service, const std::string& operation);
    virtual ~AbstractRequest() = default;
    AbstractRequest(const AbstractRequest&) = delete;
    AbstractRequest& operator=(const AbstractRequest&) = delete;

    ClientContext* context() const;
    // Hands the request to the client; false when it could not be sent (error() says why).
    bool post();
    bool isCompleted() const { return _completed.load(); }
    bool isCancelled() const { return _cancelled.load(); }
    bool isSucceeded() const { return _succeeded.load(); }
    // Empty while none; read it only once the request is completed.
    const std::string& error() const { return _error; }
    // 0 when it finished while connected, -1 otherwise (a time-out leaves it pending).
    int wait(int timeoutMs);
    // Marks it cancelled, once, and stops tracking it; a later answer is ignored.
    void cancel();

    virtual int id() const = 0;
    // The encoded argument message: its size, 0 for none, -1 when it cannot be encoded.
    virtual int serializeArgs(std::string& out) = 0;
    virtual bool parseResult(const char* data, int size) = 0;

    const std::string& service() const { return _service; }
    const std::string& operation() const { return _operation; }

protected:
    ServiceAPIClient* client() const { return _client; }
    // Both under the client's wake-up mutex.
    void setError(const std::string& text);
    void markSucceeded();

private:
    friend class ServiceAPIClient;

    std::atomic<bool> _completed{false};
    std::atomic<bool> _cancelled{false};
    std::atomic<bool> _succeeded{false};
    std::string _error;
    ServiceAPIClient* _client;
    std::string _service;
    std::string _operation;
};

} // namespace Tivor::ServiceAPI
