#pragma once

#include <Tivor/ServiceAPI/RequestDispatcher.h>

#include <Poco/Dynamic/Var.h>
#include <Poco/JSON/Object.h>

#include <map>
#include <mutex>
#include <string>

namespace hx::test {

// The fake's configuration: key -> value, served on the ten Configuration routes as the service
// serves them. Writes are stored and echoed; an unknown key answers "internal error: key does
// not exist"; a key marked "refuse" answers the write route's refusal text.
class ConfigTable {
public:
    // {"key": {"type": "bool|int|string|list_int|list_string", "value": …, "refuse": true}}
    explicit ConfigTable(const Poco::JSON::Object::Ptr& config);

    // Adds the ten routes not yet taken; the table must outlive the dispatcher.
    void addRoutes(Tivor::ServiceAPI::RequestDispatcher& dispatcher);

    struct Entry {
        Poco::Dynamic::Var value;
        bool refuse = false;
    };
    bool find(const std::string& key, Entry& entry);
    void store(const std::string& key, const Poco::Dynamic::Var& value);

private:
    std::mutex _mutex;
    std::map<std::string, Entry> _entries;
};

} // namespace hx::test
