#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace Tivor::ServiceAPI {

// What the client calls for each notification of one type name.
class AbstractNotificationObserver {
public:
    virtual ~AbstractNotificationObserver() = default;
    virtual void notify(const std::string& payload, const std::string& source) = 0;
    virtual bool empty() const = 0;
};

// The callbacks of one notification type, in the order they were added; the same pair added
// twice runs twice. Callbacks run on the client's worker thread.
template <typename Owner, typename Ntf>
class NotificationObserver : public AbstractNotificationObserver {
public:
    using Callback = void (Owner::*)(Ntf&, const std::string&);

    void add(Owner* object, Callback callback) { _callbacks.emplace_back(object, callback); }
    void remove(Owner* object, Callback callback) { std::erase(_callbacks, std::make_pair(object, callback)); }
    bool empty() const override { return _callbacks.empty(); }

    void notify(const std::string& payload, const std::string& source) override
    {
        Ntf message;
        if (!message.ParseFromString(payload)) {
            return;
        }
        for (const auto& [object, callback] : _callbacks) {
            (object->*callback)(message, source);
        }
    }

private:
    std::vector<std::pair<Owner*, Callback>> _callbacks;
};

} // namespace Tivor::ServiceAPI
