// Message ports inside one process: a frame is handed to the owner's loop as a posted task,
// and the sender waits on the task's own state, with the time-outs and results of the
// socket ports. No other process can reach them.

#include "Tivor/MsgPort/MessagePort.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace Tivor::MsgPort {

namespace {

// What the owner's side of a port shares with its senders.
struct Endpoint {
    // Guards valid. The loop and handler are set before the endpoint is shared and do not change
    // afterwards.
    std::mutex mutex;
    bool valid = true;
    RunLoop* loop = nullptr;
    MessageHandler handler;
};

// One message on its way: taken by the loop, then answered.
struct Delivery {
    // Guards every field below, so that a time-out and the start of the task cannot both win.
    std::mutex mutex;
    std::condition_variable changed;
    bool taken = false;
    bool answered = false;
    // Set by a sender that gave up; a task that has not started yet then drops the message.
    bool abandoned = false;
    // The task ran but found the endpoint already invalid, so no answer will come.
    bool endpointGone = false;
    std::string reply;
};

std::mutex registryMutex;
// The entries are weak, so the registry does not keep an endpoint alive by itself.
std::map<std::string, std::weak_ptr<Endpoint>>& registry()
{
    static std::map<std::string, std::weak_ptr<Endpoint>> ports;
    return ports;
}

class InProcessLocalPort : public LocalPort {
public:
    InProcessLocalPort(std::string name, std::shared_ptr<Endpoint> endpoint)
        : _name(std::move(name)), _endpoint(std::move(endpoint))
    {
    }
    ~InProcessLocalPort() override { invalidate(); }

    void invalidate() override
    {
        {
            std::lock_guard lock(_endpoint->mutex);
            // A second call ends here, such as the destructor's after an explicit invalidate.
            if (!_endpoint->valid)
                return;
            _endpoint->valid = false;
        }
        std::lock_guard lock(registryMutex);
        auto found = registry().find(_name);
        if (found != registry().end() && found->second.lock() == _endpoint)
            registry().erase(found);
    }

    const std::string& name() const override { return _name; }

private:
    std::string _name;
    std::shared_ptr<Endpoint> _endpoint;
};

class InProcessRemotePort : public RemotePort {
public:
    explicit InProcessRemotePort(std::shared_ptr<Endpoint> endpoint) : _endpoint(std::move(endpoint)) {}

    bool isValid() override
    {
        std::lock_guard lock(_endpoint->mutex);
        return _endpoint->valid;
    }

    int send(int32_t messageId, const std::string& data, double sendTimeout, double replyTimeout, bool wantReply,
             std::string* reply) override
    {
        // Shared with the task because either side may finish first: a sender that timed out
        // returns while the task still holds the delivery.
        auto delivery = std::make_shared<Delivery>();
        {
            // Held until the task is posted, so invalidate cannot slip in between the check and
            // the post. It is released before the waits below, since the task needs this mutex
            // too.
            std::lock_guard lock(_endpoint->mutex);
            if (!_endpoint->valid)
                return IsInvalid;
            auto endpoint = _endpoint;
            const bool posted = _endpoint->loop->post([endpoint, delivery, messageId, data] {
                {
                    std::lock_guard held(delivery->mutex);
                    // The sender has already reported SendTimeout, so the handler must not run for
                    // this message.
                    if (delivery->abandoned)
                        return;
                    delivery->taken = true;
                }
                delivery->changed.notify_all();
                bool valid = false;
                {
                    std::lock_guard held(endpoint->mutex);
                    // Checked again because the port may have been invalidated while the task was
                    // queued.
                    valid = endpoint->valid;
                }
                std::optional<std::string> answer;
                // No mutex is held while the handler runs, so a slow handler does not keep the
                // sender from timing out or another thread from calling invalidate.
                if (valid)
                    answer = endpoint->handler(messageId, data);
                {
                    std::lock_guard held(delivery->mutex);
                    delivery->answered = valid;
                    delivery->endpointGone = !valid;
                    delivery->reply = answer.value_or(std::string());
                }
                delivery->changed.notify_all();
            });
            if (!posted)
                return IsInvalid;
        }
        using Clock = std::chrono::steady_clock;
        auto after = [](double seconds) {
            // Seconds become whole microseconds: 0.05 gives 50000.
            return Clock::now() + std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6));
        };
        std::unique_lock lock(delivery->mutex);
        if (!delivery->changed.wait_until(lock, after(sendTimeout), [&] { return delivery->taken; })) {
            delivery->abandoned = true;
            return SendTimeout;
        }
        // Success here means that the loop took the message. The handler may still be running, or
        // may be skipped if the port has become invalid.
        if (!wantReply)
            return Success;
        if (!delivery->changed.wait_until(lock, after(replyTimeout),
                                          [&] { return delivery->answered || delivery->endpointGone; })) {
            delivery->abandoned = true;
            return ReceiveTimeout;
        }
        // The port was valid when the message was posted but not when its task ran, hence a
        // different result from the IsInvalid above.
        if (delivery->endpointGone)
            return BecameInvalid;
        if (reply != nullptr)
            *reply = std::move(delivery->reply);
        return Success;
    }

private:
    std::shared_ptr<Endpoint> _endpoint;
};

} // namespace

std::unique_ptr<LocalPort> LocalPort::openInProcess(const std::string& name, RunLoop& loop, MessageHandler handler,
                                                    std::string* error)
{
    auto endpoint = std::make_shared<Endpoint>();
    endpoint->loop = &loop;
    endpoint->handler = std::move(handler);
    std::lock_guard lock(registryMutex);
    auto& slot = registry()[name];
    // An entry that still locks belongs to an existing port. invalidate removes the entry, so
    // remote handles left over from an old port do not keep its name taken.
    if (auto current = slot.lock()) {
        if (error != nullptr)
            *error = "port name is taken: " + name;
        return nullptr;
    }
    slot = endpoint;
    return std::make_unique<InProcessLocalPort>(name, endpoint);
}

std::unique_ptr<RemotePort> RemotePort::connectInProcess(const std::string& name)
{
    std::lock_guard lock(registryMutex);
    auto found = registry().find(name);
    if (found == registry().end())
        return nullptr;
    // The entry can outlast its endpoint for a moment, so a failed lock counts as no port.
    auto endpoint = found->second.lock();
    if (!endpoint)
        return nullptr;
    return std::make_unique<InProcessRemotePort>(std::move(endpoint));
}

} // namespace Tivor::MsgPort
