/*
 * Forwards posting, waiting and cancelling to the client by request id, and sets the outcome flags
 * that waiters and result readers test.
 */
#include "Tivor/ServiceAPIClient/AbstractRequest.h"

#include "Tivor/ServiceAPIClient/ServiceAPIClient.h"

namespace Tivor::ServiceAPI {

AbstractRequest::AbstractRequest(ServiceAPIClient* client, const std::string& service, const std::string& operation)
    : _client(client), _service(service), _operation(operation)
{
}

ClientContext* AbstractRequest::context() const
{
    return _client;
}

bool AbstractRequest::post()
{
    return _client->post(id()) == 0;
}

int AbstractRequest::wait(int timeoutMs)
{
    return _client->wait(id(), timeoutMs);
}

void AbstractRequest::cancel()
{
    pthread_mutex_lock(&_client->_wakeMutex);
    // The exchange lets only the first call go on to the client, and that happens after the unlock
    // because the mutex is not recursive.
    const bool first = !_cancelled.exchange(true);
    if (first) {
        _completed = true;
    }
    pthread_mutex_unlock(&_client->_wakeMutex);
    if (first) {
        _client->cancel(id());
    }
}

void AbstractRequest::setError(const std::string& text)
{
    _error = text;
    _succeeded = false;
    // Stored last, so whoever sees the request completed also sees its error text.
    _completed = true;
}

void AbstractRequest::markSucceeded()
{
    _succeeded = true;
    _completed = true;
}

} // namespace Tivor::ServiceAPI
